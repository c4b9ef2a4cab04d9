// Tests of page trimming on continuous tape, rotation by 180 degrees and the
// word-wise count of equal leading bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "filter/filterjob.h"
#include "filter/records.h"
#include "filter/trim.h"
#include "filter/workfiles.h"
#include "testkit/cli.h"
#include "tests/support/p6.h"

using namespace vdtest;

namespace {

// Dots per line for most tests here. Ink patterns using line % kWidth repeat after eight lines, so
// neighbouring lines always differ.
constexpr int kWidth = 8;

// A job whose work files go below a private root.
class WorkFiles : public ::testing::Test {
protected:
    // The root is put in the environment before the job is built, so that the job's work file
    // paths lie below it.
    void SetUp() override
    {
        MakeDirs(root_ / "var/tmp");
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
        job_ = std::make_unique<FilterJob>("trim");
    }
    void TearDown() override
    {
        job_.reset();
        unsetenv("VD_SYSROOT");
    }

    // The job's page: its parameters, read from input.
    PrintJobParams& Page(FILE* input, const PrintJobParams& page)
    {
        // The parameters are copied into the job. The returned reference lets a test watch the
        // lengths and block counts that TrimPage changes there.
        job_->params = page;
        job_->args.pInput = input;
        return job_->params;
    }

    // Declared before the job, so the directories outlive it on destruction.
    TempRoot root_;
    std::unique_ptr<FilterJob> job_;
};

// An input stream over bytes held by the object.
class MemoryInput {
public:
    explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes))
    {
        // The stream reads straight from bytes_ without a copy, so the string must stay unchanged
        // while the stream is open.
        stream_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
    }
    ~MemoryInput()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
    }
    // The object keeps ownership and closes the stream in its destructor, so callers must not
    // close it.
    FILE* Get() const { return stream_; }

private:
    std::string bytes_;
    FILE* stream_ = nullptr;
};

std::string AsString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Block count and last block length stay zero here, so the values the tests find afterwards were
// set by TrimPage.
PrintJobParams PageParams(int width, int lines)
{
    PrintJobParams params{};
    params.nWidth = static_cast<uint16_t>(width);
    params.nLineBytes = static_cast<uint16_t>(width);
    params.nLength = static_cast<uint16_t>(lines);
    // Lower than the page, as the tape length limit can make it: trimming
    // starts again from the page length.
    params.nPrintLength = static_cast<uint16_t>(lines / 2);
    params.nTrimTape = 1;
    return params;
}

// Input and expected result of one trimming. inkFrom equal to inkTo describes a blank page, and
// the two -1 defaults stand for the page length.
struct TrimCase {
    const char* name;
    int lines;          // page length
    int inkFrom;        // lines inkFrom .. inkTo - 1 carry ink
    int inkTo;
    int delivered;      // lines the input holds; -1 the whole page
    int seen;           // lines in the blocks of 512 the input delivers whole
    int keptFrom;       // first line kept
    int kept;           // lines kept
    int blockCount;
    int lastBlockLines;
};

TEST_F(WorkFiles, TrimKeepsTheInkedLinesButNeverFallsBelowTheMinimumLength)
{
    const TrimCase cases[] = {
        {"ink in lines 300..700 of 1800", 1800, 300, 701, -1, -1, 300, 401, 1, 401},
        {"blank page keeps its first 141 lines", 1000, 0, 0, -1, -1, 0, 141, 1, 141},
        {"282 blank lines leave nothing", 282, 0, 0, -1, -1, 0, 0, 0, 512},
        {"141 blank lines stay whole", 141, 0, 0, -1, -1, 0, 141, 1, 141},
        {"short page stays whole", 100, 50, 51, -1, -1, 0, 100, 1, 100},
        {"page longer than 32767 lines stays whole", 32800, 1000, 1001, -1, -1, 0, 32800, 65, 32},
        {"ink on the first line keeps 141 lines from the top", 1000, 0, 1, -1, -1, 0, 141, 1, 141},
        {"ink on the last line keeps the last 141 lines", 1000, 999, 1000, -1, -1, 859, 141, 1, 141},
        {"142 lines drop one blank line at each end", 142, 70, 71, -1, -1, 1, 140, 1, 140},
        {"full page keeps every line", 1100, 0, 1100, -1, -1, 0, 1100, 3, 76},
        {"lines of a block the input cuts short count as blank", 1000, 10, 600, 600, 512, 10, 502, 1, 502},
        {"page cut short that stays whole is filled with blank lines", 32800, 0, 32800, 1000, 512, 0, 32800, 65, 32},
        {"input ending inside the blank top gives a blank label", 1000, 500, 600, 50, 0, 0, 141, 1, 141},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int delivered = c.delivered < 0 ? c.lines : c.delivered;
        const int seen = c.seen < 0 ? c.lines : c.seen;
        auto inked = [&](int line, int dot) {
            return line >= c.inkFrom && line < c.inkTo && line < seen && dot == line % kWidth;
        };
        auto sent = [&](int line, int dot) { return line >= c.inkFrom && line < c.inkTo && dot == line % kWidth; };
        // The "Z" follows only a complete page, since a page cut short must end the stream.
        MemoryInput input(P6Pixels(kWidth, 0, delivered, sent) + (c.delivered < 0 ? "Z" : ""));
        PrintJobParams& params = Page(input.Get(), PageParams(kWidth, c.lines));

        ASSERT_TRUE(TrimPage(*job_, 1).Ok());

        EXPECT_EQ(params.nLength, c.kept);
        EXPECT_EQ(params.nPrintLength, c.kept);
        EXPECT_EQ(params.nBlockCount, c.blockCount);
        EXPECT_EQ(params.nLastBlockLines, c.lastBlockLines);
        // The expected content starts at keptFrom, so a page of the right length taken from the
        // wrong place fails as well.
        EXPECT_TRUE(ReadFile(job_->files.TrimFilePath()) == AsString(InkLines(kWidth, c.keptFrom, c.kept, inked)));
        if (c.delivered < 0) {
            EXPECT_EQ(std::fgetc(input.Get()), 'Z') << "the pass reads exactly one page";
        }
    }
}

// The first trimming lowers nLength to 401. If the second page were read with that length, 1399 of
// its lines would remain in the stream, so the job has to go back to the 1800 lines it began with.
// The pages carry ink at different dots and cannot be mistaken for each other.
TEST_F(WorkFiles, EveryPageIsTrimmedFromTheJobsUntrimmedLength)
{
    auto first = [](int line, int dot) { return line >= 300 && line <= 700 && dot == 0; };
    auto second = [](int line, int dot) { return line >= 100 && line < 1700 && dot == 1; };
    MemoryInput input(P6Pixels(kWidth, 0, 1800, first) + P6Pixels(kWidth, 0, 1800, second) + "Z");
    PrintJobParams& params = Page(input.Get(), PageParams(kWidth, 1800));

    ASSERT_TRUE(TrimPage(*job_, 1).Ok());
    ASSERT_EQ(params.nLength, 401);
    ASSERT_TRUE(TrimPage(*job_, 4).Ok());  // the second page's first copy, after three copies

    EXPECT_EQ(params.nLength, 1600);
    EXPECT_EQ(params.nPrintLength, 1600);
    EXPECT_EQ(params.nBlockCount, 4);
    EXPECT_EQ(params.nLastBlockLines, 64);
    EXPECT_TRUE(ReadFile(job_->files.TrimFilePath()) == AsString(InkLines(kWidth, 100, 1600, second)));
    EXPECT_EQ(std::fgetc(input.Get()), 'Z');
}

// The missing file is reported through the status, but the page is consumed all the same, which
// leaves the input at the start of the next page.
TEST_F(WorkFiles, TrimWithoutItsWorkFileStillReadsThePageAndSetsTheLength)
{
    MakeDirs(job_->files.TrimFilePath());  // a directory where the file must go
    auto inked = [](int line, int) { return line == 500; };
    MemoryInput input(P6Pixels(kWidth, 0, 1000, inked) + "Z");
    PrintJobParams& params = Page(input.Get(), PageParams(kWidth, 1000));

    testing::internal::CaptureStderr();
    const Status trimmed = TrimPage(*job_, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the job says the failure";
    EXPECT_EQ(trimmed.code, static_cast<int>(kErrWorkFile));
    EXPECT_EQ(trimmed.message, "ERROR: Could not open the temporary file for  \n");
    EXPECT_EQ(params.nLength, 1);
    EXPECT_EQ(std::fgetc(input.Get()), 'Z');
}

TEST_F(WorkFiles, RotationWithoutItsWorkFileFails)
{
    MakeDirs(job_->files.RotationFilePath());  // a directory where the file must go
    MemoryInput input(P6Pixels(kWidth, 0, 10, [](int, int dot) { return dot == 0; }));
    // The job itself gets no input, because RotatePage takes its source stream as an argument.
    Page(nullptr, PageParams(kWidth, 10));

    testing::internal::CaptureStderr();
    // The 0 says that the stream holds pixels from the input. The trim file, which holds one ink
    // value per dot, is passed with 1.
    const Status rotated = RotatePage(*job_, input.Get(), 0, PageForm::kColour);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the job says the failure";
    EXPECT_EQ(rotated.code, static_cast<int>(kErrWorkFile));
    EXPECT_EQ(rotated.message, "Error: Failed to  open the temporary file \n");
}

struct RotationCase {
    const char* name;
    std::string stored;   // the trim file's content
    int lines;
    int width;
    std::string rotated;
};

// Reversing the whole run of values turns the page by 180 degrees. At most lines * width values
// count: of "abcdefgh" on a page of 2 by 3 only the first six are used, while "abcd" simply gives
// four.
TEST_F(WorkFiles, RotationFromTheTrimFileReversesTheValuesItHolds)
{
    std::string longPage;
    // The values repeat every 251 bytes, which does not fit a block of 512 * 3 = 1536 bytes, so
    // blocks written in the wrong order would show.
    for (int i = 0; i < 1100 * 3; ++i)
        longPage.push_back(static_cast<char>(i % 251));
    const std::string longRotated(longPage.rbegin(), longPage.rend());
    const RotationCase cases[] = {
        {"two lines abc def turn into fed cba", "abcdef", 2, 3, "fedcba"},
        {"a short trim file is reversed as far as it goes", "abcd", 2, 3, "dcba"},
        {"values beyond the page are left out", "abcdefgh", 2, 3, "fedcba"},
        {"an empty page gives an empty file", "", 2, 3, ""},
        {"a page of several blocks is reversed as a whole", longPage, 1100, 3, longRotated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(job_->files.TrimFilePath(), c.stored);
        FILE* trim = std::fopen(job_->files.TrimFilePath(), "rb");
        ASSERT_NE(trim, nullptr);
        Page(nullptr, PageParams(c.width, c.lines));

        const Status rotated = RotatePage(*job_, trim, 1, PageForm::kColour);
        // Closed before the assertion, which leaves the test on failure and would otherwise skip
        // the fclose.
        std::fclose(trim);
        ASSERT_TRUE(rotated.Ok()) << rotated.message;

        EXPECT_TRUE(ReadFile(job_->files.RotationFilePath()) == c.rotated);
    }
}

// Unlike a short trim file, which is reversed as far as it goes, a page missing a single input
// byte gives no values at all. Both calls still report success.
TEST_F(WorkFiles, RotationFromTheInputTakesTheWholePageOrNothing)
{
    auto inked = [](int line, int dot) { return line == 0 && dot < 2; };
    const std::string pixels = P6Pixels(3, 0, 2, inked);
    struct Case {
        const char* name;
        std::string input;
        std::string rotated;
    } cases[] = {
        {"complete page: last dot first", pixels + "Z", std::string("\0\0\0\0\xff\xff", 6)},
        {"page cut short: nothing", pixels.substr(0, pixels.size() - 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput input(c.input);
        Page(nullptr, PageParams(3, 2));

        ASSERT_TRUE(RotatePage(*job_, input.Get(), 0, PageForm::kColour).Ok());

        EXPECT_TRUE(ReadFile(job_->files.RotationFilePath()) == c.rotated);
    }
}

// The work files hold a user's print data: a link planted under their name
// is replaced, never followed, and only the filter's user may read them.
TEST_F(WorkFiles, TrimAndRotationFilesAreNeverWrittenThroughALink)
{
    const std::string victim = root_ / "victim";
    WriteFile(victim, "keep");
    const std::string trimPath = job_->files.TrimFilePath();
    const std::string rotationPath = job_->files.RotationFilePath();
    // Both links are in place before the work files are made, so writing through either one would
    // change the victim's "keep".
    ASSERT_EQ(symlink(victim.c_str(), trimPath.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), rotationPath.c_str()), 0);

    // Dot 0 is inked on all ten lines, so there is no blank edge to trim and both files must hold
    // 10 * 8 = 80 bytes.
    MemoryInput input(P6Pixels(kWidth, 0, 10, [](int, int dot) { return dot == 0; }));
    Page(input.Get(), PageParams(kWidth, 10));
    ASSERT_TRUE(TrimPage(*job_, 1).Ok());
    FILE* trim = std::fopen(trimPath.c_str(), "rb");
    ASSERT_NE(trim, nullptr);
    ASSERT_TRUE(RotatePage(*job_, trim, 1, PageForm::kColour).Ok());
    std::fclose(trim);

    EXPECT_EQ(ReadFile(victim), "keep");
    for (const auto& path : {trimPath, rotationPath}) {
        struct stat info {};
        // lstat looks at the name itself, so a link still in place would be seen as a link and not
        // as the regular file behind it.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
        // The mask covers the set-id and sticky bits along with the permissions, so none of them
        // may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(info.st_size, 10 * kWidth) << path;
    }
}

// Every start alignment and every length up to a few words, with the first
// differing byte at every position, exercises both the word compare and the
// byte-wise tail.
TEST(CountLeadingBytes, FindsTheFirstDifferingByteAtAnyAlignmentAndLength)
{
    for (uint8_t value : {uint8_t{0}, uint8_t{0xA5}}) {
        // Shifts the start within a word, so the count begins at each of four neighbouring
        // addresses.
        for (int start = 0; start < 4; ++start) {
            for (int count = 0; count <= 41; ++count) {
                // The buffer extends past the counted range, which leaves room for the differing
                // byte placed right behind it.
                std::vector<uint8_t> buffer(static_cast<size_t>(start + count + 4), value);
                const uint8_t* bytes = buffer.data() + start;
                // A differing byte just past the end must not be looked at.
                buffer[static_cast<size_t>(start + count)] = static_cast<uint8_t>(value ^ 0x01);
                EXPECT_EQ(CountLeadingBytes(bytes, count, value), count)
                    << "value " << int(value) << " start " << start << " count " << count;
                for (int differs = 0; differs < count; ++differs) {
                    // Flipping the lowest or the highest bit checks that a difference at either
                    // end of a byte is noticed.
                    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
                        buffer[static_cast<size_t>(start + differs)] = static_cast<uint8_t>(value ^ flip);
                        ASSERT_EQ(CountLeadingBytes(bytes, count, value), differs)
                            << "value " << int(value) << " start " << start << " count " << count
                            << " differs at " << differs;
                        // Restored before the next position is tried, since a difference left
                        // further ahead would end the count too early.
                        buffer[static_cast<size_t>(start + differs)] = value;
                    }
                }
            }
        }
    }
}

TEST(CountLeadingBytes, CountsNothingForNoBytes)
{
    const uint8_t bytes[] = {0, 0, 0, 0};
    EXPECT_EQ(CountLeadingBytes(bytes, 0, 0), 0);
    // A negative count is treated like an empty range, although the bytes themselves would match.
    EXPECT_EQ(CountLeadingBytes(bytes, -1, 0), 0);
}

}  // namespace
