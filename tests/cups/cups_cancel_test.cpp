// rastertovandrelcups with the real print filter, its output going to a
// pipe the test reads as a backend would: what the job leaves in var/tmp
// when its reader goes away while the print filter sends the job (after its
// last sheet, when the print filter no longer answers the termination
// signal), with and without a cancel; what the CUPS filter says when its
// print filter dies; and that a job given up at a bad page sends nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/safefile.h"
#include "testkit/cli.h"
#include "tests/cups/rasterfixture.h"

using namespace vdtest;

namespace {

const char* const kCupsFilterBin = VD_CUPS_FILTER_BIN;
const std::string kModelDir = "opt/vandrel/Quilby/kx7620em/";

// Uncompressed, so that one label's stream is several times a pipe's
// buffer and the print filter waits on its reader in the middle of it.
const char* const kModelRc =
    "[kx7620em]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\nVladst=OFF\nBrightness=0\n"
    "Contrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=OFF\nQuality=SPEED\n"
    "Resolution=300\nFeed=0\nMediaSize=102x152\nCollate=OFF\n";

RasterPageSpec Label()
{
    RasterPageSpec page = Sheet102x152(1164, 1728);
    page.barX0 = 100;
    page.barY0 = 300;
    page.barX1 = 900;
    page.barY1 = 1500;
    return page;
}

// The CUPS filter running with its standard output on a pipe: the test is
// its backend.
class PipedFilter {
public:
    // input, when 0 or more, becomes the filter's standard input.
    PipedFilter(const TempRoot& root, const std::vector<std::string>& args, int input = -1)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        const std::string err = root / "filter.err";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("VD_SYSROOT", root.Path().c_str(), 1);
            setenv("VD_END_WAIT_MS", "0", 1);
            setenv("PPD", (root / "q.ppd").c_str(), 1);
            setenv("TMPDIR", (root / "tmp").c_str(), 1);
            setenv("PRINTER", "q", 1);
            signal(SIGPIPE, SIG_DFL);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errFd < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
                _exit(127);
            if (input >= 0 && dup2(input, STDIN_FILENO) < 0)
                _exit(127);
            std::vector<char*> argv{const_cast<char*>(kCupsFilterBin)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(kCupsFilterBin, argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        errPath_ = err;
    }
    ~PipedFilter()
    {
        CloseReader();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PipedFilter(const PipedFilter&) = delete;
    PipedFilter& operator=(const PipedFilter&) = delete;

    pid_t Pid() const { return pid_; }

    // Reads what the job sends until at least count bytes have come.
    std::string ReadAtLeast(size_t count)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < count) {
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    // The backend goes away: the job's writes fail from now on.
    void CloseReader()
    {
        if (out_ >= 0)
            close(out_);
        out_ = -1;
    }

    // Waits for the end; the exit status (128 + signal when killed) and
    // the messages.
    RunResult Wait()
    {
        RunResult result;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        result.err = ReadFile(errPath_);
        return result;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string errPath_;
};

// The model with the real print filter below root, and one label's raster.
void InstallJob(const TempRoot& root)
{
    WriteFile(root / (kModelDir + "inf/vdkx7620emrc"), kModelRc);
    WriteFile(root / (kModelDir + "inf/paperinfkx7620emqb1"), "102x152/102mm x 152mm:\t1164\t1728\n");
    MakeDirs(root / (kModelDir + "lpd"));
    ASSERT_EQ(symlink(VD_FILTER_BIN, (root / (kModelDir + "lpd/rastertovandrelqb1")).c_str()), 0);
    WriteFile(root / "q.ppd", ReadFile(std::string(VD_PPD_DIR) + "/kx7620em.ppd"));
    WriteRasterFile(root / "job.ras", {Label()});
    MakeDirs(root / "tmp");
    MakeDirs(root / "var/tmp");
}

// The first bytes reach the backend only once the print filter sends its
// work files; then the backend stops reading, so the print filter waits in
// the middle of the job (the label's stream is several pipe buffers long),
// and goes away.
TEST(CupsFilterReader, ACancelledJobLeavesNoWorkFileWhenItsReaderGoesAwayWhileSending)
{
    struct Case {
        const char* name;
        bool cancelled;      // the scheduler's termination signal before the backend goes
        bool workFilesStay;  // the job's unsent files stay behind
    };
    // The job's work files hold the user's labels and nothing could send
    // them later: they go with the job however it ended.
    const Case cases[] = {
        {"cancelled while sending: nothing of the job may stay", true, false},
        {"backend failed, no cancel: nothing of the job may stay either", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        InstallJob(root);
        PipedFilter filter(root, {"7", "someone", "title", "1", "", root / "job.ras"});
        ASSERT_GT(filter.Pid(), 0);
        ASSERT_FALSE(filter.ReadAtLeast(1).empty()) << "the job started sending";
        if (c.cancelled)
            kill(filter.Pid(), SIGTERM);
        filter.CloseReader();

        RunResult run = filter.Wait();

        EXPECT_NE(run.status, 0) << run.err;
        EXPECT_EQ(!ListDirectory(root / "var/tmp").empty(), c.workFilesStay) << run.err;
        EXPECT_TRUE(ListDirectory(root / "tmp").empty()) << "the CUPS filter's work directory is removed";
        if (c.cancelled) {
            EXPECT_NE(run.err.find("ERROR: The job was stopped.\n"), std::string::npos) << run.err;
        }
    }
}

// A job whose later page cannot be printed is given up by the CUPS filter
// while the print filter holds the sheets made so far. The job fails and
// the printer gets nothing of it: not the zeros the print filter sends when
// a sheet is cancelled, and not its sheets, which it would send if the
// stop fell between two sheets, where it ignores the termination signal.
TEST(CupsFilterReader, AJobGivenUpAtABadPageSendsNothing)
{
    RasterPageSpec highRes = Label();
    highRes.dpi = 600;
    struct Case {
        const char* name;
        std::vector<RasterPageSpec> pages;
        uintmax_t cutBytes;  // taken off the end of the raster file
        const char* message;
        bool lastPageLate;  // fed through a pipe, the last page after a pause
    };
    const Case cases[] = {
        {"second page at a resolution the printer lacks", {Label(), highRes}, 0,
         "ERROR: Page 2 is rendered at 600x600 dpi", false},
        {"second page's data ends early", {Label(), Label()}, 100000,
         "ERROR: The raster data of page 2 ended early.\n", false},
        {"third page's data ends early", {Label(), Label(), Label()}, 100000,
         "ERROR: The raster data of page 3 ended early.\n", false},
        // The bad page comes once the first sheet is surely made and the
        // print filter waits for the next page.
        {"second page late and at a resolution the printer lacks", {Label(), highRes}, 0,
         "ERROR: Page 2 is rendered at 600x600 dpi", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        InstallJob(root);
        const std::string raster = root / "job.ras";
        WriteRasterFile(raster, c.pages);
        if (c.cutBytes > 0)
            std::filesystem::resize_file(raster, std::filesystem::file_size(raster) - c.cutBytes);
        std::string sent;
        RunResult run;
        if (!c.lastPageLate) {
            PipedFilter filter(root, {"8", "someone", "title", "1", "", raster});
            ASSERT_GT(filter.Pid(), 0);
            sent = filter.ReadAtLeast(SIZE_MAX);
            run = filter.Wait();
        } else {
            // The stream up to the last page is as long as the raster of
            // the pages before it alone.
            const std::vector<RasterPageSpec> before(c.pages.begin(), c.pages.end() - 1);
            WriteRasterFile(root / "before.ras", before);
            const std::string whole = ReadFile(raster);
            const size_t firstPart = ReadFile(root / "before.ras").size();
            int fds[2];
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            PipedFilter filter(root, {"8", "someone", "title", "1", ""}, fds[0]);
            close(fds[0]);
            ASSERT_GT(filter.Pid(), 0);
            // The filter stops reading at the bad page: the rest may find
            // the pipe closed.
            signal(SIGPIPE, SIG_IGN);
            EXPECT_EQ(WriteAll(fds[1], whole.data(), firstPart), 0);
            usleep(500 * 1000);
            (void)WriteAll(fds[1], whole.data() + firstPart, whole.size() - firstPart);
            close(fds[1]);
            sent = filter.ReadAtLeast(SIZE_MAX);
            run = filter.Wait();
        }

        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(sent.size(), 0u) << "the printer got part of a failed job";
        EXPECT_TRUE(ListDirectory(root / "var/tmp").empty()) << "the given-up job's work files stay";
        EXPECT_TRUE(ListDirectory(root / "tmp").empty());
    }
}

}  // namespace
