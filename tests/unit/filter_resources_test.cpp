// Tests of the filter's send buffer (when it flushes into the spool file and
// what a failed flush costs) and process resources: the termination
// handler's output and exit status (in a forked child), and the removal of
// the marker file.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/filterjob.h"
#include "filter/resources.h"
#include "printlang/records.h"
#include "printlang/sendbuffer.h"
#include "testkit/cli.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

// The send buffer of a job with a spool file that takes its bytes, or one
// that refuses every write.
class SendBufferTest : public testing::Test {
protected:
    void SetUp() override
    {
        spool_ = std::tmpfile();
        // A stream opened for reading refuses writes, which gives the tests a valid spool file
        // whose flush fails.
        refusing_ = std::fopen("/dev/null", "r");
        ASSERT_NE(spool_, nullptr);
        ASSERT_NE(refusing_, nullptr);
        ASSERT_TRUE(AllocSendBuffer(buffer_, 1).Ok());
    }
    void TearDown() override
    {
        FreeSendBuffer(buffer_);
        std::fclose(spool_);
        std::fclose(refusing_);
    }

    FILE* spool_ = nullptr;
    FILE* refusing_ = nullptr;
    SendBuffer buffer_{};
};

// One append: the fill level before it, its length, then the return (0 or 1), fill level, spooled
// byte count and message expected after it.
struct AppendCase {
    const char* what;
    int32_t used;
    int32_t length;
    bool spoolRefuses;
    int expectedReturn;
    int32_t expectedUsed;
    size_t expectedSpooled;
    const char* expectedMessage;
};

TEST_F(SendBufferTest, FlushesBeforeAnAppendThatWouldPassTheThreshold)
{
    // The old level plus the new length decides: 16300 + 100 = 16400 is above 16384, so the 16300
    // old bytes go out first and the new 100 start at offset 0. The threshold is not the capacity:
    // an empty buffer still takes 16448 bytes, 64 more than the threshold, and 16449 is refused.
    const AppendCase cases[] = {
        {"16300 + 100 passes 16384: flush first", 16300, 100, false, 0, 100, 16300, ""},
        {"16300 + 84 reaches 16384 exactly: no flush", 16300, 84, false, 0, 16384, 0, ""},
        {"a full buffer flushes for one more byte", 16384, 1, false, 0, 1, 16384, ""},
        {"the largest single append fits after a flush", 0, 16448, false, 0, 16448, 0, ""},
        {"an append larger than the buffer is refused", 0, 16449, false, 1, 0, 0, "ERROR: Sending data failed!\n"},
        {"a failed flush drops the buffered bytes and the new ones", 16300, 100, true, 1, 0, 0,
         "ERROR: Sending data failed!\n"},
    };
    for (const auto& c : cases) {
        // Truncating does not move the file position, so without the rewind the next flush would
        // write past the end and leave a gap that adds to the size.
        std::rewind(spool_);
        ASSERT_EQ(ftruncate(fileno(spool_), 0), 0);
        buffer_.nUsed = c.used;
        std::vector<uint8_t> bytes(static_cast<size_t>(c.length));
        // The pattern runs 1, 14, 27 and repeats after 256 bytes, so a copy shifted by a few bytes
        // would not compare equal.
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<uint8_t>(k * 13 + 1);
        FILE* spool = c.spoolRefuses ? refusing_ : spool_;
        // The append says nothing itself: its failure carries the message
        // the job says.
        testing::internal::CaptureStderr();
        const Status appended = SendBufferAppend(buffer_, spool, c.length, bytes.data());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        const int result = appended.Ok() ? 0 : 1;
        const std::string& message = appended.message;
        EXPECT_EQ(result, c.expectedReturn) << c.what;
        EXPECT_EQ(buffer_.nUsed, c.expectedUsed) << c.what;
        EXPECT_EQ(StreamContents(spool_).size(), c.expectedSpooled) << c.what;
        EXPECT_EQ(message, c.expectedMessage) << c.what;
        if (c.expectedReturn == 0) {
            // The new bytes end at the fill level: 16384 - 84 puts them at offset 16300, behind
            // the old ones.
            const uint8_t* appended = buffer_.pData + c.expectedUsed - c.length;
            EXPECT_EQ(std::vector<uint8_t>(appended, appended + c.length), bytes) << c.what;
        }
    }
}

TEST_F(SendBufferTest, AFlushWithoutASpoolFileOrThatCannotWriteKeepsTheBytesAndFails)
{
    buffer_.nUsed = 500;
    EXPECT_EQ(FlushBuffer(buffer_, nullptr).message, "ERROR: Sending data failed!\n");
    // A direct flush that fails keeps its 500 bytes for another try, unlike a failed flush inside
    // SendBufferAppend, which leaves the buffer empty.
    EXPECT_EQ(FlushBuffer(buffer_, refusing_).message, "ERROR: Sending data failed!\n");
    EXPECT_EQ(buffer_.nUsed, 500);
    EXPECT_TRUE(FlushBuffer(buffer_, spool_).Ok());
    EXPECT_EQ(buffer_.nUsed, 0);
    EXPECT_EQ(StreamContents(spool_).size(), 500u);
    EXPECT_TRUE(FlushBuffer(buffer_, nullptr).Ok()) << "an empty buffer has nothing to write";
}

TEST_F(SendBufferTest, LifecycleOfTheBuffer)
{
    EXPECT_EQ(buffer_.nModel, 1);
    EXPECT_NE(buffer_.pData, nullptr);
    EXPECT_EQ(buffer_.nUsed, 0);
    buffer_.nUsed = 500;
    ResetSendBuffer(buffer_);
    EXPECT_EQ(buffer_.nUsed, 0);
    FreeSendBuffer(buffer_);
    EXPECT_EQ(buffer_.nModel, 0);
    EXPECT_EQ(buffer_.pData, nullptr);
    EXPECT_EQ(buffer_.nUsed, 0);
}

// The status stays -1 if no pipe could be made, a value no exit status can have.
struct ChildResult {
    int status = -1;
    std::string out;
};

// Runs body in a child whose standard output is captured.
template <typename Body>
ChildResult RunInChild(Body body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    // Output still buffered here would be copied into the child by the fork and could turn up in
    // the captured text.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        body();
        // Status 99 marks a body that returned; _exit also keeps the child from running the
        // parent's exit handlers and flushing its streams.
        _exit(99);
    }
    // While the parent holds the write end open, the read loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    ChildResult result;
    char chunk[1024];
    ssize_t got;
    // Reading comes before waiting, since a child that fills the pipe blocks until someone drains
    // it.
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
        result.out.append(chunk, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal becomes 128 plus its number, so an unhandled SIGTERM would give 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(TerminationHandler, ACancelledSheetSendsExactly600ZeroBytesAndEndsWithStatus0)
{
    TempRoot root;
    ScopedEnv sysroot("VD_SYSROOT", root.Path().c_str());
    // Standard output is a pipe here, so the printed text waits in the stdio buffer. Exactly 600
    // zero bytes shows that the handler ends the process without flushing it; a handler that
    // returned would give status 99.
    const ChildResult result = RunInChild([] {
        FilterJob job("handler");
        std::printf("buffered text that must not reach the output");
        ArmTerminationHandler(job);
        raise(SIGTERM);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(600, '\0'));
}

TEST(TerminationHandler, OutsideASheetTheSignalIsIgnored)
{
    TempRoot root;
    ScopedEnv sysroot("VD_SYSROOT", root.Path().c_str());
    const ChildResult result = RunInChild([] {
        FilterJob job("handler");
        ArmTerminationHandler(job);
        // Ignoring must follow arming, as the later disposition counts. Status 7 then proves that
        // the code after raise was reached.
        IgnoreTermination();
        raise(SIGTERM);
        _exit(7);
    });
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.out, "");
}

TEST(ReleaseSharedMarker, DeletesTheMarkerAndToleratesItsAbsence)
{
    TempRoot root;
    ScopedEnv sysroot("VD_SYSROOT", root.Path().c_str());
    const std::string marker = root / "var/tmp/Stdshared2005102601";
    // The neighbour shares the marker's whole name as a prefix, so a removal by pattern would be
    // noticed.
    const std::string neighbour = root / "var/tmp/Stdshared2005102601.keep";
    WriteFile(marker, "x");
    WriteFile(neighbour, "y");
    ReleaseSharedMarker();
    EXPECT_FALSE(FileExists(marker));
    EXPECT_TRUE(FileExists(neighbour));
    ReleaseSharedMarker();
    EXPECT_FALSE(FileExists(marker));
}

}  // namespace
