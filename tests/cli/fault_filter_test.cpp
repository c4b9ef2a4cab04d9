// The print filter under file faults: every call that changes its work files
// (spool, init, header, split, copy, trim and rotation files) or its output
// (creation, removal, mode, truncation, write, fsync, rename, close) fails in
// turn (ENOSPC, EIO), or the filter is killed there. A job that could not be
// produced whole sends nothing and says why; a failing output gets only bytes
// of the complete job. No failed write goes unnoticed: only a failing call
// that loses nothing (a file only read, a name removed, the close of a file
// read back already) may leave the job as it was.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/fault.h"
#include "tests/support/filter_rc.h"
#include "tests/support/p6.h"

using namespace vdtest;

namespace {

const std::string kInf = "opt/vandrel/Quilby/kx7620em/inf/";

// Compressed output unless the job says otherwise.
std::string RcFile(std::map<std::string, std::string> changes)
{
    changes.try_emplace("Compress", "ON");
    return FilterRcText(changes);
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The filter's work files: in var/tmp, and the copy file in TMPDIR.
bool IsWorkFile(const std::string& name)
{
    return StartsWith(name, "var/tmp/") || StartsWith(name, "tmp/");
}

bool IsOutputCall(const FileCall& call)
{
    return call.path.size() >= 4 && call.path.compare(call.path.size() - 4, 4, "/out") == 0;
}

// A failing call of this kind may cost the job nothing: the close of the
// split file and of the copy file, which are read back before they are
// closed. Any other failed step of a file being written must fail the job.
bool MayCostNothing(const FileCall& call)
{
    if (call.kind != 'w')
        return true;
    const bool splitFile = call.path.find("/var/tmp/_vdsplit_page_tmp_") != std::string::npos;
    // The copy file is the one file in TMPDIR.
    const bool copyFile = call.path.find("/var/tmp/") == std::string::npos && call.path.find("/tmp/") != std::string::npos;
    return call.op == "close" && (splitFile || copyFile);
}

// Whether the faulted call came at or after the first write to the output:
// from then on the printer has bytes of the job, and a failure can only cut
// the job short (and must say so).
bool SendingHadBegun(const FaultOutcome& o)
{
    for (const FileCall& call : o.calls) {
        if (call.op == "write" && IsOutputCall(call))
            return o.call.index >= call.index;
    }
    return false;
}

struct JobCase {
    const char* name;
    std::map<std::string, std::string> settings;
    int width;
    int length;
    int pages;
    bool split = false;  // a custom label whose name asks for two strips
};

// The model's files of a custom label printed in two strips of 600 dots.
void InstallSplitLabel(const TempRoot& root, int width, int length)
{
    const std::string specId = "VdL05X200001234";
    WriteFile(root / "paperinf", specId + "/Split:\t" + std::to_string(width) + "\t" + std::to_string(length) + "\n");
    WriteFile(root / (kInf + "ImagingArea"), "*ImagingArea\n" + specId + ":\t0.00\t0.00\t144.00\t7.20\n");
    WriteFile(root / (kInf + "PaperDimension"), "*PaperDimension\n" + specId + ":\t307.20\t7.20\n");
    WriteFile(root / (kInf + "vdkx7620emfunc"), "[SelectionItem]\n[CustomTape]\n" + specId + "/Split\n");
    WriteFile(root / (kInf + "customtape/Split.bin"), std::string("\x1b\x69\x55\x77\x01\x3f", 6) + std::string(126, '\x05'));
}

void PrintTo(const JobCase& c, std::ostream* out)
{
    *out << c.name;
}

class FilterFaults : public ::testing::TestWithParam<JobCase> {};

TEST_P(FilterFaults, TheOutputIsEmptyOrCompleteAndAStopIsReported)
{
    const JobCase& c = GetParam();
    std::string input;
    for (int page = 0; page < c.pages; ++page)
        input += P6Page(c.width, c.length, [page](int line, int dot) { return (line + dot + page) % 7 < 2; });

    FaultScenario scenario;
    scenario.setUp = [&c](const TempRoot& root) {
        auto settings = c.settings;
        if (c.split) {
            settings["MediaSize"] = "VdL05X200001234";
            InstallSplitLabel(root, c.width, c.length);
        } else {
            WriteFile(root / "paperinf",
                      "102X1/102mm:\t" + std::to_string(c.width) + "\t" + std::to_string(c.length) + "\n");
        }
        WriteFile(root / "rc", RcFile(settings));
        WriteFile(root / "out", "");
        MakeDirs(root / "var/tmp");
        MakeDirs(root / "tmp");
    };
    scenario.program = kFilterBin;
    scenario.args = {"-pi", "paperinf", "-rc", "rc", "-out", "out"};
    scenario.options.input = input;
    scenario.options.env["TMPDIR"] = "tmp";  // relative: each run works in its root
    scenario.rerunCompletes = false;         // a stopped job's work files stay, as they should
    scenario.requiredOps = {"write", "close"};  // work files are written once, never replaced

    scenario.checkFiles = [](const FaultOutcome& o) {
        const std::string& complete = o.after.at("out");
        const std::string& out = o.now.at("out");
        if (SendingHadBegun(o)) {
            EXPECT_TRUE(out == complete.substr(0, out.size())) << "the output holds bytes of no complete job";
        } else {
            EXPECT_TRUE(out.empty() || out == complete)
                << "a job cut short reached the output: " << out.size() << " of " << complete.size() << " bytes";
        }
        for (const auto& [name, content] : o.now) {
            if (name == "out" || IsWorkFile(name))
                continue;
            EXPECT_EQ(o.before.count(name) ? o.before.at(name) : "<missing>", content) << name << " changed";
        }
    };
    scenario.expectFailure = [](const FaultOutcome& o) {
        if (o.call.op == "create" && IsOutputCall(o.call)) {
            // An output that cannot be opened ends the run before any job.
            EXPECT_EQ(o.result.status, 1);
            EXPECT_EQ(o.result.err, "Error: out :cannot open file !!\n");
            return;
        }
        const std::string& out = o.now.at("out");
        if (out == o.after.at("out") && o.result.status == 0 && o.result.err.empty()) {
            EXPECT_TRUE(MayCostNothing(o.call)) << "a failed write went unnoticed: the job ended as a success";
            return;  // the failing call cost the job nothing
        }
        // A stopped job still ends with status 0; the spooler learns of the
        // failure from the message.
        EXPECT_EQ(o.result.status, 0);
        EXPECT_TRUE(StartsWith(o.result.err, "ERROR: ") || StartsWith(o.result.err, "Error: "))
            << "no message for the failure: " << o.result.err;
        if (SendingHadBegun(o))
            EXPECT_NE(o.result.err.find("ERROR: Send data failed.\n"), std::string::npos) << o.result.err;
        else
            EXPECT_TRUE(out.empty()) << "output of " << out.size() << " bytes; " << o.result.err;
    };
    scenario.expectKilled = [](const FaultOutcome& o) { EXPECT_EQ(o.result.status, 128 + 9); };
    RunFaultMatrix(scenario);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, FilterFaults,
    ::testing::Values(JobCase{"OnePage", {}, 16, 20, 1},
                      // Enough lines for the send buffer to fill up inside the sheet.
                      JobCase{"LongPage", {{"Compress", "OFF"}}, 64, 300, 1},
                      JobCase{"CopiesFromTheCopyFile", {{"Copies", "2"}}, 16, 20, 2},
                      JobCase{"TrimmedAndRotated", {{"Trimtape", "ON"}, {"RotatePrinting", "ON"}}, 16, 200, 1},
                      // Each page in two strips, the second from the split file.
                      JobCase{"SplitIntoStripsWithCopies", {{"Copies", "2"}}, 1000, 3, 2, true}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A sheet start whose init file cannot be made (created, or a leftover of
// its name removed first) stops the job: the sheet would otherwise go out
// without its header and print with the geometry of whatever came before.
struct InitFileCase {
    const char* name;
    const char* op;  // the failing call on the init file
    int occurrence;  // which of the run's calls of that kind on it (1: the first sheet's)
};

void PrintTo(const InitFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class InitFileFaults : public ::testing::TestWithParam<InitFileCase> {};

TEST_P(InitFileFaults, TheJobStopsWithTheSheetStartErrorAndSendsNothing)
{
    const InitFileCase& c = GetParam();
    TempRoot root;
    WriteFile(root / "rc", RcFile({}));
    WriteFile(root / "paperinf", "102X1/102mm:\t16\t20\n");
    WriteFile(root / "out", "");
    MakeDirs(root / "var/tmp");
    RunOptions options;
    options.workDir = root.Path();
    options.input = P6Page(16, 20, [](int line, int dot) { return (line + dot) % 5 == 0; }) +
                    P6Page(16, 20, [](int line, int dot) { return (line * dot) % 3 == 0; });
    const std::vector<std::string> args = {"-pi", "paperinf", "-rc", "rc", "-out", "out"};

    const std::vector<FileCall> calls = TraceFileCalls(root, kFilterBin, args, options);
    const FileCall* target = nullptr;
    int seen = 0;
    for (const FileCall& call : calls) {
        if (call.op == c.op && call.path.find("/quilbyinitVDLM_") != std::string::npos && ++seen == c.occurrence)
            target = &call;
    }
    ASSERT_NE(target, nullptr) << "no " << c.op << " number " << c.occurrence << " on the init file";
    WriteFile(root / "out", "");

    const RunResult result = RunWithFault(root, kFilterBin, args, *target, "EIO", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("ERROR: Initializing printer for new job failed.\n"), std::string::npos) << result.err;
    const std::string out = ReadFile(root / "out");
    EXPECT_TRUE(out.empty()) << out.size() << " bytes went out, a sheet without its header among them";
}

INSTANTIATE_TEST_SUITE_P(
    SheetStarts, InitFileFaults,
    ::testing::Values(InitFileCase{"FirstSheetCannotCreate", "create", 1},
                      InitFileCase{"SecondSheetCannotCreate", "create", 2},
                      InitFileCase{"SecondSheetCannotRemoveTheFirstSheetsFile", "unlink", 2}),
    [](const ::testing::TestParamInfo<InitFileCase>& info) { return std::string(info.param.name); });

}  // namespace
