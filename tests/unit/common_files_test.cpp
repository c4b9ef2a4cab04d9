// Tests of the shared file helpers: path resolution below VD_SYSROOT, the
// common error messages, and the rewrite through a temporary.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "common/messages.h"
#include "common/paths.h"
#include "common/safefile.h"
#include "testkit/cli.h"
#include "tests/support/scoped_env.h"

using namespace vdtest;

namespace {

// Checks path resolution, error texts and file replacement by exact comparison of strings, file
// contents and modes. The two table-driven tests run one loop over rows of input and expected
// output, naming the failing row in the message. The file tests each work in their own TempRoot,
// and the rewrite tests follow the order Begin, Write, Commit, looking at both the target and its
// ".$$$" sibling. Several of them plant a symbolic link or force a failure first, then check that
// the old contents survived.
struct PathCase {
    const char* root;
    const char* path;
    const char* expected;
};

TEST(ResolvePath, TakesAbsolutePathsBelowTheRootOnlyWhenSet)
{
    // An empty root counts as unset, a root ending in a slash must not yield a double slash, and a
    // relative path ignores the root.
    const PathCase cases[] = {
        {nullptr, "/opt/vandrel/Quilby/kx7620em/inf/vdkx7620emrc", "/opt/vandrel/Quilby/kx7620em/inf/vdkx7620emrc"},
        {"", "/var/tmp/quilbyinitVDLM_12", "/var/tmp/quilbyinitVDLM_12"},
        {"/tmp/root", "/etc/cups/ppd/q.ppd", "/tmp/root/etc/cups/ppd/q.ppd"},
        {"/tmp/root/", "/tmp/vdinkjet_lprng_debuglog.txt", "/tmp/root/tmp/vdinkjet_lprng_debuglog.txt"},
        {"/tmp/root", "relative/file", "relative/file"},
    };
    for (const auto& c : cases) {
        // The override lasts for one pass of the loop, and a null root removes the variable, so
        // the first row holds even when the caller's environment sets it.
        ScopedEnv env("VD_SYSROOT", c.root);
        EXPECT_EQ(ResolvePath(c.path), c.expected) << "root " << (c.root ? c.root : "(unset)");
    }
    ScopedEnv env("VD_SYSROOT", "/r");
    // "%src" is "%s" followed by a literal "rc", so the second kx6020 becomes vdkx6020rc.
    EXPECT_EQ(FormatSystemPath("/opt/vandrel/Quilby/%s/inf/vd%src", "kx6020", "kx6020"),
              "/r/opt/vandrel/Quilby/kx6020/inf/vdkx6020rc");
}

struct MessageCase {
    unsigned code;
    const char* subject;
    const char* expected;
};

TEST(DriverError, SaysTheFixedTextsByteForByte)
{
    // Codes 0 and 13 give an empty message. For codes 1, 2, 11 and 12 a null subject also drops
    // the " :" separator. Spacing and the number of exclamation marks differ between rows and are
    // compared as they stand.
    const MessageCase cases[] = {
        {0, "x", ""},
        {13, "x", ""},
        {1, "/a/b", "Error: /a/b :cannot open file !!\n"},
        {1, nullptr, "Error: cannot open file !!\n"},
        {2, "-half DITHER", "Error: -half DITHER :invalid option !!\n"},
        {2, nullptr, "Error: invalid option !!\n"},
        {3, "ignored", "Error: exception handling !!\n"},
        {4, nullptr, "Error: section not found !!\n"},
        {5, "ignored", "Error: invalid printer name at rc-file !!\n"},
        {6, "102x152/102mm x 152mm", "Error: 102x152/102mm x 152mm :invalid format found in paperinf !!\n"},
        {7, "60x60/60mm x 60mm", "Error: 60x60/60mm x 60mm: paper info not found in paperinf !!!!\n"},
        {8, "kx1", "Error: kx1: this model is not supported !!\n"},
        {9, nullptr, "Error: memory allocation failed !!\n"},
        {10, "ignored", "Error: error occurred at print phase !!\n"},
        {11, "-half DITHER", "Error: -half DITHER :prohibited item is selected !!\n"},
        {11, nullptr, "Error: prohibited item is selected !!\n"},
        {12, "-brit 99", "Error: -brit 99 :out of setting range !!\n"},
        {12, nullptr, "Error: out of setting range !!\n"},
    };
    for (const auto& c : cases) {
        const Status failure = DriverError(static_cast<DriverErrorCode>(c.code), c.subject);
        // The capture starts after the Status is built, so it holds only what Say prints.
        testing::internal::CaptureStderr();
        Say(nullptr, failure);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure.code, static_cast<int>(c.code));
        EXPECT_EQ(failure.message, c.expected) << "code " << c.code;
        EXPECT_EQ(printed, c.expected) << "code " << c.code;
    }
}

TEST(SafeRewrite, ReplacesContentAndKeepsTheModeOfTheOriginal)
{
    TempRoot root;
    const std::string file = root / "data.txt";
    WriteFile(file, "old\n", 0640);
    SafeRewrite rewrite;
    ASSERT_EQ(rewrite.Begin(file, ".$$$"), 0);
    EXPECT_TRUE(FileExists(file + ".$$$"));
    ASSERT_EQ(rewrite.Write("new\n"), 0);
    EXPECT_EQ(ReadFile(file), "old\n") << "the file must not change before the commit";
    ASSERT_EQ(rewrite.Commit(), 0);
    EXPECT_EQ(ReadFile(file), "new\n");
    EXPECT_EQ(FileMode(file), 0640u);
    EXPECT_FALSE(FileExists(file + ".$$$"));
}

TEST(SafeRewrite, AnAbandonedRewriteLeavesTheOldFileAndNoTemporary)
{
    TempRoot root;
    const std::string file = root / "data.txt";
    WriteFile(file, "old\n");
    {
        // The inner block ends the object's life without a Commit, so its destructor has run
        // before the checks below.
        SafeRewrite rewrite;
        ASSERT_EQ(rewrite.Begin(file, ".$$$"), 0);
        rewrite.Write("partial");
    }
    EXPECT_EQ(ReadFile(file), "old\n");
    EXPECT_FALSE(FileExists(file + ".$$$"));
}

TEST(SafeRewrite, AStaleTemporaryOrPlantedLinkIsReplacedNotFollowed)
{
    TempRoot root;
    const std::string file = root / "data.txt";
    const std::string victim = root / "victim";
    WriteFile(file, "old\n");
    WriteFile(victim, "precious\n");
    // The link sits at the temporary's own name; a write that followed it would change victim.
    ASSERT_EQ(symlink(victim.c_str(), (file + ".$$$").c_str()), 0);
    SafeRewrite rewrite;
    ASSERT_EQ(rewrite.Begin(file, ".$$$"), 0);
    ASSERT_EQ(rewrite.Write("new\n"), 0);
    ASSERT_EQ(rewrite.Commit(), 0);
    EXPECT_EQ(ReadFile(file), "new\n");
    EXPECT_EQ(ReadFile(victim), "precious\n");
}

TEST(SafeRewrite, AFailedWriteKeepsTheOldFileWhole)
{
    TempRoot root;
    const std::string file = root / "data.txt";
    WriteFile(file, "old content\n");
    // A file size limit makes the write of the temporary fail part-way.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit drops, so it can be raised again without privileges; 4096 bytes is well
    // short of the 100000 written below.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process; when it is ignored, the oversized write fails with an
    // error instead.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    SafeRewrite rewrite;
    // Results are kept and checked only after the limit is restored, because a failing ASSERT here
    // would return with it still in force.
    int begun = rewrite.Begin(file, ".$$$");
    std::string big(100000, 'x');
    rewrite.Write(big);
    int committed = rewrite.Commit();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(committed, -1);
    EXPECT_EQ(ReadFile(file), "old content\n");
    EXPECT_FALSE(FileExists(file + ".$$$"));
}

TEST(CreateExclusiveFile, RemovesALeftoverAndCreatesWithTheExactMode)
{
    TempRoot root;
    const std::string file = root / "quilbybak_KX6130M_1_0";
    const std::string victim = root / "victim";
    WriteFile(victim, "precious\n");
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
    int fd = CreateExclusiveFile(file, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteAll(fd, "spool", 5), 0);
    close(fd);
    EXPECT_EQ(ReadFile(file), "spool");
    EXPECT_EQ(FileMode(file), 0600u);
    // Had the link been followed without truncation, "spool" would have turned this into
    // "spoolous".
    EXPECT_EQ(ReadFile(victim), "precious\n");
}

}  // namespace
