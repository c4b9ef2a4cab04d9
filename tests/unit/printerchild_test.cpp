// The print filter's child process as the front ends feed it: page bytes
// gathered into large writes must reach the child whole and in order, a
// child that stops reading must be noticed, and a stopped job sends nothing
// that was still gathered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "jobdriver/printerchild.h"
#include "tests/support/cli.h"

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

}  // namespace
