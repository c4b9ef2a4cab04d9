// The print filter's child process as the front ends feed it: page bytes
// gathered into large writes must reach the child whole and in order, a
// child that stops reading must be noticed, and a stopped job sends nothing
// that was still gathered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "jobdriver/printerchild.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

// A stream of count bytes that shows any lost, doubled or moved byte.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

class PrinterChild : public ::testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    // Starts program with its output going to the file out.
    int Start(PrinterProcess& child, const std::string& program, const std::vector<std::string>& args = {})
    {
        output_ = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return child.Start(program, args, root / "messages", output_);
    }

    void TearDown() override
    {
        if (output_ >= 0)
            close(output_);
    }

    TempRoot root;
    const std::string out = root / "out";
    int output_ = -1;
};

TEST_F(PrinterChild, EveryByteReachesTheChildInOrderWhateverTheSizeOfTheWrites)
{
    struct Case {
        const char* name;
        size_t total;
        size_t piece;  // bytes per Write
    } cases[] = {
        {"single bytes", 5000, 1},
        {"page rows of 1200 RGB pixels", 3600 * 300, 3600},
        {"rows not dividing the batch", 1000 * 1000, 7777},
        {"one write larger than a batch", 700 * 1000, 700 * 1000},
        {"nothing at all", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterProcess child;
        ASSERT_EQ(Start(child, "/bin/cat"), 0);
        const std::vector<uint8_t> bytes = Pattern(c.total);
        for (size_t at = 0; at < bytes.size(); at += c.piece) {
            const size_t size = std::min(c.piece, bytes.size() - at);
            ASSERT_TRUE(child.Write({bytes.data() + at, size}));
        }
        EXPECT_EQ(child.Finish(), 0);
        EXPECT_EQ(ReadFile(out), std::string(bytes.begin(), bytes.end()));
        close(output_);
        output_ = -1;
    }
}

TEST_F(PrinterChild, FlushSendsWhatIsGatheredBeforeTheInputEnds)
{
    PrinterProcess child;
    // The child copies exactly the bytes of one short page header and ends.
    ASSERT_EQ(Start(child, "/usr/bin/head", {"-c", "15"}), 0);
    const std::string header = "P6\n1164 1728\n255\n";
    ASSERT_TRUE(child.Write({reinterpret_cast<const uint8_t*>(header.data()), header.size()}));
    ASSERT_TRUE(child.Flush());
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(out).size() == 15; }, 10000)) << "the bytes stayed gathered";
    EXPECT_EQ(child.Finish(), 0);
}

TEST_F(PrinterChild, AChildThatStopsReadingFailsTheWritesAtTheLatestOnFlush)
{
    PrinterProcess child;
    ASSERT_EQ(Start(child, "/bin/true"), 0);
    const std::vector<uint8_t> row = Pattern(3600);
    bool refused = false;
    // Far more than the pipe holds: the writes find the child gone.
    for (int i = 0; i < 2000 && !refused; ++i)
        refused = !child.Write(row);
    if (!refused)
        refused = !child.Flush();
    EXPECT_TRUE(refused);
    EXPECT_EQ(child.Finish(), 0);
}

TEST_F(PrinterChild, AStoppedJobSendsNothingThatWasStillGathered)
{
    PrinterProcess child;
    ASSERT_EQ(Start(child, "/bin/cat"), 0);
    const std::vector<uint8_t> bytes = Pattern(1000);
    ASSERT_TRUE(child.Write(bytes));
    EXPECT_EQ(child.Stop(), 128 + SIGKILL);
    EXPECT_EQ(ReadFile(out), "");
}

// The child is started with every signal blocked so that nothing of the
// parent runs in it before the program does; the program must still get
// the parent's own mask (a blocked termination signal would make a job
// impossible to cancel), and the parent must keep it too.
TEST_F(PrinterChild, TheProgramAndTheParentKeepTheParentsSignalMask)
{
    sigset_t usr1;
    sigset_t before;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
    PrinterProcess child;
    const int started = Start(child, "/bin/grep", {"^SigBlk", "/proc/self/status"});
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, &before, &after);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(child.Finish(), 0);
    unsigned long long expected = 0;  // as the kernel shows a mask: bit n-1 for signal n
    for (int sig = 1; sig <= 64; ++sig) {
        if (sigismember(&after, sig) == 1)
            expected |= 1ULL << (sig - 1);
    }
    char line[40];
    std::snprintf(line, sizeof line, "SigBlk:\t%016llx\n", expected);
    EXPECT_EQ(ReadFile(out), line);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
}

// A print filter that cannot be run is the front end's failure to start it,
// with the system's reason, not a child that ends at once.
TEST_F(PrinterChild, AProgramThatCannotBeRunIsAFailedStart)
{
    WriteFile(root / "not-executable", "#!/bin/sh\nexit 0\n");
    chmod((root / "not-executable").c_str(), 0644);
    struct Case {
        const char* name;
        std::string program;
        int error;
    };
    const Case cases[] = {
        {"missing", root / "no-such-filter", ENOENT},
        {"not executable", root / "not-executable", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root / "messages");
        PrinterProcess child;
        errno = 0;
        EXPECT_EQ(Start(child, c.program), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(child.Finish(), -1) << "no child to wait for";
        close(output_);
        output_ = -1;
    }
}

// A server may run with its standard descriptors closed: the pipe, the
// messages file and the output then take the numbers 0 to 3 themselves,
// and the child must still get each on its own place.
TEST_F(PrinterChild, TheChildGetsItsDescriptorsWhenTheParentsStandardOnesAreClosed)
{
    const std::vector<uint8_t> bytes = Pattern(5000);
    const pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);  // 0
        PrinterProcess child;
        if (output != 0 || child.Start("/bin/cat", {}, root / "messages", output) != 0)
            _exit(2);
        const bool sent = child.Write(bytes);
        _exit(sent && child.Finish() == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(out), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ReadFile(root / "messages"), "");
}

}  // namespace
