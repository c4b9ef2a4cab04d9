// Tests of the filter's process resources: when the send buffer flushes and
// what a failed flush costs, the termination handler's output and exit
// status (in a forked child), and the removal of the marker file.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/records.h"
#include "filter/resources.h"
#include "tests/support/cli.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

// A stand-in for the printer's FlushBuffer that records what it was handed.
struct FlushRecorder {
    // The starting usedSeen of -1 tells a flush that was not called from one that was handed an
    // empty buffer. A test sets result to choose whether the flush succeeds.
    int calls = 0;
    int32_t usedSeen = -1;
    int result = 0;
};
FlushRecorder g_Flush;

// A successful flush empties the buffer. A failed one leaves nUsed alone, so a count of 0 after a
// failed append must come from SendBufferAppend itself.
int RecordingFlush(SendBuffer& buffer)
{
    ++g_Flush.calls;
    g_Flush.usedSeen = buffer.nUsed;
    if (g_Flush.result == 0)
        buffer.nUsed = 0;
    return g_Flush.result;
}

// Installs the recorder as the sole print operation and allocates a fresh buffer, so each test
// begins with no calls recorded and nUsed at 0.
class SendBufferTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Flush = {};
        g_PrintFunctions = {};
        g_PrintFunctions.FlushBuffer = RecordingFlush;
        ASSERT_EQ(AllocSendBuffer(1), 0);
    }
    void TearDown() override
    {
        FreeSendBuffer();
        g_PrintFunctions = {};
    }
};

// A flush comes first when used + length is greater than 16384. The 16448-byte case passes that
// even with an empty buffer, so it still costs one flush call, with 0 bytes handed over.
struct AppendCase {
    const char* what;
    int32_t used;
    int32_t length;
    int flushResult;
    int expectedCalls;
    int expectedReturn;
    int32_t expectedUsed;
    const char* expectedMessage;
};

TEST_F(SendBufferTest, FlushesBeforeAnAppendThatWouldPassTheThreshold)
{
    const AppendCase cases[] = {
        {"16300 + 100 passes 16384: flush first", 16300, 100, 0, 1, 0, 100, ""},
        {"16300 + 84 reaches 16384 exactly: no flush", 16300, 84, 0, 0, 0, 16384, ""},
        {"a full buffer flushes for one more byte", 16384, 1, 0, 1, 0, 1, ""},
        {"the largest single append fits after a flush", 0, 16448, 0, 1, 0, 16448, ""},
        {"a failed flush drops the buffered bytes and the new ones", 16300, 100, 1, 1, 1, 0,
         "ERROR: Sending data failed!\n"},
    };
    for (const auto& c : cases) {
        g_Flush = {};
        // This must follow the reset of g_Flush, which would otherwise set the result back to
        // success.
        g_Flush.result = c.flushResult;
        g_SendBuffer.nUsed = c.used;
        std::vector<uint8_t> bytes(static_cast<size_t>(c.length));
        // The pattern repeats after 256 bytes and neighbouring bytes differ, so data copied to a
        // shifted place is noticed.
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<uint8_t>(k * 13 + 1);
        testing::internal::CaptureStderr();
        const int result = SendBufferAppend(c.length, bytes.data());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expectedReturn) << c.what;
        EXPECT_EQ(g_Flush.calls, c.expectedCalls) << c.what;
        if (c.expectedCalls > 0) {
            EXPECT_EQ(g_Flush.usedSeen, c.used) << c.what;
        }
        EXPECT_EQ(g_SendBuffer.nUsed, c.expectedUsed) << c.what;
        EXPECT_EQ(message, c.expectedMessage) << c.what;
        if (c.expectedReturn == 0) {
            // The new bytes end at nUsed. For 16300 + 84 they start at 16384 - 84 = 16300, and
            // after a flush they start at 0.
            const uint8_t* appended = g_SendBuffer.pData + c.expectedUsed - c.length;
            EXPECT_EQ(std::vector<uint8_t>(appended, appended + c.length), bytes) << c.what;
        }
    }
}

// With no flush installed the 16384 threshold has no effect and the buffer's capacity is the
// limit: 16400 bytes fit, 16500 do not. A refused append keeps the bytes already held, whereas a
// failed flush drops them.
TEST_F(SendBufferTest, WithoutAFlushOperationTheBufferNeverOverruns)
{
    g_PrintFunctions.FlushBuffer = nullptr;
    g_SendBuffer.nUsed = 16300;
    const std::vector<uint8_t> bytes(100, 0xAB);
    EXPECT_EQ(SendBufferAppend(100, bytes.data()), 0) << "16400 bytes still fit the buffer";
    EXPECT_EQ(g_SendBuffer.nUsed, 16400);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendBufferAppend(100, bytes.data()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Sending data failed!\n");
    EXPECT_EQ(g_SendBuffer.nUsed, 16400) << "bytes that do not fit are refused";
}

TEST_F(SendBufferTest, LifecycleOfTheBuffer)
{
    EXPECT_EQ(g_SendBuffer.nModel, 1);
    EXPECT_NE(g_SendBuffer.pData, nullptr);
    EXPECT_EQ(g_SendBuffer.nUsed, 0);

    g_SendBuffer.nUsed = 500;
    g_Flush.result = 1;
    FlushSendBuffer();
    EXPECT_EQ(g_Flush.calls, 1);
    EXPECT_EQ(g_Flush.usedSeen, 500);
    g_PrintFunctions.FlushBuffer = nullptr;
    FlushSendBuffer();  // nothing installed: nothing to call
    EXPECT_EQ(g_Flush.calls, 1);

    ResetSendBuffer();
    EXPECT_EQ(g_SendBuffer.nUsed, 0);
    // TearDown frees the buffer once more after this, so the test also relies on a second free
    // being harmless.
    FreeSendBuffer();
    EXPECT_EQ(g_SendBuffer.nModel, 0);
    EXPECT_EQ(g_SendBuffer.pData, nullptr);
    EXPECT_EQ(g_SendBuffer.nUsed, 0);
}

// A status of -1 means that the pipe could not be made and no child ran.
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
    // Output still buffered here would be copied into the child by fork and could appear in its
    // captured output.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        body();
        // Reached when body returns. The status 99 marks that case, and _exit skips the exit
        // handlers and the stdio flush inherited from the test program.
        _exit(99);
    }
    // The parent must give up its write end, or read would not see the end of the data after the
    // child has gone.
    close(pipeFds[1]);
    ChildResult result;
    char chunk[1024];
    ssize_t got;
    // Reading to the end comes before waitpid, since a child that fills the pipe would block and
    // not exit.
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
        result.out.append(chunk, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal is reported above 128, so an unhandled SIGTERM gives 143 and cannot pass
    // for the 0 or 7 the tests expect.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(TerminationHandler, ACancelledSheetSendsExactly600ZeroBytesAndEndsWithStatus0)
{
    const ChildResult result = RunInChild([] {
        AllocSendBuffer(1);
        // The text has no newline and stays in the stdio buffer. It would reach the pipe if the
        // handler ended the process through exit, which flushes stdio.
        std::printf("buffered text that must not reach the output");
        ArmTerminationHandler();
        raise(SIGTERM);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(600, '\0'));
}

TEST(TerminationHandler, OutsideASheetTheSignalIsIgnored)
{
    const ChildResult result = RunInChild([] {
        ArmTerminationHandler();
        IgnoreTermination();
        raise(SIGTERM);
        // This runs only if raise returns. Status 7 therefore shows that the signal was ignored,
        // since the armed handler would have ended the child with 0.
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
    // The neighbour's name begins with the marker's full name, so removal by prefix would delete
    // it too.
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
