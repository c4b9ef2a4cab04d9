// Tests of the debug log writer: messages are appended exactly as formatted,
// and a log that cannot be opened ends the process with its path named.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/debuglog.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

TEST(DebugLogDeathTest, ALogThatCannotBeOpenedEndsTheProcessWithStatusOne)
{
    // Each death test starts a fresh process, so the log is not yet open there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A root that does not exist: the log cannot be created below it. (The
    // test body runs again in the child, so the path must not vary.)
    const std::string missingRoot = "/nonexistent-vdtest-root";
    setenv("VD_SYSROOT", missingRoot.c_str(), 1);
    // The expected line, with the characters the matcher treats specially escaped.
    std::string expected;
    for (char c : "!!! log file open error.!!! [" + missingRoot + "/tmp/vdinkjet_lprng_debuglog.txt]") {
        if (std::string("\\.[]()*+?{}|^$").find(c) != std::string::npos)
            expected += '\\';
        expected += c;
    }
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output; show it where the check looks
            DebugLog("message %d\n", 1);
        },
        testing::ExitedWithCode(1), "\n" + expected + "\n");
    unsetenv("VD_SYSROOT");
}

TEST(DebugLog, AppendsMessagesAfterTheExistingContents)
{
    TempRoot root;
    const std::string log = root / "tmp/vdinkjet_lprng_debuglog.txt";
    WriteFile(log, "earlier run\n");
    setenv("VD_SYSROOT", root.Path().c_str(), 1);
    EXPECT_EQ(DebugLog("LoadFuncFile: file(%s)\n", "/x/vdkx6020func"), 36);
    EXPECT_EQ(DebugLog("%s", "no line feed added"), 18);
    unsetenv("VD_SYSROOT");
    EXPECT_EQ(ReadFile(log), "earlier run\nLoadFuncFile: file(/x/vdkx6020func)\nno line feed added");
}

TEST(TraceHooks, DoNothingAndAnswerZero)
{
    TempRoot root;
    setenv("VD_SYSROOT", root.Path().c_str(), 1);
    MakeDirs(root / "tmp");
    EXPECT_EQ(DebugTrace("Section OK :%s\n", "[SelectionItem]"), 0);
    TraceEnter("vdprintconf.cpp", "main");
    unsetenv("VD_SYSROOT");
    EXPECT_EQ(ListDirectory(root / "tmp"), std::vector<std::string>{});
}

}  // namespace
