// A job of the filter library whose writes fail at one point after another:
// a sheet's spool file that stops taking bytes in its header, inside its
// raster, in the flush at its end, at its end byte, or whose close fails
// (a stream made with fopencookie in place of the spool file), and an output
// that takes nothing or stops taking bytes once the first sheet went out.
// Every such job fails: its status is not Ok, with the filter program's
// exit status 0 and the first failure as its message; its messages are the
// filter program's, byte for byte; and nothing of it, or only the sheets
// sent before, reaches the output.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "common/messages.h"
#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/settings.h"
#include "testkit/cli.h"
#include "tests/support/filter_job_root.h"
#include "tests/support/p6.h"
#include "tests/support/scoped_env.h"

using namespace vdtest;

namespace {

// 300 raster lines of 163 bytes make three flushes of the send buffer: two
// inside the sheet, the last at its end.
constexpr int kPageWidth = 64;
constexpr int kPageLines = 300;
constexpr size_t kSheetHeaderBytes = 32;
constexpr size_t kInitBytes = 488;

const std::string kSendCommand = "ERROR: Send command failed.\n";
const std::string kSheetStart = "ERROR: Initializing printer for new job failed.\n";
const std::string kSpoolWrite = "ERROR: Sending data failed!\n";
const std::string kSendData = "ERROR: Send data failed.\n";

// The first line of what the job said, as its status gives it.
std::string FirstLineOf(const std::string& said)
{
    std::string line = said.substr(0, said.find('\n'));
    for (const std::string prefix : {"ERROR: ", "Error: "}) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    }
    return line;
}

// A spool file that takes budget bytes and refuses the rest, or whose close
// fails; it writes through to the real spool file.
struct FailingStream {
    FILE* inner = nullptr;
    size_t budget = std::numeric_limits<size_t>::max();
    bool failClose = false;
    size_t taken = 0;
};

ssize_t FailingWrite(void* cookie, const char* data, size_t size)
{
    auto* stream = static_cast<FailingStream*>(cookie);
    if (size > stream->budget - stream->taken || std::fwrite(data, 1, size, stream->inner) != size) {
        errno = ENOSPC;
        return 0;
    }
    stream->taken += size;
    return static_cast<ssize_t>(size);
}

int FailingClose(void* cookie)
{
    std::unique_ptr<FailingStream> stream(static_cast<FailingStream*>(cookie));
    const bool closed = std::fclose(stream->inner) == 0;
    return closed && !stream->failClose ? 0 : -1;
}

// Where the job's spool file fails: the spool file number, the bytes it
// takes (counted from the sheet's end when negative) and whether its close
// fails.
struct SpoolFault {
    int spool = -1;  // -1: none
    long long budget = -1;
    bool failClose = false;
};

SpoolFault g_Fault;
size_t g_SheetBytes = 0;  // the bytes of one sheet, from a clean job

// The printer's own sheet start, with the spool file of the faulted sheet
// put behind a failing stream first: the sheet header is its first write.
Status StartJobWithFault(FilterJob& job)
{
    if (g_Fault.spool == job.output.SpoolFileCount && job.output.SpoolFile != nullptr) {
        auto* stream = new FailingStream;
        stream->inner = job.output.SpoolFile;
        stream->failClose = g_Fault.failClose;
        if (g_Fault.budget >= 0)
            stream->budget = static_cast<size_t>(g_Fault.budget);
        else if (!g_Fault.failClose)
            stream->budget = g_SheetBytes - static_cast<size_t>(-g_Fault.budget);
        const cookie_io_functions_t io{nullptr, FailingWrite, nullptr, FailingClose};
        FILE* failing = fopencookie(stream, "w", io);
        EXPECT_NE(failing, nullptr);
        // Every write reaches the stream at once, so that it fails where
        // the filter writes.
        std::setvbuf(failing, nullptr, _IONBF, 0);
        job.output.SpoolFile = failing;
        g_Fault.spool = -1;
    }
    return PrinterOperations().StartJob(job);
}

class JobFailures : public FilterJobRoot {
protected:
    JobFailures() : FilterJobRoot(kPageWidth, kPageLines) {}

    void SetUp() override
    {
        FilterJobRoot::SetUp();
        WriteSettings({});
        g_Fault = SpoolFault{};
    }

    std::string Pages(int count) const
    {
        std::string pages;
        for (int page = 0; page < count; ++page)
            pages += P6Page(kPageWidth, kPageLines, [page](int line, int dot) { return (line + dot + page) % 5 < 2; });
        return pages;
    }

    // A job of the library on pages, with the printer's operations and the
    // spool fault; its output into the file out.
    std::unique_ptr<FilterJob> MakeJob(const std::string& pages, FILE* out)
    {
        auto job = std::make_unique<FilterJob>("failures");
        input_ = pages;
        job->args.pInput = fmemopen(input_.data(), input_.size(), "rb");
        job->args.pszPaperInfPath = paperInf_.c_str();
        job->args.pszRcPath = rc_.c_str();
        EXPECT_EQ(LoadJobSettings(job->params, job->args), 0);
        job->args.pJobParams = &job->params;
        job->args.pOutput = out;
        job->messages.stream = messages_;
        job->operations.StartJob = StartJobWithFault;
        job->endWaitMs = 0;
        return job;
    }

    // What the job said.
    std::string Messages()
    {
        std::fflush(messages_);
        std::rewind(messages_);
        std::string said;
        for (int c; (c = std::fgetc(messages_)) != EOF;)
            said.push_back(static_cast<char>(c));
        return said;
    }

    // Ends a job: its input, and its output when the job left it open.
    static void Close(FilterJob& job)
    {
        std::fclose(job.args.pInput);
        if (job.args.pOutput != nullptr)
            std::fclose(job.args.pOutput);
        job.args.pOutput = nullptr;
    }

    // The stream of a job of two pages that nothing failed; it gives the
    // size of one sheet.
    std::string CleanJob()
    {
        FILE* out = std::fopen(outPath_.c_str(), "wb");
        auto job = MakeJob(Pages(2), out);
        const Status status = ::RunJob(*job);
        EXPECT_TRUE(status.Ok()) << status.message;
        EXPECT_EQ(Messages(), "");
        Close(*job);
        const std::string clean = ReadFile(outPath_);
        EXPECT_GT(clean.size(), kInitBytes);
        g_SheetBytes = (clean.size() - kInitBytes) / 2;
        return clean;
    }

    ScopedEnv noWait_{"VD_END_WAIT_MS", "0"};
    ScopedEnv sysroot_{"VD_SYSROOT", root_.Path().c_str()};
    ScopedEnv tmpdir_{"TMPDIR", nullptr};
    std::string paperInf_ = root_ / "paperinf";
    std::string rc_ = root_ / "rc";
    std::string outPath_ = root_ / "out";
    std::string input_;
    FILE* messages_ = std::tmpfile();

    ~JobFailures() override { std::fclose(messages_); }
};

struct SpoolCase {
    const char* what;
    SpoolFault fault;
    std::string messages;  // as the filter program says them
};

TEST_F(JobFailures, ASpoolFileThatFailsAnywhereFailsTheJobAndSendsNothing)
{
    CleanJob();
    ASSERT_EQ(g_SheetBytes, kSheetHeaderBytes + 300 * 163 + 1) << "two sheets of 300 raster lines";

    const SpoolCase cases[] = {
        // The sheet header fails, and the spool file that lost it says so too.
        {"the first sheet's header", {0, 0, false}, kSendCommand + kSheetStart + kSpoolWrite},
        // The send buffer's flush in the middle of the raster: the block
        // ends there; the spool file is broken.
        {"the first sheet's raster", {0, kSheetHeaderBytes + 100, false}, kSpoolWrite + kSpoolWrite},
        // The flush at the sheet's end, the end byte, the close: one failure.
        {"the first sheet's last flush", {0, -2, false}, kSpoolWrite},
        {"the first sheet's end byte", {0, -1, false}, kSpoolWrite},
        {"the first sheet's close", {0, -1, true}, kSpoolWrite},
        {"the last sheet's header", {1, 0, false}, kSendCommand + kSheetStart + kSpoolWrite},
        {"the last sheet's raster", {1, kSheetHeaderBytes + 16400, false}, kSpoolWrite + kSpoolWrite},
        {"the last sheet's last flush", {1, -2, false}, kSpoolWrite},
        {"the last sheet's end byte", {1, -1, false}, kSpoolWrite},
        {"the last sheet's close", {1, -1, true}, kSpoolWrite},
    };
    for (const SpoolCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ftruncate(fileno(messages_), 0), 0);
        std::rewind(messages_);
        g_Fault = c.fault;
        FILE* out = std::fopen(outPath_.c_str(), "wb");
        auto job = MakeJob(Pages(2), out);

        const Status status = ::RunJob(*job);

        EXPECT_EQ(g_Fault.spool, -1) << "the fault was put in place";
        EXPECT_FALSE(status.Ok()) << "a job whose spool file failed ended as a success";
        EXPECT_EQ(status.code, 0) << "the filter program's exit status of a stopped job";
        EXPECT_EQ(status.message, FirstLineOf(c.messages));
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(job->messages.failure.message, status.message);
        Close(*job);
        EXPECT_EQ(ReadFile(outPath_), "") << "a job cut short reached the output";
    }
}

TEST_F(JobFailures, AnOutputThatTakesNothingFailsTheJob)
{
    FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    auto job = MakeJob(Pages(2), out);

    const Status status = ::RunJob(*job);

    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.message, "Send data failed.");
    EXPECT_EQ(Messages(), kSendData);
    Close(*job);
}

// A streamed job sends each sheet once the next starts: when the output
// stops taking bytes after the first sheet went out, the job stops there and
// fails; the output holds the first sheet, nothing after it.
TEST_F(JobFailures, AStreamedJobWhoseOutputFailsAfterItsFirstSheetFailsThere)
{
    const std::string clean = CleanJob();
    FILE* out = std::fopen(outPath_.c_str(), "wb");
    auto job = MakeJob(Pages(3), out);
    job->streamSheets = true;

    ASSERT_TRUE(BeginJob(*job).Ok());
    ASSERT_EQ(PrintNextPage(*job), 1);
    ASSERT_EQ(PrintNextPage(*job), 1);
    const std::string sent = ReadFile(outPath_);
    ASSERT_EQ(sent.size(), kInitBytes + g_SheetBytes) << "the init file and the first sheet are out";
    // From here the output takes nothing.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(dup2(full, fileno(out)), 0);
    close(full);

    EXPECT_EQ(PrintNextPage(*job), -1) << "the second sheet could not go out";
    const Status status = EndJob(*job);

    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.message, "Send data failed.");
    EXPECT_EQ(Messages(), kSendData);
    Close(*job);
    EXPECT_TRUE(ReadFile(outPath_) == clean.substr(0, sent.size())) << "the first sheet, then nothing";
}

}  // namespace
