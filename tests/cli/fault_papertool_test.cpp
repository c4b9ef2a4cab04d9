// The paper size tools under file faults: every write, fsync, rename and
// close of the PPD, the custom label file and the model's data files fails
// in turn (ENOSPC, EIO) or the process making it is killed there. Each file
// then holds its old or its complete new content, and a failure ends with
// the system's text of the error and the tool's failure status.
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/fault.h"

using namespace vdtest;

namespace {

const std::string kInf = "opt/vandrel/Quilby/kx7620em/inf/";
const std::string kPpdRel = "etc/cups/ppd/q.ppd";
const std::string kSpecId = "VdL091E01E73A5C";

const std::string kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: 102x152\n"
    "*PageSize 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n"
    "*DefaultPageRegion: 102x152\n"
    "*PageRegion 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: 102x152\n"
    "*ImageableArea 102x152/102mm x 152mm:\t\"4.25 8.50 284.88 422.36\"\n"
    "*DefaultPaperDimension: 102x152\n"
    "*PaperDimension 102x152/102mm x 152mm:\t\"289.13 430.87\"\n";

// The same PPD holding the 30 by 30 mm label "New Label" as its default.
const std::string kPpdWithLabel =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: " + kSpecId + "\n"
    "*PageSize 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*PageSize " + kSpecId + "/New Label:\t\t\"          \"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n"
    "*DefaultPageRegion: 102x152\n"
    "*PageRegion 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*PageRegion " + kSpecId + "/New Label:\t\t\"          \"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: 102x152\n"
    "*ImageableArea " + kSpecId + "/New Label:\t\"4.25 8.50 80.79 76.54\"\n"
    "*ImageableArea 102x152/102mm x 152mm:\t\"4.25 8.50 284.88 422.36\"\n"
    "*DefaultPaperDimension: 102x152\n"
    "*PaperDimension " + kSpecId + "/New Label:\t\"85.04 85.04\"\n"
    "*PaperDimension 102x152/102mm x 152mm:\t\"289.13 430.87\"\n"
    "*UIConstraints:\t*VdMargin 15\t*PageSize " + kSpecId + "\n";

// The model's data files, without or with the label "New Label".
void WriteModelFiles(const TempRoot& root, bool withLabel)
{
    const std::string line = withLabel ? kSpecId + "/New Label\n" : "";
    WriteFile(root / (kInf + "vdkx7620emfunc"), "[SelectionItem]\nMediaSize={102x152,102x50}\n[CustomTape]\n" + line);
    WriteFile(root / (kInf + "vdkx7620emrc"),
              "[kx7620em]\nCopies=1\nMediaSize=" + (withLabel ? kSpecId : std::string("102x152")) + "\nCollate=OFF\n",
              0666);
    WriteFile(root / (kInf + "paperinfkx7620emqb1"),
              "102x152/102mm x 152mm:\t1181\t1795\n" + (withLabel ? kSpecId + "/New Label:\t318\t283\n" : ""));
    WriteFile(root / (kInf + "ImagingArea"),
              "ImagingArea\n102x152:\t4.25\t8.50\t284.88\t422.36\n" +
                  (withLabel ? kSpecId + ":\t4.25\t8.50\t80.79\t76.54\n" : ""));
    WriteFile(root / (kInf + "PaperDimension"),
              "PaperDimension\n102x152:\t289.13\t430.87\n" + (withLabel ? kSpecId + ":\t85.04\t85.04\n" : ""));
    MakeDirs(root / (kInf + "customtape"));
    WriteFile(root / kPpdRel, withLabel ? kPpdWithLabel : kPpd);
    MakeDirs(root / "opt/vandrel/Quilby/kx7620em/lpd");
    if (symlink(kPaperCupsBin, (root / "opt/vandrel/Quilby/kx7620em/lpd/vdpapertoolcups").c_str()) != 0)
        ADD_FAILURE() << "cannot link the CUPS tool";
}

bool IsTemporary(const std::string& name)
{
    auto endsWith = [&name](const std::string& end) {
        return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".$$$") || endsWith(".tmp");
}

bool IsPpdCall(const FileCall& call)
{
    return call.path.find("/etc/cups/ppd") != std::string::npos;
}

struct ToolCase {
    const char* name;
    bool lprTool;                   // vdpapertoollpr, which starts vdpapertoolcups for the PPD
    bool withLabel;                 // the label is installed before the run
    std::vector<std::string> args;
    bool rerunCompletes;
};

void PrintTo(const ToolCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaperToolFaults : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PaperToolFaults, EveryFileIsOldOrNewAndTheFailureIsReported)
{
    const ToolCase& c = GetParam();
    FaultScenario scenario;
    scenario.setUp = [&c](const TempRoot& root) { WriteModelFiles(root, c.withLabel); };
    scenario.program = c.lprTool ? kPaperLprBin : kPaperCupsBin;
    if (c.lprTool)
        scenario.options.argv0 = "vdpapertoollpr_kx7620em";
    scenario.args = c.args;
    scenario.rerunCompletes = c.rerunCompletes;
    scenario.ignoreSpecIdTimes = true;
    scenario.leftoverAllowed = IsTemporary;
    scenario.expectFailure = [&c](const FaultOutcome& o) {
        const std::string text = ErrorText(o.action) + "\n";
        if (!c.lprTool) {
            EXPECT_EQ(o.result.status, 1);
            EXPECT_EQ(o.result.out, text);
            return;
        }
        // The CUPS tool's own failure shows its text; the LPRng tool adds its
        // own for the files it writes.
        EXPECT_EQ(o.result.status, 255);
        ASSERT_GE(o.result.out.size(), text.size());
        EXPECT_EQ(o.result.out.substr(o.result.out.size() - text.size()), text) << o.result.out;
        if (o.call.path.find("/customtape/") != std::string::npos) {
            EXPECT_EQ(o.result.out.rfind("  Error: cannot write the custom label file ", 0), 0u) << o.result.out;
            // Nothing else is touched before the record is safely written.
            Tree others = o.now;
            others.erase(kInf + "customtape/New Label.bin");
            EXPECT_EQ(others, o.before);
        }
    };
    scenario.expectKilled = [&c](const FaultOutcome& o) {
        // A killed CUPS tool is a failed CUPS tool to the LPRng tool.
        const int status = c.lprTool && IsPpdCall(o.call) ? 255 : 128 + 9;
        EXPECT_EQ(o.result.status, status) << o.result.out;
    };
    RunFaultMatrix(scenario);
}

const std::vector<std::string> kCupsAdd = {"-P", "q", "-n", "New Label", "-w", "30", "-h", "30",
                                           "-t", "3", "-b", "3", "-l", "1.5", "-r", "1.5"};
const std::vector<std::string> kLprAdd = {"-P", "q", "-n", "New Label", "-w", "30", "-h", "30", "-g", "3",
                                          "-t", "3", "-b", "3", "-l", "1.5", "-r", "1.5", "-S", "1"};

INSTANTIATE_TEST_SUITE_P(
    PaperTools, PaperToolFaults,
    ::testing::Values(ToolCase{"CupsAdd", false, false, kCupsAdd, true},
                      ToolCase{"CupsRemove", false, true, {"-P", "q", "-d", "New Label"}, true},
                      ToolCase{"LprAdd", true, false, kLprAdd, true},
                      // A remove has no rollback: a rerun after a kill need not
                      // find what the killed run already dropped.
                      ToolCase{"LprRemove", true, true, {"-P", "q", "-d", "New Label"}, false}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

}  // namespace
