// Tests of the media tables: the built-in rows, the look-up by keyword, the
// custom label record read from ImagingArea and PaperDimension, and the raw
// line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "printlang/media.h"
#include "testkit/cli.h"
#include "tests/support/scoped_env.h"

using namespace vdtest;

namespace {

TEST(MediaTable, HoldsConsistentRowsAndEndsWithAnEmptyOne)
{
    // The loop stops one row short because the last row is the all-zero terminator, which is
    // compared on its own afterwards.
    for (int row = 0; row < kMediaTableRows - 1; ++row) {
        const MediaRecord& m = MediaTable[row];
        const std::string name = m.szMediaName;
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        // Offsets and image area together must fill the head line of 160 bytes, 160 * 8 = 1280
        // dots. The two tape rows named here add up to one dot less.
        const bool narrowHead = name == "90X1" || name == "76X1";
        EXPECT_EQ(m.nLeftOffsetDots + m.nAreaWidthDots + m.nRightOffsetDots, narrowHead ? 1279 : 1280);
        EXPECT_EQ(m.nAreaWidthDots, m.nPrintWidthDots);
        EXPECT_EQ(m.nRasterBytes, 160);
        EXPECT_EQ(m.nLeftMarginDots, 18);
        // Tape has no fixed length, so its three length fields add up to zero. Its name is written
        // with a capital X, and the look-up tells the case apart, so a tape row spelt with a small
        // x would be found by other keywords.
        if (IsContinuousTape(&m)) {
            EXPECT_EQ(m.nLengthDots + m.nPrintLengthDots + m.nLengthMm, 0);
            EXPECT_NE(name.find('X'), std::string::npos);
        } else {
            EXPECT_EQ(m.nMediaType, kMediaDieCut);
            EXPECT_LE(m.nPrintLengthDots, m.nLengthDots);
        }
    }
    // Comparing the bytes of the whole record also covers a field that is added to the structure
    // later.
    const MediaRecord empty{};
    EXPECT_EQ(std::memcmp(&MediaTable[kMediaTableRows - 1], &empty, sizeof empty), 0);
}

TEST(CustomMedia, StartsAsACopyOfTheLargeLabel)
{
    TempRoot root;
    // Pointing the root at a fresh directory keeps model files installed on the test machine from
    // being read.
    ScopedEnv sysroot("VD_SYSROOT", root.Path().c_str());
    // The record starts zeroed, so equality with row 5 shows that the loader itself copies the
    // label in before it looks for files. Missing files are not an error: the result is 0.
    MediaRecord media{};
    ASSERT_EQ(LoadCustomMedia(media, "qm1", "VdL091E01E73A5C"), 0);  // no model files
    EXPECT_EQ(std::memcmp(&media, &MediaTable[5], sizeof media), 0);
    EXPECT_STREQ(media.szMediaName, "102x152");
}

struct LookupCase {
    const char* keyword;
    int width;
    const char* expected;
};

TEST(LookupMedia, TakesTheFirstRowThatBeginsWithTheKeywordElseDecidesByWidth)
{
    // Table order decides between several matches: "1" gives the tape because its row comes before
    // the label 102x152. A keyword longer than a row's name does not match that row, so the last
    // case falls through to the width. Without a match, 1164 dots still gives the tape and 1165
    // the label.
    const LookupCase cases[] = {
        {nullptr, 0, "102x152"},
        {"76x26", 0, "76x26"},
        {"76x26", 5000, "76x26"},
        {"1", 300, "102X1"},
        {"60x100", 673, "60x100"},
        {"60x100P", 673, "60x100PP"},
        {"102X", 1200, "102X1"},
        {"", 1200, "102X1"},
        {"102x1", 100, "102x152"},       // small x: a prefix of the label, not of the tape
        {"30x30", 318, "30x30"},
        {"58X1", 650, "58X1"},
        {"VdL091E01E73A5C", 1164, "102X1"},
        {"VdL091E01E73A5C", 1165, "102x152"},
        {"102x152/102mm x 152mm", 10, "102X1"},
    };
    for (const auto& c : cases) {
        const MediaRecord* media = LookupMedia(c.keyword, c.width, 0);
        ASSERT_NE(media, nullptr);
        EXPECT_STREQ(media->szMediaName, c.expected) << (c.keyword ? c.keyword : "(none)") << " width " << c.width;
    }
}

// A private model directory below VD_SYSROOT, and a custom medium in its
// starting state.
class CustomMediaFiles : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv, since the pointer from getenv may no
    // longer be valid once the variable changes. The flag keeps a variable that was unset apart
    // from one that was set but empty.
    void SetUp() override
    {
        const char* old = std::getenv("VD_SYSROOT");
        hadRoot_ = old != nullptr;
        if (hadRoot_)
            oldRoot_ = old;
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
    }
    // This also runs after a failed ASSERT in the test body, so later tests in the process get the
    // earlier environment back.
    void TearDown() override
    {
        if (hadRoot_)
            setenv("VD_SYSROOT", oldRoot_.c_str(), 1);
        else
            unsetenv("VD_SYSROOT");
    }
    // The directory qm1 in the path has to match the model name the tests pass to LoadCustomMedia,
    // or the loader finds no file.
    void PaperDimension(const std::string& content)
    {
        WriteFile(root_ / "opt/vandrel/Quilby/qm1/inf/PaperDimension", content);
    }
    void ImagingArea(const std::string& content)
    {
        WriteFile(root_ / "opt/vandrel/Quilby/qm1/inf/ImagingArea", content);
    }
    // The comparison is with table row 5, the value media_ starts from, so it holds only while no
    // load has altered the record.
    bool Unchanged() const { return std::memcmp(&media_, &MediaTable[5], sizeof media_) == 0; }

    TempRoot root_;
    MediaRecord media_ = MediaTable[5];

private:
    bool hadRoot_ = false;
    std::string oldRoot_;
};

const char* const kKey = "VdL091E01E73A5C";
// The loader takes no entry from the first line of a file, so a header has to stand before the
// entries.
const char* const kDimensionHeader = "*PaperDimension\tWidth\tLength\n";
const char* const kAreaHeader = "*ImagingArea\tx0\ty0\tx1\ty1\n";

TEST_F(CustomMediaFiles, ThirtyMillimetreSquareLabel)
{
    // Sizes are in points, 300 / 72 dots each: 85.04 points are 354.3 dots, or 30.0 mm. The
    // 102x152 entry comes first to show that lines without the key are passed over.
    PaperDimension(std::string(kDimensionHeader) + "102x152:\t289.13\t430.87\n" + kKey + ":\t85.04\t85.04\n");
    ImagingArea(std::string(kAreaHeader) + "102x152:\t5.10\t9.92\t284.03\t420.95\n" + kKey +
                ":\t4.25\t8.50\t80.79\t76.54\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
    const MediaRecord& m = media_;
    EXPECT_STREQ(m.szMediaName, kKey);
    // An ImagingArea entry turns the medium into a continuous one even though it has a length; a
    // PaperDimension entry alone leaves the type as it was.
    EXPECT_EQ(m.nMediaType, kMediaContinuous);
    EXPECT_EQ(m.nWidthDots, 354);
    EXPECT_EQ(m.nLengthDots, 354);
    EXPECT_EQ(m.nWidthMm, 30);
    EXPECT_EQ(m.nLengthMm, 30);
    // The printable size is the distance between the corners: 80.79 - 4.25 = 76.54 points give 319
    // dots across, and 76.54 - 8.50 = 68.04 points give 284 dots down.
    EXPECT_EQ(m.nPrintWidthDots, 319);
    EXPECT_EQ(m.nPrintLengthDots, 284);
    EXPECT_EQ(m.nLeftMarginDots, 18);
    EXPECT_EQ(m.nTopMarginDots, 35);
    // The label lies centred under the 1280-dot head: (1280 - 354) / 2 = 463, plus the left margin
    // of 18, is 481. The right offset is what remains, 1280 - 481 - 319 = 480.
    EXPECT_EQ(m.nLeftOffsetDots, 481);
    EXPECT_EQ(m.nAreaWidthDots, 319);
    EXPECT_EQ(m.nRightOffsetDots, 480);
    EXPECT_EQ(m.nRasterBytes, 160);
    EXPECT_EQ(m.nEnergyRank, 9);
}

TEST_F(CustomMediaFiles, MissingArgumentsReadNothing)
{
    // A valid entry is on disk, so a load that went ahead despite a null argument would alter the
    // record. A null argument gives -1, unlike a missing entry, which gives 0.
    PaperDimension(std::string(kDimensionHeader) + kKey + ":\t85.04\t85.04\n");
    EXPECT_EQ(LoadCustomMedia(media_, nullptr, kKey), -1);
    EXPECT_EQ(LoadCustomMedia(media_, "qm1", nullptr), -1);
    EXPECT_TRUE(Unchanged());
}

TEST_F(CustomMediaFiles, FilesWithoutAUsableEntryChangeNothing)
{
    struct Case {
        const char* name;
        std::string dimension;   // empty: no file
        std::string area;
    };
    const std::string key = kKey;
    // In the last case a good entry follows the broken one in both files. The record must stay as
    // it was, because the first line holding the key settles the search whether it parses or not.
    const Case cases[] = {
        {"no files", "", ""},
        {"entries only on the header line", key + ":\t85.04\t85.04\n", key + ":\t4.25\t8.50\t80.79\t76.54\n"},
        {"no line holds the key", std::string(kDimensionHeader) + "VdL0A1E01E70000:\t85.04\t85.04\n",
         std::string(kAreaHeader) + "VdL0A1E01E70000:\t4.25\t8.50\t80.79\t76.54\n"},
        {"a matching line that does not parse ends the search",
         std::string(kDimensionHeader) + key + ":\twide\t85.04\n" + key + ":\t85.04\t85.04\n",
         std::string(kAreaHeader) + key + ":\t4.25\t8.50\t80.79\n" + key + ":\t4.25\t8.50\t80.79\t76.54\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so files of the case before must go first; on the first
        // pass there are none and the failed removal does not matter. The record is not reset, so
        // a case that altered it would make the later ones fail too.
        std::remove((root_ / "opt/vandrel/Quilby/qm1/inf/PaperDimension").c_str());
        std::remove((root_ / "opt/vandrel/Quilby/qm1/inf/ImagingArea").c_str());
        if (!c.dimension.empty())
            PaperDimension(c.dimension);
        if (!c.area.empty())
            ImagingArea(c.area);
        EXPECT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
        EXPECT_TRUE(Unchanged());
    }
}

TEST_F(CustomMediaFiles, PaperDimensionAloneKeepsTheLabelNameAndType)
{
    PaperDimension(std::string(kDimensionHeader) + kKey + ":\t85.04\t85.04\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
    // Name, type and printable size come from the ImagingArea entry; without it they keep the
    // values of the 102x152 row, and only the outer size changes.
    EXPECT_STREQ(media_.szMediaName, "102x152");
    EXPECT_EQ(media_.nMediaType, kMediaDieCut);
    EXPECT_EQ(media_.nWidthDots, 354);
    EXPECT_EQ(media_.nLengthDots, 354);
    EXPECT_EQ(media_.nWidthMm, 30);
    EXPECT_EQ(media_.nLengthMm, 30);
    EXPECT_EQ(media_.nPrintWidthDots, 1164);
}

TEST_F(CustomMediaFiles, ImagingAreaAloneCentresOnTheEarlierWidth)
{
    // Without a PaperDimension entry the medium keeps its 1200-dot width.
    ImagingArea(std::string(kAreaHeader) + kKey + ":\t4.25\t8.50\t80.79\t76.54\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
    EXPECT_EQ(media_.nWidthDots, 1200);
    // The 1200-dot medium leaves (1280 - 1200) / 2 = 40 dots on either side, and the left margin
    // of 4.25 points adds 18.
    EXPECT_EQ(media_.nLeftOffsetDots, 18 + 40);
    EXPECT_EQ(media_.nRightOffsetDots, 1280 - 319 - 58);
}

TEST_F(CustomMediaFiles, TheKeyIsFoundAnywhereInALine)
{
    // The first line after the header that merely contains the key is taken,
    // and an empty key takes the first entry line.
    PaperDimension(std::string(kDimensionHeader) + "other:\t1.00\t1.00\nX" + kKey + "Y:\t170.08\t56.69\n" + kKey +
                   ":\t85.04\t85.04\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
    // Dots are rounded from tenths, so 708.6 becomes 709. Millimetres are rounded as well: 56.69
    // points are 19.999 mm and must give 20, which plain truncation would turn into 19.
    EXPECT_EQ(media_.nWidthDots, 709);   // 7086 tenths
    EXPECT_EQ(media_.nLengthDots, 236);
    EXPECT_EQ(media_.nWidthMm, 60);
    EXPECT_EQ(media_.nLengthMm, 20);

    // The line "other:" was passed over before because it lacks the key, but an empty key is
    // contained in any line, so its size of 1 point is taken.
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", ""), 0);
    EXPECT_EQ(media_.nWidthDots, 4);   // 1 point: 41.66 tenths of a dot
    EXPECT_EQ(media_.nWidthMm, 0);
}

TEST_F(CustomMediaFiles, ALongKeyIsCutToTheNameField)
{
    const std::string key = "VdL091E01E73A5C-and-more";
    ImagingArea(std::string(kAreaHeader) + key + ":\t4.25\t8.50\t80.79\t76.54\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", key.c_str()), 0);
    // The name keeps the first 15 characters and its closing zero byte.
    EXPECT_STREQ(media_.szMediaName, "VdL091E01E73A5C");
}

TEST_F(CustomMediaFiles, ALineLongerThanTheBufferIsCutAndTheSearchGoesOn)
{
    // The key stands beyond the first 2047 bytes of a long line: that part is
    // dropped, and the proper entry further down is used.
    const std::string longLine = std::string(3000, 'x') + kKey + ":\t1.00\t1.00\n";
    PaperDimension(std::string(kDimensionHeader) + longLine + kKey + ":\t85.04\t85.04\n");
    ASSERT_EQ(LoadCustomMedia(media_, "qm1", kKey), 0);
    EXPECT_EQ(media_.nWidthDots, 354);
}

TEST(ReadRawLine, KeepsTheLineFeedAndCutsLongLinesWithoutOverrun)
{
    TempRoot root;
    const std::string path = root / "lines";
    WriteFile(path, "abc\n\n" + std::string(3000, 'x') + "\nlast");
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(kRawLineSize);   // exactly the line buffer: an overrun is caught
    struct Expected {
        int count;
        std::string text;
    };
    // The count includes the line feed, so an empty line gives 1 and 0 is left to mean the end of
    // the file, also when asked again. After the 2047 bytes the rest of the long line is dropped,
    // and the next call returns "last".
    const Expected lines[] = {
        {4, "abc\n"},
        {1, "\n"},
        {2047, std::string(2047, 'x')},
        {4, "last"},
        {0, ""},
        {0, ""},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(ReadRawLine(buffer.data(), file), line.count);
        // Building the string from the bare pointer relies on a closing zero byte after each call,
        // including those at the end of the file.
        EXPECT_EQ(std::string(buffer.data()), line.text);
    }
    std::fclose(file);
}

}  // namespace
