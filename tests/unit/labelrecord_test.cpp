// Tests of the custom label record: the rounding helper, the record bytes for
// label formats of every kind, the size texts' field limits, and the look-up
// of a custom label's name in the model's definition file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "printlang/labelrecord.h"
#include "testkit/cli.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

struct RoundCase {
    int64_t x;
    int p;
    int64_t expected;
};

TEST(RoundScaled, RoundsHalfAwayFromZeroAtTheGivenDigit)
{
    // 35433, 59055 and 23622 are 3, 5 and 2 mm at 300 dpi in thousandths of a dot, and their
    // results 35, 59 and 24 turn up again in the record cases below. The ties come with both signs
    // because the sign must not change the size of the result: -15 gives -2, not -1.
    const RoundCase cases[] = {
        {17, 0, 17},     {-17, 0, -17},   {14, 1, 1},       {15, 1, 2},       {-14, 1, -1},
        {-15, 1, -2},    {4, 1, 0},       {-4, 1, 0},       {11988, 1, 1199}, {35433, 3, 35},
        {35500, 3, 36},  {-35500, 3, -36}, {59055, 3, 59},  {23622, 3, 24},   {499, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundScaled(c.x, c.p), c.expected) << c.x << " at " << c.p << " digits";
}

struct RecordCase {
    const char* name;
    LabelGeometry geometry;  // gap width length top bottom left right mark markOffset dpi head
    int kind;
    int energy;
    // With 0 the energy above is ignored and the expected rank depends on the dpi: 13 at 203 dpi,
    // 10 at 300 dpi.
    int energyGiven;
    uint8_t option1;
    uint8_t option2;
    LabelRecordFields expected;
};

TEST(BuildCustomLabelRecord, GivesTheRecordBytesOfEachLabelKind)
{
    // Sizes are rounded to dots one by one before they are subtracted. At 300 dpi 30 mm is 354, a
    // 1.5 mm margin 18 and a 3 mm margin or gap 35, so the width is 354 - 36 = 318, the length 354
    // - 70 = 284 and the pitch 354 + 35 = 389. The start fits unrounded sizes instead: (1280 -
    // 318.9) / 2 = 480.55 gives 480, where the rounded 318 would give 481. The marks case expects
    // the offset (2 mm, 24) ahead of the mark (5 mm, 59), the reverse of the geometry's order.
    const RecordCase cases[] = {
        {"die-cut 30 x 30 with energy 9",
         {3, 30, 30, 3, 3, 1.5, 1.5, 0, 0, 300, 1280}, kKindDieCut, 9, 1, 0, 0,
         {9, 30, 30, 480, 318, 284, "30mm x 30mm", "1.2\" x 1.2\"", 389, 35, 0, 0, 1, 35, 0, 0}},
        {"die-cut 29 x 70",
         {3, 29, 70, 3, 3, 1.5, 1.5, 0, 0, 300, 1280}, kKindDieCut, 9, 1, 0, 0,
         {9, 29, 70, 486, 307, 757, "29mm x 70mm", "1.1\" x 2.8\"", 862, 35, 0, 0, 1, 35, 0, 0}},
        {"continuous 62 mm tape: no length, pitch, kind or option bytes",
         {3, 62, 100, 3, 3, 1.5, 1.5, 0, 0, 300, 1280}, kKindContinuous, 9, 1, 5, 6,
         {9, 62, 100, 291, 696, 0, "62mm", "2.4\"", 0, 35, 0, 0, 0, 35, 0, 0}},
        {"marks: mark and offset in dots, pitch without the gap",
         {3, 30, 30, 3, 3, 1.5, 1.5, 5, 2, 300, 1280}, kKindMarks, 9, 1, 1, 2,
         {9, 30, 30, 480, 318, 284, "30mm x 30mm", "1.2\" x 1.2\"", 354, 35, 24, 59, 2, 35, 1, 2}},
        {"no energy given at 203 dpi: rank 13",
         {3, 30, 30, 3, 3, 1.5, 1.5, 0, 0, 203, 1280}, kKindDieCut, 9, 0, 0, 0,
         {13, 30, 30, 532, 216, 192, "30mm x 30mm", "1.2\" x 1.2\"", 264, 24, 0, 0, 1, 24, 0, 0}},
        {"no energy given at 300 dpi: rank 10",
         {3, 30, 30, 3, 3, 1.5, 1.5, 0, 0, 300, 1280}, kKindDieCut, 9, 0, 0, 0,
         {10, 30, 30, 480, 318, 284, "30mm x 30mm", "1.2\" x 1.2\"", 389, 35, 0, 0, 1, 35, 0, 0}},
        {"energy keeps its low byte only",
         {3, 30, 30, 3, 3, 1.5, 1.5, 0, 0, 300, 1280}, kKindDieCut, 0x10D, 1, 0, 0,
         {0x0D, 30, 30, 480, 318, 284, "30mm x 30mm", "1.2\" x 1.2\"", 389, 35, 0, 0, 1, 35, 0, 0}},
        {"unequal margins are centred as if both were the left one",
         {3, 30, 30, 3, 3, 1.5, 5, 0, 0, 300, 1280}, kKindDieCut, 9, 1, 0, 0,
         {9, 30, 30, 480, 277, 284, "30mm x 30mm", "1.2\" x 1.2\"", 389, 35, 0, 0, 1, 35, 0, 0}},
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so a byte the builder leaves alone compares as 0 and not as a
        // leftover value.
        CustomLabelRecord record{};
        EXPECT_EQ(BuildCustomLabelRecord(record, kLabelRecordHeader, c.geometry, c.kind, c.energy, c.energyGiven,
                                         c.option1, c.option2),
                  0);
        EXPECT_EQ(Hex(Bytes(record.begin(), record.end())), Hex(LabelRecordBytes(c.expected))) << c.name;
    }
}

TEST(BuildCustomLabelRecord, CutsLongSizeTextsInsideTheirFields)
{
    const LabelGeometry sizes[] = {
        {3, 123456.7, 99999, 3, 3, 1.5, 1.5, 0, 0, 300, 1280},
        {3, 1e12, -1e12, 3, 3, 1.5, 1.5, 0, 0, 300, 1280},  // absurd sizes still give a record
    };
    for (const auto& geometry : sizes) {
        CustomLabelRecord record{};
        BuildCustomLabelRecord(record, kLabelRecordHeader, geometry, kKindDieCut, 9, 1, 0, 0);
        const char* mm = reinterpret_cast<const char*>(record.data() + 76);
        const char* inch = reinterpret_cast<const char*>(record.data() + 92);
        // The millimetre text has bytes 76 to 91 and the inch text 92 to 107, each 15 characters
        // and a closing zero. Bytes 108 and 109 come right after, so an inch text running over its
        // field would show there.
        EXPECT_EQ(record[91], 0) << "the millimetre text must end inside its field";
        EXPECT_EQ(record[107], 0) << "the inch text must end inside its field";
        EXPECT_EQ(record[108], 0);
        EXPECT_EQ(record[109], 0);
        EXPECT_EQ(std::strlen(mm), 15u);
        EXPECT_EQ(std::strlen(inch), 15u);
        EXPECT_NE(inch[0], '\0') << "the inch text must not be overwritten by the millimetre text";
    }
    CustomLabelRecord record{};
    BuildCustomLabelRecord(record, kLabelRecordHeader, sizes[0], kKindDieCut, 9, 1, 0, 0);
    // Uncut this would read 123456mm x 99999mm: the fraction of 123456.7 is dropped, not rounded,
    // and the cut falls inside the second number.
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 76), "123456mm x 9999");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 92), "4860.5\" x 3937.");
}

class FindCustomLabelNameTest : public testing::Test {
protected:
    void WriteDefinition(const std::string& content)
    {
        WriteFile(root_ / "opt/vandrel/Quilby/kx7620em/inf/vdkx7620emfunc", content);
    }
    std::string Find(const char* key, const char* model = "kx7620em")
    {
        char name[kLabelNameBufferSize];
        // The look-up returns 0 whether or not it finds a name, so this seed is what tells the two
        // apart: it survives when nothing is written.
        std::strcpy(name, "unchanged");
        EXPECT_EQ(FindCustomLabelName(key, name, model), 0);
        EXPECT_LT(std::strlen(name), static_cast<size_t>(kLabelNameBufferSize));
        return name;
    }

    // Must stay ahead of sysroot_: members are built in this order and sysroot_ takes its value
    // from root_.Path(). They are destroyed in reverse.
    TempRoot root_;
    ScopedEnv sysroot_{"VD_SYSROOT", root_.Path().c_str()};
};

struct NameCase {
    const char* what;
    std::string definition;
    const char* key;
    std::string expected;
};

TEST_F(FindCustomLabelNameTest, TakesTheNameAfterTheSpecIdOfTheFirstLineHoldingTheKey)
{
    // The cases keep pointers from id.c_str(), so id has to outlive them and stay unmodified.
    const std::string id = "VdL0B1E01E73A5C";
    const NameCase cases[] = {
        {"label in the custom section", "[SelectionItem]\nCopies={\"1~99\"}\n[CustomTape]\n" + id + "/Test Label 1\n",
         id.c_str(), "Test Label 1"},
        {"key anywhere in the line", "# old entry " + id + "/Test Label 1\n", id.c_str(), "Test Label 1"},
        {"first matching line wins", id + "/First\n" + id + "/Second\n", id.c_str(), "First"},
        {"last line without line feed", "[CustomTape]\n" + id + "/Last", id.c_str(), "Last"},
        {"a name holding VdL itself", id + "/My VdL label\n", id.c_str(), "My VdL label"},
        {"no line holds the key", "[CustomTape]\nVdL05xxxxxxxxxx/Other\n", id.c_str(), "unchanged"},
        {"first matching line ends with the spec id", "xx " + id + "\n" + id + "/Later\n", id.c_str(), "unchanged"},
        {"overlong name is cut to the buffer", id + "/" + std::string(300, 'n') + "\n", id.c_str(),
         std::string(255, 'n')},
    };
    for (const auto& c : cases) {
        // Each case replaces the same model's file, so the look-up must read it anew on every
        // call; a result kept per model would return the first case's name throughout.
        WriteDefinition(c.definition);
        EXPECT_EQ(Find(c.key), c.expected) << c.what;
    }
}

TEST_F(FindCustomLabelNameTest, LeavesTheNameWhenTheDefinitionFileIsMissing)
{
    // The file exists for kx7620em and holds the key, so a look-up that fell back to another
    // model's file would be caught.
    WriteDefinition("VdL0B1E01E73A5C/Test Label 1\n");
    EXPECT_EQ(Find("VdL0B1E01E73A5C", "kx9999"), "unchanged");
}

}  // namespace
