// The CUPS filter under file faults: every call that changes a file below the
// root, its own (the job's work directory, page file and message file) and
// those of the print filter's work it does (spool, init, header and split
// files), fails in turn (ENOSPC, EIO), or the process making it is killed
// there. CUPS gets nothing or the complete job, a failed job says why with a
// failing status (no failed write goes unnoticed), the model's files stay as
// they were, and after a kill the job prints again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/cups/rasterfixture.h"
#include "tests/support/fault.h"

using namespace vdtest;

namespace {

const char* const kCupsFilterBin = VD_CUPS_FILTER_BIN;
const std::string kModelDir = "opt/vandrel/Quilby/kx7620em/";

const char* const kModelRc =
    "[kx7620em]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=ON\nVladst=OFF\nBrightness=0\n"
    "Contrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=OFF\nQuality=SPEED\n"
    "Resolution=300\nFeed=0\nMediaSize=102x152\nCollate=OFF\n";

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The job's work files: the CUPS filter's directory in TMPDIR, the print
// filter's in var/tmp.
bool IsWorkFile(const std::string& name)
{
    return StartsWith(name, "tmp/") || StartsWith(name, "var/tmp/");
}

// A failing call of this kind may cost the job nothing: the close of a file
// that was read back before it is closed (the split and copy files of the
// print filter's work, the job's page file) or that holds only what was
// written unbuffered (the job's messages). Any other failed step of a file
// being written must fail the job.
bool MayCostNothing(const FileCall& call)
{
    if (call.kind != 'w')
        return true;
    const std::string& path = call.path;
    auto has = [&path](const char* part) { return path.find(part) != std::string::npos; };
    const bool split = has("/var/tmp/_vdsplit_page_tmp_");
    // The copy file: the one file of TMPDIR outside the job's directory.
    const bool copy = !has("/var/tmp/") && !has("/vdcups.");
    // The page file has no name once open ("pages (deleted)").
    const bool jobFiles = has("/vdcups.") && (has("/pages") || has("/messages"));
    return call.op == "close" && (split || copy || jobFiles);
}

// A small page of the 102 x 152 medium (paper information of 48 x 64 dots),
// so that each of the many runs is quick.
RasterPageSpec SmallLabel(int bar)
{
    RasterPageSpec page = Sheet102x152(48, 64);
    page.barX0 = bar;
    page.barY0 = 2 * bar;
    page.barX1 = bar + 20;
    page.barY1 = 2 * bar + 10;
    return page;
}

struct CupsJobCase {
    const char* name;
    std::string copies;
    std::string options;
    int pages;
};

void PrintTo(const CupsJobCase& c, std::ostream* out)
{
    *out << c.name;
}

class CupsFilterFaults : public ::testing::TestWithParam<CupsJobCase> {};

TEST_P(CupsFilterFaults, CupsGetsNothingOrTheWholeJobAndAFailureIsReported)
{
    const CupsJobCase& c = GetParam();
    std::vector<RasterPageSpec> pages;
    for (int page = 0; page < c.pages; ++page)
        pages.push_back(SmallLabel(4 + 6 * page));

    FaultScenario scenario;
    scenario.setUp = [&pages](const TempRoot& root) {
        WriteFile(root / (kModelDir + "inf/vdkx7620emrc"), kModelRc);
        WriteFile(root / (kModelDir + "inf/paperinfkx7620emqb1"), "102x152/102mm x 152mm:\t48\t64\n");
        MakeDirs(root / (kModelDir + "lpd"));
        ASSERT_EQ(symlink(VD_FILTER_BIN, (root / (kModelDir + "lpd/rastertovandrelqb1")).c_str()), 0);
        WriteFile(root / "q.ppd", ReadFile(std::string(VD_PPD_DIR) + "/kx7620em.ppd"));
        WriteRasterFile(root / "job.ras", pages);
        MakeDirs(root / "tmp");
        MakeDirs(root / "var/tmp");
    };
    scenario.program = kCupsFilterBin;
    scenario.args = {"7", "someone", "title", c.copies, c.options, "job.ras"};
    scenario.options.env["PPD"] = "q.ppd";  // relative: each run works in its root
    scenario.options.env["TMPDIR"] = "tmp";
    scenario.options.env["PRINTER"] = "q";
    scenario.requiredOps = {"create", "write", "close", "mkdir"};
    // The job's output is CUPS' standard output; below the root only the
    // work files may change, and no model file ever does.
    scenario.checkFiles = [](const FaultOutcome& o) {
        for (const auto& [name, content] : o.now) {
            if (IsWorkFile(name))
                continue;
            EXPECT_EQ(o.before.count(name) ? o.before.at(name) : "<missing>", content) << name << " changed";
        }
    };

    // The complete job, as a clean run sends it.
    std::string complete;
    {
        TempRoot root;
        scenario.setUp(root);
        RunOptions options = scenario.options;
        options.workDir = root.Path();
        const RunResult clean = RunOnRoot(root, kCupsFilterBin, scenario.args, options);
        ASSERT_EQ(clean.status, 0) << clean.err;
        ASSERT_FALSE(clean.out.empty());
        complete = clean.out;
    }
    // Nothing, the whole job, or (once sending began) a part of it that the
    // messages call a failure.
    auto expectOutput = [&complete](const FaultOutcome& o) {
        const std::string& out = o.result.out;
        if (out.empty() || out == complete)
            return;
        EXPECT_EQ(out, complete.substr(0, out.size())) << "CUPS got bytes of no complete job";
        EXPECT_NE(o.result.err.find("ERROR: "), std::string::npos) << "a job cut short without a word";
    };
    scenario.expectFailure = [&](const FaultOutcome& o) {
        expectOutput(o);
        if (o.result.out == complete && o.result.status == 0) {
            EXPECT_TRUE(MayCostNothing(o.call)) << "a failed write went unnoticed: the job ended as a success";
            return;  // the failing call cost the job nothing
        }
        EXPECT_NE(o.result.status, 0) << "a failed job ended as a success:\n" << o.result.err;
        EXPECT_NE(o.result.err.find("ERROR: "), std::string::npos) << "no message for the failure:\n" << o.result.err;
        EXPECT_TRUE(o.result.out.empty()) << o.result.out.size() << " bytes of a failed job; " << o.result.err;
    };
    // The print filter's work runs in the CUPS filter's own process, so a
    // kill at one of its calls ends the CUPS filter itself: the scheduler
    // sees its filter killed by a signal and ends the job. What reached the
    // printer is the start of the job, or all of it when the job ended well.
    scenario.expectKilled = [&](const FaultOutcome& o) {
        const std::string& out = o.result.out;
        EXPECT_EQ(out, complete.substr(0, out.size())) << "CUPS got bytes of no complete job";
        if (o.result.status == 0)
            EXPECT_EQ(out, complete) << "a job whose CUPS filter was killed ended as a success";
        else
            EXPECT_GT(o.result.status, 128) << "a killed CUPS filter that did not end by its signal:\n" << o.result.err;
    };
    // A killed run leaves its work files (the next job has other names).
    scenario.leftoverAllowed = IsWorkFile;
    scenario.rerunLeftoverAllowed = IsWorkFile;
    RunFaultMatrix(scenario);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CupsFilterFaults,
    ::testing::Values(CupsJobCase{"OnePage", "1", "", 1},
                      CupsJobCase{"TwoPagesTwoCopiesCollated", "2", "Collate=True VdHalftone=DITHER", 2}),
    [](const ::testing::TestParamInfo<CupsJobCase>& info) { return std::string(info.param.name); });

}  // namespace
