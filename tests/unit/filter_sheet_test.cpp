// Tests of sheet start and sheet printing against a recording printer
// function table: the blocks sent, later copies from the copy file, split
// printing into strips with the replayed header, and the work files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/sheet.h"
#include "filter/spool.h"
#include "filter/workfiles.h"
#include "printlang/records.h"
#include "testkit/cli.h"
#include "tests/support/p6.h"

using namespace vdtest;

namespace {

// What the recording printer functions saw.
struct SentBlock {
    int spool;          // spool file number the block went to
    int lines;
    int offset;
    std::string dots;   // the first nPrintWidth ink values of each line
};

// The recording functions receive nothing but the job, so what they see is kept in these globals.
// SetUp empties them, which lets a test count sends and calls from zero.
std::vector<SentBlock> g_Sent;
std::vector<std::string> g_Calls;
// A value other than 0 makes the matching recording function fail with that code. The call is
// recorded before the failure is returned, so a failed operation still shows up in the lists.
int g_StartJobResult = 0;
int g_EndPageResult = 0;
int g_SendBlockResult = 0;

// The sheet header the recording StartJob leaves in the header file.
const std::string kHeader("\x1b\x69\x7a\x84\x0b\x66\x98\xc0\x06\x00\x00\x00\x00\x1b\x69\x4d\x40\x1b\x69\x64\x00\x00\x4d\x02",
                          24);

// What a recording operation answers when its test makes it fail.
Status Answer(int result, const char* message)
{
    return result == 0 ? Status{} : Failure(result, message);
}

// Plays the start of a job. At a sheet start it leaves the same header in the header file and in
// the spool file, so a later strip can be compared with what was stored here.
Status RecordStartJob(FilterJob& job)
{
    g_Calls.push_back("StartJob");
    // For a further strip the init file is already closed, so the call is recorded and nothing is
    // written. Whatever header stands in that strip's spool file must then come from the replay.
    if (job.output.InitFile == nullptr)
        return {};
    std::fputs("INIT", job.output.InitFile);
    WriteFile(job.files.HeaderFilePath(), kHeader);
    std::fwrite(kHeader.data(), 1, kHeader.size(), job.output.SpoolFile);
    return Answer(g_StartJobResult, "ERROR: Send command failed.\n");
}

// Records the value of last and marks the sheet's end in the spool file with one byte: 0x1A after
// the last sheet, 0x0C when more follow. The byte is written even if the answer is a failure.
Status RecordEndPage(FilterJob& job, int16_t last)
{
    g_Calls.push_back("EndPage " + std::to_string(last));
    if (job.output.SpoolFile != nullptr)
        std::fputc(last != 0 ? 0x1A : 0x0C, job.output.SpoolFile);
    return Answer(g_EndPageResult, "ERROR: Sending data failed!\n");
}

// Copies the block at once, because the job's parameters describe only the block being sent now.
// No raster data goes to the spool file, so its content stays header and end byte.
Status RecordSendBlock(FilterJob& job)
{
    const PrintJobParams& params = job.params;
    SentBlock block{job.output.SpoolFileCount, params.nBlockLines, params.nLineOffset, {}};
    for (int line = 0; line < params.nBlockLines; ++line) {
        const uint8_t* dots = params.pBlockData + static_cast<size_t>(line) * params.nLineBytes;
        block.dots.append(reinterpret_cast<const char*>(dots), params.nPrintWidth);
    }
    g_Sent.push_back(block);
    return Answer(g_SendBlockResult, "ERROR: Sending data failed!\n");
}

// Empties the send buffer by resetting its fill count. It writes nothing and leaves no entry in
// g_Calls, so the expected call lists hold only sheet starts and ends.
Status RecordFlushBuffer(FilterJob& job)
{
    job.sendBuffer.nUsed = 0;
    return {};
}

// Builds a medium from the two properties the tests vary. The name decides whether and into how
// many strips a page is split, and the print width is the width of one strip. Fields not set here
// stay zero.
MediaRecord Medium(const char* name, int printWidth)
{
    MediaRecord media{};
    std::snprintf(media.szMediaName, sizeof media.szMediaName, "%s", name);
    media.nPrintWidthDots = static_cast<uint16_t>(printWidth);
    media.nRasterBytes = 160;
    return media;
}

// Gives each test a job below a private root, wired to the recording functions. Tests that loop
// over cases call TearDown and SetUp themselves, so both must work repeatedly on one fixture
// object.
class Sheets : public ::testing::Test {
protected:
    // The environment is changed before the job is built and the spool file opened, so that their
    // paths fall below the private root. When a test calls this itself, a failing ASSERT leaves
    // only SetUp, and the test body goes on.
    void SetUp() override
    {
        MakeDirs(root_ / "var/tmp");
        MakeDirs(root_ / "tmp");
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
        // Without TMPDIR the copy file goes to /tmp below the root.
        const char* tmpdir = std::getenv("TMPDIR");
        // The text is copied before unsetenv, which may invalidate the pointer from getenv. An
        // unset and an empty TMPDIR are both saved as "", and TearDown then leaves the variable
        // unset.
        savedTmpdir_ = tmpdir != nullptr ? tmpdir : "";
        unsetenv("TMPDIR");
        g_Sent.clear();
        g_Calls.clear();
        g_StartJobResult = g_EndPageResult = g_SendBlockResult = 0;
        job_ = std::make_unique<FilterJob>("sheets");
        job_->operations = SheetOperations{RecordStartJob, RecordEndPage, RecordSendBlock, RecordFlushBuffer};
        job_->handlesTermination = true;
        // Most tests call PrintSheet without a sheet start, so spool file 0 has to be open
        // already.
        ASSERT_TRUE(OpenSpoolFile(*job_, 0).Ok());
    }

    // Files are closed before the job is destroyed, because the job holds their handles and paths.
    void TearDown() override
    {
        (void)CloseSpoolFile(job_->output);
        DiscardCopyFile(job_->output);
        if (input_ != nullptr)
            std::fclose(input_);
        // Cleared so that a following SetUp without SetInput, as in the strip cases, does not lead
        // to a second fclose of the same stream.
        input_ = nullptr;
        job_.reset();
        // A finished sheet leaves SIGTERM ignored for the whole process, so the default action is
        // put back for the next test.
        std::signal(SIGTERM, SIG_DFL);
        unsetenv("VD_SYSROOT");
        if (!savedTmpdir_.empty())
            setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    }

    // Derives the page parameters from width and length in dots. One dot takes one byte, so the
    // line length in bytes equals the width.
    void SetPage(int width, int lines, const MediaRecord& media)
    {
        // The medium is copied into the fixture because the job keeps a pointer to it and callers
        // pass temporaries.
        media_ = media;
        job_->params.pMedia = &media_;
        job_->params.nWidth = static_cast<uint16_t>(width);
        job_->params.nLineBytes = static_cast<uint16_t>(width);
        job_->params.nLength = static_cast<uint16_t>(lines);
        job_->params.nPrintLength = static_cast<uint16_t>(lines);
        // The print width is the smaller of page and medium: 1000 dots on a 600 dot medium print
        // 600, while 10 dots on a 12 dot medium print 10.
        job_->params.nPrintWidth = static_cast<uint16_t>(std::min<int>(width, media.nPrintWidthDots));
        // Rounds up to whole blocks: 1800 lines give 2311 / 512 = 4, and 1024 lines give 1535 /
        // 512 = 2.
        job_->params.nBlockCount = static_cast<uint16_t>((lines + 511) / 512);
        // A page that fills its last block gets 512 here, not 0: 1024 lines give 512, 1800 lines
        // give 264.
        job_->params.nLastBlockLines = static_cast<int16_t>(lines % 512 == 0 ? 512 : lines % 512);
    }

    void SetInput(const std::string& bytes)
    {
        // fmemopen reads from the given buffer without copying it, so the bytes must live in the
        // fixture as long as the stream does. TearDown closes the latest stream only, so input is
        // set once per SetUp.
        inputBytes_ = bytes;
        input_ = fmemopen(inputBytes_.data(), inputBytes_.size(), "rb");
        job_->args.pInput = input_;
    }

    // The page's ink values stand in the trim file, as trimming leaves them.
    void SetTrimmedPage(const std::string& ink)
    {
        // With this flag set the sheet takes its dots from the trim file, so tests using this
        // helper need no input stream.
        job_->params.nTrimTape = 1;
        WriteFile(job_->files.TrimFilePath(), ink);
    }

    std::string SpoolContent(int number)
    {
        // The spool file still being written may have bytes in its stdio buffer, and closing it
        // brings them to disk. Files of earlier strips are read as they stand.
        if (number == job_->output.SpoolFileCount) {
            EXPECT_TRUE(CloseSpoolFile(job_->output).Ok());
        }
        return ReadFile(job_->files.SpoolFilePath(number));
    }

    // PrintSheet, which says nothing itself: its failure's message (or "")
    // goes to message.
    Status Print(int sheet, std::string& message)
    {
        // The capture ends with GetCapturedStderr, so it is fetched before the message is handed
        // out and the next capture may start.
        testing::internal::CaptureStderr();
        const Status printed = PrintSheet(*job_, sheet);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the job says the failure";
        message = printed.message;
        return printed;
    }

    // Declared first and therefore destroyed last, after the job whose files lie below it.
    TempRoot root_;
    std::string savedTmpdir_;
    std::unique_ptr<FilterJob> job_;
    MediaRecord media_{};
    std::string inputBytes_;
    FILE* input_ = nullptr;
};

// Line n carries ink at dot n % 16, so a line lost or shifted within a block shows in the dots.
// Full blocks look alike, as 512 is a multiple of 16, and are told apart by their offsets. In the
// longest page the last block starts at 127 * 512 = 65024, and one more step would give 65536,
// which 16 bits cannot hold.
TEST_F(Sheets, PageIsSentInBlocksOf512Lines)
{
    struct Case {
        const char* name;
        int width;
        int lines;
        size_t blocks;
        int lastBlockLines;
    } cases[] = {
        {"1800 lines: three full blocks and 264 lines", 16, 1800, 4, 264},
        {"a whole number of blocks", 16, 1024, 2, 512},
        {"the longest page ends although its last offset passes 65535", 1, 65535, 128, 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the job that the framework or the previous case set up, so every case starts with
        // empty records and spool file 0.
        TearDown();
        SetUp();
        auto inked = [&](int line, int dot) { return dot == line % c.width; };
        SetPage(c.width, c.lines, Medium("102x152", 1164));
        // The "Z" stands where a next page would begin. Reading it back at the end proves that the
        // sheet consumed exactly its own lines.
        SetInput(P6Pixels(c.width, 0, c.lines, inked) + "Z");

        ASSERT_TRUE(PrintSheet(*job_, 1).Ok());

        ASSERT_EQ(g_Sent.size(), c.blocks);
        std::string dots;
        for (size_t i = 0; i < g_Sent.size(); ++i) {
            EXPECT_EQ(g_Sent[i].lines, i + 1 < c.blocks ? 512 : c.lastBlockLines);
            EXPECT_EQ(g_Sent[i].offset, static_cast<int>(512 * i));
            dots += g_Sent[i].dots;
        }
        const auto ink = InkLines(c.width, 0, c.lines, inked);
        // Compared inside EXPECT_TRUE, so a mismatch does not print strings of up to 65535 bytes.
        EXPECT_TRUE(dots == std::string(ink.begin(), ink.end()));
        EXPECT_EQ(std::fgetc(input_), 'Z') << "the page is read once, and no further";
    }
}

// The page announces 1100 lines but 700 arrive. The first 512 form a block and are sent, the
// remaining 188 do not fill the second block and are dropped, and the sheet still reports success.
TEST_F(Sheets, InputEndingInsideThePageEndsTheSheetWithTheBlocksSentSoFar)
{
    SetPage(16, 1100, Medium("102x152", 1164));
    SetInput(P6Pixels(16, 0, 700, Blank));

    EXPECT_TRUE(PrintSheet(*job_, 1).Ok());

    ASSERT_EQ(g_Sent.size(), 1u);
    EXPECT_EQ(g_Sent[0].lines, 512);
}

TEST_F(Sheets, LaterCopiesAreReplayedFromTheCopyFileWithoutReadingTheInput)
{
    auto inked = [](int line, int dot) { return dot == line % 16; };
    SetPage(16, 600, Medium("102x152", 1164));
    SetInput(P6Pixels(16, 0, 600, inked) + "Z");
    job_->output.CopyFileFd = CreateCopyFile(job_->output.CopyFilePath, sizeof job_->output.CopyFilePath);
    ASSERT_GE(job_->output.CopyFileFd, 0);

    ASSERT_TRUE(PrintSheet(*job_, 1).Ok());
    // Puts the descriptor back at the start of the file, where the copy's first block lies.
    lseek(job_->output.CopyFileFd, 0, SEEK_SET);
    // Index 0 is the page's first copy, which reads the input and fills the copy file. A higher
    // index makes the sheet take its blocks from that file.
    job_->copyIndex = 1;
    ASSERT_TRUE(PrintSheet(*job_, 2).Ok());

    // 600 lines are one block of 512 and one of 88, and the two copies together send four blocks.
    ASSERT_EQ(g_Sent.size(), 4u);
    EXPECT_EQ(g_Sent[2].lines, 512);
    EXPECT_EQ(g_Sent[3].lines, 88);
    EXPECT_TRUE(g_Sent[0].dots + g_Sent[1].dots == g_Sent[2].dots + g_Sent[3].dots);
    EXPECT_EQ(std::fgetc(input_), 'Z') << "the second copy reads nothing of the input";
}

// A page of 600 lines with 16 bytes each needs 9600 bytes. Cut to 9599, the file still holds the
// first block of 8192 bytes but only 1407 of the 1408 for the second, so one block goes out before
// the failure.
TEST_F(Sheets, LaterCopyFailsWithoutACompleteCopyFile)
{
    SetPage(16, 600, Medium("102x152", 1164));
    SetInput(P6Pixels(16, 0, 600, Blank));
    job_->output.CopyFileFd = CreateCopyFile(job_->output.CopyFilePath, sizeof job_->output.CopyFilePath);
    ASSERT_TRUE(PrintSheet(*job_, 1).Ok());
    g_Sent.clear();
    job_->copyIndex = 1;

    struct Case {
        const char* name;
        bool copyFile;          // a copy file exists
        off_t copyLength;       // its length
        const char* message;
        size_t blocksSent;
    } cases[] = {
        {"no copy file", false, 0, "ERROR: Reading raster data from temporary file failed!\n", 0},
        {"copy file cut inside the last block", true, 16 * 600 - 1,
         "ERROR: Reading raster data from temporary file failed!\n", 1},
        {"empty copy file", true, 0, "ERROR: Reading raster data from temporary file failed!\n", 0},
    };
    // Keeps the descriptor while the cases replace it in the job with -1.
    const int copy = job_->output.CopyFileFd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_Sent.clear();
        // The first case empties the file, so the next one grows it again with zero bytes. Only
        // the length matters to these cases, not the content.
        ASSERT_EQ(ftruncate(copy, c.copyLength), 0);
        lseek(copy, 0, SEEK_SET);
        job_->output.CopyFileFd = c.copyFile ? copy : -1;

        std::string message;
        EXPECT_EQ(Print(2, message).code, static_cast<int>(kErrWorkFile));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(g_Sent.size(), c.blocksSent);
    }
    // Handed back so that TearDown can discard the copy file.
    job_->output.CopyFileFd = copy;
}

// In these cases the digit after the X in the medium name sets the number of strips, and
// stripWidth becomes the medium's print width.
struct StripCase {
    const char* name;
    const char* medium;
    int stripWidth;
    std::vector<std::string> strips;   // the one line as each strip sheet receives it
};

// One line "abcdefghij" of 10 dots on media asking for strips of 4 dots.
TEST_F(Sheets, SplitPrintingSendsEveryStripAsASheetOfItsOwn)
{
    // Built from a count and a character, because the literal "\0" alone would convert to an empty
    // string.
    const std::string zero(1, '\0');
    const StripCase cases[] = {
        {"no split", "102X1", 4, {"abcd"}},
        {"X2: second strip from dot 4", "VdL05X200001234", 4, {"abcd", "efgh"}},
        {"X3: short last strip padded with blank dots", "VdL05X300001234", 4,
         {"abcd", "efgh", "ij" + zero + zero}},
        {"X4: strip beyond the page sent blank", "30X4", 4,
         {"abcd", "efgh", "ij" + zero + zero, zero + zero + zero + zero}},
        {"X2 wider than the page: blank second strip", "X2", 12,
         {"abcdefghij", std::string(10, '\0')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SetPage(10, 1, Medium(c.medium, c.stripWidth));
        SetTrimmedPage("abcdefghij");
        // The sheet start leaves the header file behind, from which each further strip gets its
        // header.
        ASSERT_TRUE(BeginSheet(*job_, 1).Ok());

        ASSERT_TRUE(PrintSheet(*job_, 1).Ok());

        ASSERT_EQ(g_Sent.size(), c.strips.size());
        for (size_t strip = 0; strip < c.strips.size(); ++strip) {
            // Every strip after the first opens the next spool file, so strip and spool numbers
            // agree and the count ends one below the number of strips.
            EXPECT_EQ(g_Sent[strip].spool, static_cast<int>(strip));
            EXPECT_EQ(g_Sent[strip].dots, c.strips[strip]) << "strip " << strip;
        }
        EXPECT_EQ(job_->output.SpoolFileCount, static_cast<int>(c.strips.size()) - 1);
    }
}

// The page is 1000 dots wide and a strip 600, so the first strip is blank and the second carries
// 400 inked dots padded to 600. The spool files hold no raster data, which allows an exact
// comparison.
TEST_F(Sheets, FurtherStripsStartWithTheReplayedHeaderMarkedAsLaterPage)
{
    SetPage(1000, 3, Medium("VdL05X200001234", 600));
    SetInput(P6Pixels(1000, 0, 3, [](int, int dot) { return dot >= 600; }));
    ASSERT_TRUE(BeginSheet(*job_, 1).Ok());

    ASSERT_TRUE(PrintSheet(*job_, 1).Ok());

    std::string replayed = kHeader;
    // The replayed header differs from the stored one in a single byte, index 11, which goes from
    // 0 to 1.
    replayed[11] = 1;
    EXPECT_TRUE(SpoolContent(0) == kHeader + "\x0c") << "the first strip ends with the more-sheets byte";
    EXPECT_TRUE(SpoolContent(1) == replayed);
    // PrintSheet ends the first strip itself, with last as 0. The end of the final strip is left
    // to FinishSheet, so no second EndPage appears and spool file 1 has no end byte yet.
    const std::vector<std::string> calls = {"StartJob", "EndPage 0", "StartJob"};
    EXPECT_EQ(g_Calls, calls) << "a further strip gets no init commands and no page start";
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[0].dots, std::string(3 * 600, '\0'));
    std::string secondStrip;
    for (int line = 0; line < 3; ++line)
        secondStrip += std::string(400, '\xff') + std::string(200, '\0');
    EXPECT_TRUE(g_Sent[1].dots == secondStrip) << "dots 600..999 at the line start, then 200 blank dots";
}

// Turning by 180 degrees reverses the order of the lines and the dots within each line: "abc" over
// "def" becomes "fed" over "cba".
TEST_F(Sheets, TrimmedAndRotatedPageIsSentTurnedAndItsWorkFilesAreGone)
{
    SetPage(3, 2, Medium("102X1", 1164));
    SetTrimmedPage("abcdef");
    job_->params.nRotate = 1;

    ASSERT_TRUE(PrintSheet(*job_, 1).Ok());

    ASSERT_EQ(g_Sent.size(), 1u);
    EXPECT_EQ(g_Sent[0].dots, "fedcba");
    for (const auto& path : {job_->files.TrimFilePath(), job_->files.RotationFilePath(), job_->files.SplitFilePath(), job_->files.HeaderFilePath()})
        EXPECT_FALSE(FileExists(path)) << path;
}

TEST_F(Sheets, SheetFailsWhenItsSplitFileCannotBeMadeEvenWithoutSplitting)
{
    SetPage(16, 10, Medium("102x152", 1164));
    SetInput(P6Pixels(16, 0, 10, Blank));
    // A directory under the split file's name makes opening that file fail. The medium asks for no
    // strips, so the test shows that the file is needed for each sheet.
    MakeDirs(job_->files.SplitFilePath());
    job_->output.CopyFileFd = CreateCopyFile(job_->output.CopyFilePath, sizeof job_->output.CopyFilePath);
    // Kept apart from the job, since the job gives up its copy file during the call.
    const std::string copyPath = job_->output.CopyFilePath;

    std::string message;
    EXPECT_FALSE(Print(1, message).Ok());
    EXPECT_EQ(message, "ERROR: Failed to continue split printing!\n");
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(job_->output.CopyFileFd, -1);
    EXPECT_FALSE(FileExists(copyPath)) << "the copy file is given up";
}

// A failing operation's message comes first and the sheet start adds its own line after it. Both
// cases use one job, and the init file holds "INIT" once each time, so it is made anew.
TEST_F(Sheets, SheetStartReportsTheFailingOperation)
{
    struct Case {
        const char* name;
        int startJob;
        int result;
        const char* message;
    } cases[] = {
        {"the header is written", 0, 0, ""},
        {"job header fails", 1, 1, "ERROR: Send command failed.\nERROR: Initializing printer for new job failed.\n"},
    };
    SetPage(16, 10, Medium("102x152", 1164));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_StartJobResult = c.startJob;

        testing::internal::CaptureStderr();
        const Status begun = BeginSheet(*job_, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the job says the failure";
        EXPECT_EQ(begun.code, c.result);
        EXPECT_EQ(begun.message, c.message);
        // Holds in the failing case too, because the recording StartJob writes its bytes before it
        // answers.
        EXPECT_EQ(ReadFile(job_->files.InitFilePath()), "INIT");
        EXPECT_EQ(FileMode(job_->files.InitFilePath()), 0600u);
        EXPECT_EQ(job_->output.InitFile, nullptr) << "the init file is closed after the header";
    }
}

bool TerminationIgnored()
{
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one and changes nothing.
    sigaction(SIGTERM, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// SIGTERM becomes ignored only after a successful sheet end. A failed end leaves the handler in
// place, and the same job can then be ended again.
TEST_F(Sheets, TerminationIsIgnoredOnceASheetHasEnded)
{
    SetPage(16, 10, Medium("102x152", 1164));
    ASSERT_TRUE(BeginSheet(*job_, 1).Ok());
    EXPECT_FALSE(TerminationIgnored()) << "a sheet in progress handles the signal";

    g_EndPageResult = kErrSpoolWrite;
    EXPECT_EQ(FinishSheet(*job_, 0).message, "ERROR: Sending data failed!\n");
    EXPECT_FALSE(TerminationIgnored()) << "a failed sheet end keeps the handler";

    g_EndPageResult = 0;
    EXPECT_TRUE(FinishSheet(*job_, 1).Ok());
    EXPECT_TRUE(TerminationIgnored());
    const std::vector<std::string> ends = {"EndPage 0", "EndPage 1"};
    // The list starts with the StartJob of BeginSheet, so only its last two entries are compared.
    EXPECT_EQ(std::vector<std::string>(g_Calls.end() - 2, g_Calls.end()), ends);
}

}  // namespace
