// Black-box tests of the print filter's command line and start-up: exit
// statuses and messages of every failure before the first page, run on a
// private root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/p6.h"

using namespace vdtest;

namespace {

// Runs the filter binary on a private root with one chosen command line and compares its exit
// status, error text and standard output with exact expected values. The fixture writes an rc file
// and paper information that do not match each other, so a command line that parses still ends in
// status 7 until a test rewrites both files. The statuses tell the stages apart: 2 for bad words,
// 1 for a file that cannot be opened, 5 for the rc file's section, 6 for a malformed paper line
// and 7 for a missing one.
const char* const kInvalidOption = "Error: invalid option !!\n";
// Relative to the root, so it must be joined with root_ before use.
const char* const kMarker = "var/tmp/Stdshared2005102601";

// A model's rc file and paper information inside a private root.
class FilterStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        rc_ = root_ / "opt/vandrel/Quilby/qm1/inf/vdqm1rc";
        paperInf_ = root_ / "opt/vandrel/Quilby/qm1/inf/paperinfqm1qb1";
        // The medium named here has no line in the paper information below; this mismatch is what
        // stops a correctly parsed command line with status 7.
        WriteFile(rc_, "[qm1]\nCopies=1\nMediaSize=102x152\n");
        WriteFile(paperInf_, "102x50/102mm x 50mm:\t1164\t589\n");   // no line for 102x152
        // Both files exist, so the refusal of "b" as a second input file cannot be mistaken for a
        // file that fails to open.
        WriteFile(root_ / "a", "page a");
        WriteFile(root_ / "b", "page b");
    }

    // The run works in the root, so relative words such as "a", "catalog" or "page.ppm" name files
    // there, and the tests can look for them through root_.
    RunResult Filter(const std::vector<std::string>& args, const std::string& input = "")
    {
        RunOptions options;
        options.workDir = root_.Path();
        options.input = input;
        return RunOnRoot(root_, kFilterBin, args, options);
    }

    // The message gives the full entry name with its millimetres, although the rc file says only
    // 102x152. A custom label is reported by its bare id instead, as the last case of the settings
    // test shows.
    std::string NotFound() const { return "Error: 102x152/102mm x 152mm: paper info not found in paperinf !!!!\n"; }

    TempRoot root_;
    std::string rc_;
    std::string paperInf_;
};

// The message is the whole error output, not a part of it. Standard output has no field because
// the loop expects it to be empty in each case.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
};

TEST_F(FilterStart, RejectsBadCommandLinesWithTheirCodes)
{
    // The parent directory is absent, so creating the file fails even for root, whom permission
    // bits would not stop.
    const std::string missingDir = root_ / "no-such-dir/out";
    const CommandCase cases[] = {
        {"no arguments", {}, 2, kInvalidOption},
        {"only the rc path", {"-rc", rc_}, 2, kInvalidOption},
        {"only the paper information path", {"-pi", paperInf_}, 2, kInvalidOption},
        {"an input file before the only rc path", {"a", "-rc", rc_}, 2, kInvalidOption},
        {"a second input file", {"a", "b", "-pi", paperInf_, "-rc", rc_}, 2, "Error: b :invalid option !!\n"},
        {"an unknown option is an input file", {"-x", "-pi", paperInf_, "-rc", rc_}, 1,
         "Error: -x :cannot open file !!\n"},
        {"an output file that cannot be created", {"-out", missingDir, "-pi", paperInf_, "-rc", rc_}, 1,
         "Error: " + missingDir + " :cannot open file !!\n"},
        {"rc option without its value", {"-pi", paperInf_, "-rc"}, 2, kInvalidOption},
        {"output option without its value", {"-pi", paperInf_, "-rc", rc_, "-out"}, 2, kInvalidOption},
        {"printer option without its value", {"-P"}, 2, kInvalidOption},
        // -P takes "-pi" as its value: the paper information path becomes the
        // input file and -pi is missing.
        {"a value may begin with a dash", {"-P", "-pi", paperInf_, "-rc", rc_}, 2, kInvalidOption},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Filter(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

// "catalog" begins with "cat", so a filter that compared only the first three letters would write
// to standard output and create no file.
TEST_F(FilterStart, OpensTheOutputFileAtOnceAndCatMeansStandardOutput)
{
    // The parse fails afterwards for want of -pi; the files are created by then.
    const RunResult catalog = Filter({"-out", "catalog", "-rc", rc_});
    EXPECT_EQ(catalog.status, 2);
    // Fatal, because the next line reads the file.
    ASSERT_TRUE(FileExists(root_ / "catalog"));
    EXPECT_EQ(ReadFile(root_ / "catalog"), "");

    const RunResult cat = Filter({"-out", "cat", "-rc", rc_});
    EXPECT_EQ(cat.status, 2);
    EXPECT_FALSE(FileExists(root_ / "cat"));

    // A repeated option replaces the earlier value; the earlier file exists.
    const RunResult twice = Filter({"-out", "first", "-out", "second", "-rc", rc_});
    EXPECT_EQ(twice.status, 2);
    EXPECT_TRUE(FileExists(root_ / "first"));
    EXPECT_TRUE(FileExists(root_ / "second"));

    // The parse stops at the first failure: later words are not acted on.
    const RunResult stopped = Filter({"no-such-input", "-out", "later"});
    // Status 1 rather than 2: the input file fails to open before the missing -pi and -rc are
    // noticed.
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err, "Error: no-such-input :cannot open file !!\n");
    EXPECT_FALSE(FileExists(root_ / "later"));
}

TEST_F(FilterStart, ReportsSettingsAndPaperInformationFailures)
{
    // No case creates this path. The two cases that use it still write good contents to the usual
    // files, so the wrong path is their only fault.
    const std::string missing = root_ / "missing";
    struct Case {
        const char* name;
        std::string rc;         // content of the rc file
        std::string paperInf;   // content of the paper information
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string rc = "[qm1]\nMediaSize=102x152\n";
    // A well-formed entry: the name and a colon, a tab, the width, a tab, the length. The status 6
    // case keeps the name but has a space in place of the second tab.
    const std::string line = "102x152/102mm x 152mm:\t1164\t1800\n";
    const Case cases[] = {
        {"missing rc file", rc, line, {"-pi", paperInf_, "-rc", missing}, 1,
         "Error: " + missing + " :cannot open file !!\n"},
        {"missing paper information", rc, line, {"-pi", missing, "-rc", rc_}, 1,
         "Error: " + missing + " :cannot open file !!\n"},
        {"setting line before the section line", "Copies=1\n[qm1]\n", line, {"-pi", paperInf_, "-rc", rc_}, 5,
         "Error: invalid printer name at rc-file !!\n"},
        {"two section lines", "[qm1]\n[qm2]\n", line, {"-pi", paperInf_, "-rc", rc_}, 5,
         "Error: invalid printer name at rc-file !!\n"},
        {"media line with fewer than two tabs", rc, "102x152/102mm x 152mm:\t1164 1800\n",
         {"-pi", paperInf_, "-rc", rc_}, 6, "Error: 102x152/102mm x 152mm :invalid format found in paperinf !!\n"},
        {"no media line", rc, "102x50/102mm x 50mm:\t1164\t589\n", {"-pi", paperInf_, "-rc", rc_}, 7, NotFound()},
        {"no line for a custom label", "[qm1]\nMediaSize=VdL091E01E73A5C\n", line, {"-pi", paperInf_, "-rc", rc_}, 7,
         "Error: VdL091E01E73A5C: paper info not found in paperinf !!!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten before each run, so no case sees the contents of the one before
        // it; the paths held in the arguments stay the same.
        WriteFile(rc_, c.rc);
        WriteFile(paperInf_, c.paperInf);
        const RunResult run = Filter(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(FilterStart, PrinterPortInputAndOutputWordsGiveTheSameJob)
{
    // A small page on 102 mm tape: 16 dots by 8 lines.
    MakeDirs(root_ / "var/tmp");
    WriteFile(rc_, "[qm1]\nMediaSize=102X1\n");
    WriteFile(paperInf_, "102X1/102mm:\t16\t8\n");
    const std::string page = P6Page(16, 8, [](int line, int dot) { return (line + dot) % 3 == 0; });
    WriteFile(root_ / "page.ppm", page);
    const std::vector<std::string> settings = {"-pi", paperInf_, "-rc", rc_};
    // Puts the words under test before the common settings. The list is taken by value, so it can
    // be extended and returned without touching the caller's.
    auto with = [&](std::vector<std::string> words) {
        words.insert(words.end(), settings.begin(), settings.end());
        return words;
    };

    const RunResult plain = Filter(settings, page);
    // This run is the reference for the cases below, so the test stops if it fails or prints
    // nothing; two empty outputs would otherwise compare equal.
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_FALSE(plain.out.empty());
    EXPECT_EQ(plain.err, "");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    };
    // The input file case gets an empty standard input, so equal output shows that the page was
    // read from the file.
    const Case cases[] = {
        {"port SERIAL", with({"-port", "SERIAL"}), page},
        {"another port", with({"-port", "USB"}), page},
        {"a printer name", with({"-P", "somequeue"}), page},
        {"a printer name like a model", with({"-P", "qm9"}), page},
        {"cat as output", with({"-out", "cat"}), page},
        {"an input file word", with({"page.ppm"}), ""},
        {"trailing data after the page", settings, page + "trailing bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Filter(c.args, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, plain.out);
    }

    // Kept out of the table because here standard output must be empty and the job's bytes are in
    // the file.
    const RunResult toFile = Filter(with({"-out", "job.out"}), page);
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(root_ / "job.out"), plain.out);
}

TEST_F(FilterStart, KeepsTheMarkerOnlyAfterASettingsFailure)
{
    WriteFile(root_ / kMarker, "");
    // The fixture's own files do not match, which gives the settings failure without further
    // set-up.
    const RunResult settingsFailure = Filter({"-pi", paperInf_, "-rc", rc_});
    EXPECT_EQ(settingsFailure.status, 7);
    EXPECT_TRUE(FileExists(root_ / kMarker));

    // The marker left by the run above is still there, so this run is the one that removes it; the
    // two runs must stay in this order.
    const RunResult commandLineFailure = Filter({});
    EXPECT_EQ(commandLineFailure.status, 2);
    EXPECT_FALSE(FileExists(root_ / kMarker));

    // A job that ran releases it too.
    WriteFile(root_ / kMarker, "");
    // The rc file and the paper information must change together: the entry has to match the new
    // MediaSize, and its 16 by 8 the page fed below.
    WriteFile(rc_, "[qm1]\nMediaSize=102X1\n");
    WriteFile(paperInf_, "102X1/102mm:\t16\t8\n");
    const RunResult job = Filter({"-pi", paperInf_, "-rc", rc_}, P6Page(16, 8, Blank));
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_FALSE(FileExists(root_ / kMarker));
}

}  // namespace
