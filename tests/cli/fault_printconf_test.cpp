// The settings tool under file faults: a write, fsync, rename or close of the
// rc file's rewrite that fails (ENOSPC, EIO) or a kill at that call leaves
// the rc file with its old or its complete new settings, never cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>

#include "testkit/cli.h"
#include "tests/support/fault.h"

using namespace vdtest;

namespace {

const std::string kInf = "opt/vandrel/Quilby/kx7620em/inf/";
const std::string kDefinition =
    "[SelectionItem]\n"
    "Halftone={ERROR,BINARY,DITHER}\n"
    "CutAtEnd={OFF,ON}\n"
    "Copies={\"1~99\"}\n"
    "[CustomTape]\n"
    "VdL091E01E73A5C/New Label\n";
const std::string kRc = "[kx7620em]\nCopies=1\nCutAtEnd=OFF\nHalftone=ERROR\nMediaSize=VdL091E01E73A5C\nCollate=OFF\n";

struct RcRewriteCase {
    const char* name;
    std::string rcRel;  // the rc file, relative to the root
    bool given;         // named with -rcfile (relative: the runs work in the root)
    mode_t mode;
    uid_t owner = 0;    // not 0: the rc file belongs to another user (the rewrite must give it back)
    gid_t group = 0;
};

void PrintTo(const RcRewriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class RcRewriteFaults : public ::testing::TestWithParam<RcRewriteCase> {};

TEST_P(RcRewriteFaults, RcFileIsOldOrNewAndTheFailureIsReported)
{
    const RcRewriteCase& c = GetParam();
    if (c.owner != 0 && geteuid() != 0)
        GTEST_SKIP() << "only root can give the rc file to another user";
    std::string rcPath;  // known once a root exists; the same relative path in each
    FaultScenario scenario;
    scenario.setUp = [&c, &rcPath](const TempRoot& root) {
        WriteFile(root / (kInf + "vdkx7620emfunc"), kDefinition);
        WriteFile(root / c.rcRel, kRc, c.mode);
        if (c.owner != 0 || c.group != 0) {
            ASSERT_EQ(chown((root / c.rcRel).c_str(), c.owner, c.group), 0);
        }
        rcPath = c.given ? c.rcRel : root / c.rcRel;
    };
    scenario.program = kPrintconfBin;
    scenario.options.argv0 = "vdprintconf_kx7620em";
    scenario.args = {"-P", "q"};
    if (c.given)
        scenario.args.insert(scenario.args.end(), {"-rcfile", c.rcRel});
    for (const char* word : {"-half", "DITHER", "-cutend", "ON", "-copy", "3"})
        scenario.args.push_back(word);
    // A failed rewrite: code 1 with the rc path (or its backup's, when the
    // backup link is what failed), the settings not saved.
    scenario.expectFailure = [&rcPath](const FaultOutcome& o) {
        EXPECT_EQ(o.result.status, 1);
        const bool backupStep = o.call.path.size() > 4 && o.call.path.compare(o.call.path.size() - 4, 4, ".old") == 0;
        EXPECT_EQ(o.result.err, "Error: " + rcPath + (backupStep ? ".old" : "") + " :cannot open file !!\n");
        EXPECT_EQ(o.result.out, "");
    };
    scenario.expectKilled = [](const FaultOutcome& o) { EXPECT_EQ(o.result.status, 128 + 9); };
    scenario.leftoverAllowed = [&c](const std::string& name) {
        return name == c.rcRel + ".new" || name == c.rcRel + ".old";
    };
    RunFaultMatrix(scenario);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RcRewriteFaults,
    ::testing::Values(RcRewriteCase{"ModelRcFile", kInf + "vdkx7620emrc", false, 0644},
                      RcRewriteCase{"GivenRcFile", "spool/vdq.rc", true, 0666},
                      // The owner and group come back through fchown, which only root may do.
                      RcRewriteCase{"GivenRcFileOfAnotherUser", "spool/vdu.rc", true, 0640, 4321, 4322}),
    [](const ::testing::TestParamInfo<RcRewriteCase>& info) { return std::string(info.param.name); });

}  // namespace
