// Tests of the sheet headers: the init file, spool file and header file bytes
// of StartJob for listed and custom media, its failure exits, the header
// file's safe creation, and the sheet end byte.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "printlang/commands.h"
#include "printlang/records.h"
#include "testkit/cli.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

// These 356 bytes, followed by the 6 of kLabelHeader and a 126-byte label record, make the 488
// bytes that RecordSent and the failure test count on.
const Bytes kInitPrefix = Concat({Bytes(350, 0x00), HexBytes("1B 40 1B 69 61 01")});
const Bytes kLabelHeader = HexBytes("1B 69 55 77 01 3F");

// The fields SetMedium copies into the media record. The energy value reappears as the first field
// of the expected label record, 9 in the worked example.
struct MediumFields {
    const char* name;
    uint16_t type;
    uint8_t widthMm;
    uint8_t lengthMm;
    uint16_t energy;
};

// Runs StartJob against temporary streams and a private work directory. Reset builds the worked
// example, a test then changes the fields it is about, and Start makes the call and checks the
// status. output_ and params_ hold plain pointers to the streams and to media_, so a test that
// swaps a stream must update output_ as well.
class StartJobTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { CloseStreams(); }

    // Fresh streams, records and work directory for one sheet header.
    void Reset()
    {
        // Tests call Reset again between cases, so the streams of the previous case are closed
        // here before new ones replace them.
        CloseStreams();
        MakeDirs(root_ / "var/tmp");
        // root_ lasts for the whole test, so a header file from the previous case would still be
        // there and defeat the checks that none was made.
        std::remove(HeaderPath().c_str());
        init_ = std::tmpfile();
        spool_ = std::tmpfile();
        ASSERT_TRUE(init_ != nullptr && spool_ != nullptr);
        output_ = JobOutputState{spool_, 0, 0, init_, -1, {}};

        // The worked example: 102 x 152 die-cut labels on the model kx7620em.
        SetMedium({"102x152", 11, 102, 152, 9});
        std::memset(&params_, 0, sizeof params_);
        std::strcpy(params_.szModelName, "kx7620em");
        params_.pMedia = &media_;
        params_.nWidth = 1164;
        params_.nLength = 1800;
        params_.nPrintLength = 1728;
        params_.nQuality = 1;
        params_.nCutLabel = 1;
        params_.nCutAtEnd = 1;
        params_.nPeeler = 0;
        params_.nCompress = 1;
    }
    void CloseStreams()
    {
        // Cleared first so that output_ never keeps pointers to closed streams. Setting init_ and
        // spool_ to null below lets SetUp, Reset and TearDown call this in any order without
        // closing a stream twice.
        output_ = JobOutputState{nullptr, 0, 0, nullptr, -1, {}};
        if (init_ != nullptr)
            std::fclose(init_);
        if (spool_ != nullptr)
            std::fclose(spool_);
        init_ = nullptr;
        spool_ = nullptr;
    }

    void SetMedium(const MediumFields& medium)
    {
        std::memset(&media_, 0, sizeof media_);
        // Copying one byte less than the field holds leaves the zero from memset as terminator,
        // even for a name that is too long.
        std::strncpy(media_.szMediaName, medium.name, sizeof media_.szMediaName - 1);
        media_.nMediaType = medium.type;
        media_.nWidthMm = medium.widthMm;
        media_.nLengthMm = medium.lengthMm;
        media_.nEnergyRank = medium.energy;
        media_.nRasterBytes = 160;
    }

    // Runs StartJob; returns 0, or 1 when it failed, and keeps its
    // failure's message. StartJob says nothing itself: the job says the
    // failure it returns.
    int Start()
    {
        // The capture must be ended by GetCapturedStderr before the next Start, which is why both
        // calls stay in this one method.
        testing::internal::CaptureStderr();
        const Status status = StartJob(params_, output_, HeaderPath().c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        message_ = status.message;
        if (!status.Ok()) {
            EXPECT_EQ(status.code, static_cast<int>(kErrSendCommand));
        }
        return status.Ok() ? 0 : 1;
    }

    std::string HeaderPath() const
    {
        // StartJob runs inside the test process, so getpid gives the same number here as in the
        // name the test hands over.
        return root_ / ("var/tmp/quilbybak_header_" + std::to_string(getpid()));
    }
    Bytes HeaderContents() const
    {
        const std::string text = ReadFile(HeaderPath());
        return Bytes(text.begin(), text.end());
    }
    Bytes RecordSent()
    {
        const Bytes init = StreamContents(init_);
        // The record starts at 362 = 350 zero bytes + 6 + 6 of label header, and 488 - 362 leaves
        // its 126 bytes. Any other size yields an empty result, which callers must check before
        // indexing.
        if (init.size() != 488)
            return {};
        return Bytes(init.begin() + 362, init.end());
    }

    // A stream that cannot be written: writes to it fail at once.
    FILE* ReadOnlyStream(const std::string& name)
    {
        // The file is created first because mode "rb" opens only a file that exists.
        const std::string path = root_ / name;
        WriteFile(path, "");
        return std::fopen(path.c_str(), "rb");
    }

    // Must stay declared before sysroot_, whose initializer reads root_.Path(). Members are
    // destroyed in reverse, so the environment setting ends before the directory object does.
    TempRoot root_;
    ScopedEnv sysroot_{"VD_SYSROOT", root_.Path().c_str()};
    FILE* init_ = nullptr;
    FILE* spool_ = nullptr;
    MediaRecord media_{};
    PrintJobParams params_{};
    JobOutputState output_{nullptr, 0, 0, nullptr, -1, {}};
    std::string message_;
};

TEST_F(StartJobTest, WorkedExampleOfADieCutSheet)
{
    // In the spool bytes, 102 and 152 mm appear as 66 and 98, and the print length 1728 = 0x06C0
    // as C0 06, low byte first. The header file repeats these commands without ESC i A and ESC i
    // K, hence 24 bytes instead of 32.
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(message_, "");
    const Bytes record = LabelRecordBytes(
        {9, 101, 158, 58, 1163, 1801, "102mm x 152mm", "4.0\" x 6.0\"", 1945, 35, 0, 0, 1, 35, 0, 0});
    EXPECT_EQ(Hex(StreamContents(init_)), Hex(Concat({kInitPrefix, kLabelHeader, record})));
    EXPECT_EQ(Hex(StreamContents(spool_)),
              "1B 69 7A C4 0B 66 98 C0 06 00 00 00 00 1B 69 4D 40 1B 69 41 01 1B 69 4B 08 1B 69 64 00 00 4D 02");
    EXPECT_EQ(Hex(HeaderContents()), "1B 69 7A C4 0B 66 98 C0 06 00 00 00 00 1B 69 4D 40 1B 69 64 00 00 4D 02");
    EXPECT_EQ(FileMode(HeaderPath()), 0600u);
}

TEST_F(StartJobTest, ContinuousTapeOnTheJobsSecondSpoolFile)
{
    SetMedium({"102X1", 10, 102, 0, 9});
    params_.nLength = 1000;
    params_.nFeedDots = 35;
    params_.nPrintLength = 1000;
    params_.nQuality = 0;
    params_.nCutLabel = 0;
    params_.nCutAtEnd = 0;
    params_.nPeeler = 1;
    params_.nCompress = 0;
    // With one spool file counted already, the twelfth byte of ESC i z becomes 01, where a job's
    // first sheet has 00.
    output_.SpoolFileCount = 1;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Hex(StreamContents(spool_)),
              "1B 69 7A 86 0A 66 00 E8 03 00 00 01 00 1B 69 4D 10 1B 69 41 00 1B 69 4B 00 1B 69 64 23 00 4D 00");
    EXPECT_EQ(Hex(RecordSent()),
              Hex(LabelRecordBytes({9, 101, 90, 58, 1163, 0, "102mm", "4.0\"", 0, 35, 0, 0, 0, 35, 0, 0})));
}

// One medium and model with the two commands expected from them; the rest of the sheet stays as
// Reset sets it.
struct HeaderCase {
    const char* what;
    const char* model;
    MediumFields medium;
    uint16_t printLength;
    int16_t feedDots;
    int16_t quality;
    const char* printInfo;  // the 13 bytes of ESC i z
    const char* feed;       // the 5 bytes of ESC i d
};

TEST_F(StartJobTest, PrintInformationAndFeedFollowTheMedium)
{
    // Line counts are sent low byte first: 519 = 0x0207 gives 07 02. For 12Dia on lm200 the count
    // is 500 + 35 = 535 = 0x0217, sent as 17 02, while lm270 sends 500 as F4 01. The flag byte 8E
    // follows the name 12Dia on both models, and quality mode adds 0x40, turning 8E into CE.
    const HeaderCase cases[] = {
        {"die-cut media get no feed", "kx7620em", {"102x50", 11, 102, 50, 9}, 519, 100, 0,
         "1B 69 7A 84 0B 66 32 07 02 00 00 00 00", "1B 69 64 00 00"},
        {"media with marks: no length byte, no feed", "kx7620em", {"marks", 12, 60, 40, 9}, 300, 100, 0,
         "1B 69 7A 84 0C 3C 00 2C 01 00 00 00 00", "1B 69 64 00 00"},
        {"continuous tape sends no length byte", "kx7620em", {"60X1", 10, 60, 77, 9}, 141, 1500, 0,
         "1B 69 7A 86 0A 3C 00 8D 00 00 00 00 00", "1B 69 64 DC 05"},
        {"lm200 feeds 35 more lines on 12Dia", "lm200", {"12Dia", 11, 12, 12, 9}, 500, 0, 0,
         "1B 69 7A 8E 0B 0C 0C 17 02 00 00 00 00", "1B 69 64 00 00"},
        {"lm250 likewise, in quality mode", "lm250", {"12Dia", 11, 12, 12, 9}, 500, 0, 1,
         "1B 69 7A CE 0B 0C 0C 17 02 00 00 00 00", "1B 69 64 00 00"},
        {"other models send the print length", "lm270", {"12Dia", 11, 12, 12, 9}, 500, 0, 0,
         "1B 69 7A 8E 0B 0C 0C F4 01 00 00 00 00", "1B 69 64 00 00"},
        {"only the exact name 12Dia counts", "lm200", {"12Diam", 11, 12, 12, 9}, 500, 0, 0,
         "1B 69 7A 84 0B 0C 0C F4 01 00 00 00 00", "1B 69 64 00 00"},
        {"a long tape's line count takes two bytes", "kx7620em", {"102X1", 10, 102, 0, 9}, 35433, 35, 0,
         "1B 69 7A 86 0A 66 00 69 8A 00 00 00 00", "1B 69 64 23 00"},
    };
    for (const auto& c : cases) {
        Reset();
        SetMedium(c.medium);
        std::strcpy(params_.szModelName, c.model);
        params_.nPrintLength = c.printLength;
        params_.nFeedDots = c.feedDots;
        params_.nQuality = c.quality;
        ASSERT_EQ(Start(), 0) << c.what;
        const Bytes spool = StreamContents(spool_);
        // Stops the test before the slices below could run past the end of a short stream.
        ASSERT_EQ(spool.size(), 32u) << c.what;
        EXPECT_EQ(Hex(Bytes(spool.begin(), spool.begin() + 13)), c.printInfo) << c.what;
        // ESC i d starts at 25, after the 13 bytes of ESC i z and three commands of 4 bytes.
        EXPECT_EQ(Hex(Bytes(spool.begin() + 25, spool.begin() + 30)), c.feed) << c.what;
    }
}

TEST_F(StartJobTest, OnlyTheExact102x152GetsTheWideGap)
{
    // All three share the same millimetre sizes, so only the name can change the pitch. One name
    // is longer than 102x152 and one shorter, which catches a comparison of prefixes in either
    // direction.
    const std::pair<const char*, uint16_t> cases[] = {
        {"102x152", 1945},   // 1871 + 74 dots of 6.3 mm
        {"102x1520", 1906},  // 1871 + 35 dots of 3.0 mm
        {"102x15", 1906},
    };
    for (const auto& [name, pitch] : cases) {
        Reset();
        SetMedium({name, 11, 102, 152, 9});
        ASSERT_EQ(Start(), 0) << name;
        const Bytes record = RecordSent();
        ASSERT_EQ(record.size(), 126u) << name;
        // The pitch is stored low byte first at offset 110 of the record: 1945 = 0x0799 is 99 07.
        EXPECT_EQ(record[110] | (record[111] << 8), pitch) << name;
    }
}

TEST_F(StartJobTest, WithoutAnInitFileNothingIsWritten)
{
    // Only the copy in output_ is cleared; init_ keeps the stream, so TearDown still closes it.
    output_.InitFile = nullptr;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(message_, "");
    EXPECT_TRUE(StreamContents(spool_).empty());
    EXPECT_FALSE(FileExists(HeaderPath()));
}

// Adds a definition file that maps a spec id to a label name, and a stored label file found by
// that name. The 132 stored bytes take the place of kLabelHeader and the record, 6 + 126.
class CustomLabelTest : public StartJobTest {
protected:
    void SetUp() override
    {
        ResetCustom();
        // The values wrap at 256 (k = 36 gives 255, k = 37 gives 6) but none repeats within 132
        // bytes, so a shifted or reordered copy shows up.
        for (int k = 0; k < 132; ++k)
            stored_.push_back(static_cast<uint8_t>(k * 7 + 3));
    }
    // A job on the custom label "Test Label 1", without its label file.
    void ResetCustom()
    {
        // Has to come before the custom media name is set, since Reset zeroes params_.
        Reset();
        std::strcpy(params_.szCustomMedia, "VdL0B1E01E73A5C");
        WriteFile(root_ / "opt/vandrel/Quilby/kx7620em/inf/vdkx7620emfunc",
                  "[SelectionItem]\nCopies={\"1~99\"}\n[CustomTape]\nVdL0B1E01E73A5C/Test Label 1\n");
        std::remove(LabelFilePath().c_str());
    }
    std::string LabelFilePath() const { return root_ / "opt/vandrel/Quilby/kx7620em/inf/customtape/Test Label 1.bin"; }
    void WriteLabelFile(const Bytes& bytes)
    {
        WriteFile(LabelFilePath(), std::string(bytes.begin(), bytes.end()));
    }
    Bytes stored_;
};

TEST_F(CustomLabelTest, SendsTheStoredLabelFileUnchanged)
{
    WriteLabelFile(Concat({stored_, HexBytes("FF FF")}));  // bytes past 132 are not read
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Hex(StreamContents(init_)), Hex(Concat({kInitPrefix, stored_})));
    EXPECT_EQ(StreamContents(spool_).size(), 32u);
}

TEST_F(CustomLabelTest, AMissingOrShortLabelFileFailsTheSheet)
{
    struct FailureCase {
        const char* what;
        const char* definition;  // nullptr: keep the fixture's
        int labelFileBytes;      // -1: no label file
    };
    // The first four cases keep a good definition and vary the label file; the last three supply a
    // full 132-byte file, so that only the definition can cause the failure.
    const FailureCase cases[] = {
        {"no label file", nullptr, -1},
        {"label file one byte short", nullptr, 131},
        {"label file with the header only", nullptr, 6},
        {"empty label file", nullptr, 0},
        {"label not in the definition file", "[CustomTape]\nVdL05AAAAAAAAAA/Other\n", 132},
        {"definition line ends with the spec id", "[CustomTape]\nVdL0B1E01E73A5C\n", 132},
        {"definition line gives an empty name", "[CustomTape]\nVdL0B1E01E73A5C/\n", 132},
    };
    for (const auto& c : cases) {
        ResetCustom();
        if (c.definition != nullptr)
            WriteFile(root_ / "opt/vandrel/Quilby/kx7620em/inf/vdkx7620emfunc", c.definition);
        if (c.labelFileBytes >= 0)
            WriteLabelFile(Bytes(stored_.begin(), stored_.begin() + c.labelFileBytes));
        EXPECT_EQ(Start(), 1) << c.what;
        EXPECT_EQ(message_, "ERROR: Send command failed.\n") << c.what;
        // An empty spool file and no header file show that the label is resolved before either of
        // them is written.
        EXPECT_TRUE(StreamContents(spool_).empty()) << c.what;
        EXPECT_FALSE(FileExists(HeaderPath())) << c.what;
    }
}

TEST_F(StartJobTest, TheHeaderFileIsMadeFreshAndNeverThroughALink)
{
    const std::string victim = root_ / "victim";
    WriteFile(victim, "precious\n", 0644);
    ASSERT_EQ(symlink(victim.c_str(), HeaderPath().c_str()), 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    struct stat info {};
    // lstat looks at the path itself; stat would follow a link left in place and report the
    // victim's regular file.
    ASSERT_EQ(lstat(HeaderPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(HeaderContents().size(), 24u);
}

TEST_F(StartJobTest, FailureExits)
{
    // The init file cannot be written: nothing else happens.
    std::fclose(init_);
    // init_ takes over the new stream so that CloseStreams closes it, and output_ needs the new
    // pointer too, as it still holds the closed one.
    init_ = ReadOnlyStream("init");
    output_.InitFile = init_;
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(message_, "ERROR: Send command failed.\n");
    EXPECT_TRUE(StreamContents(spool_).empty());
    EXPECT_FALSE(FileExists(HeaderPath()));

    // The header file cannot be created: the spool file stays empty.
    Reset();
    // rmdir succeeds only on an empty directory, which holds because Reset removed the header
    // file. The next Reset makes the directory again.
    ASSERT_EQ(rmdir((root_ / "var/tmp").c_str()), 0);
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(message_, "ERROR: Send command failed.\n");
    EXPECT_TRUE(StreamContents(spool_).empty());
    EXPECT_EQ(StreamContents(init_).size(), 488u) << "the init file holds what was written";

    // The spool file cannot be written: the header file is removed again.
    Reset();
    std::fclose(spool_);
    spool_ = ReadOnlyStream("spool");
    output_.SpoolFile = spool_;
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(message_, "ERROR: Send command failed.\n");
    // The header file is created before the spool file is written, so this failure has to undo it.
    EXPECT_FALSE(FileExists(HeaderPath()));
}

TEST(SheetEnd, EndPageMarksMoreSheetsOrTheLastOne)
{
    // Zero means more sheets follow and gives 0C; any other value tried, negative included, ends
    // the job with 1A.
    const std::pair<int16_t, const char*> cases[] = {{0, "0C"}, {1, "1A"}, {-1, "1A"}, {2, "1A"}};
    for (const auto& [last, expected] : cases) {
        FILE* spool = std::tmpfile();
        ASSERT_NE(spool, nullptr);
        EXPECT_TRUE(EndPage(spool, last).Ok());
        EXPECT_EQ(Hex(StreamContents(spool)), expected) << "last " << last;
        std::fclose(spool);
    }
    EXPECT_TRUE(EndPage(nullptr, 1).Ok()) << "a stopped job has no sheet to end";
    TempRoot root;
    WriteFile(root / "spool", "");
    FILE* readOnly = std::fopen((root / "spool").c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    const Status failed = EndPage(readOnly, 1);
    // A failed sheet end has its own code and message, distinct from the kErrSendCommand that
    // StartJob returns.
    EXPECT_EQ(failed.code, static_cast<int>(kErrSpoolWrite)) << "a sheet end that cannot be written fails";
    EXPECT_EQ(failed.message, "ERROR: Sending data failed!\n");
    std::fclose(readOnly);
}

}  // namespace
