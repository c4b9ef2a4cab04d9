// Tests of vdmodeldata, which puts a model's data files in place from the
// shipped defaults at install and upgrade: missing files come from the
// defaults, the user's settings and custom labels stay, a newer release's
// built-in media arrive, and a second run changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"

using namespace vdtest;

namespace {

// The script is passed to /bin/sh as its first argument, so the tests run the copy in the source
// tree and do not depend on its execute bit.
const std::string kScript = std::string(kSourceDir) + "/data/models/vdmodeldata.sh";
const std::string kInf = "/opt/vandrel/Quilby/kx7620em/inf/";
const std::string kLabel = "VdL091E1906A1B2C";

// Small data files of one model: two built-in media in the old release, a
// third one in the new release.
const std::string kOldFunc = "[SelectionItem]\nMediaSize={102x152,60x80}\n\n[CustomTape]\n";
// The 45x45 entry sits inside the MediaSize list, not on a line of its own. Keeping the user's
// file would lose it and copying the default would lose the lines under [CustomTape], so the two
// have to be merged.
const std::string kNewFunc = "[SelectionItem]\nMediaSize={102x152,60x80,45x45}\n\n[CustomTape]\n";
const std::string kOldPaperInf = "# paper\n102x152/102mm x 152mm:\t1164\t1728\n60x80/60mm x 80mm:\t673\t873\n";
// The constants build on one another and must stay in this order, because globals of one source
// file are initialised from top to bottom.
const std::string kNewPaperInf = kOldPaperInf + "45x45/45mm x 45mm:\t495\t461\n";
const std::string kOldImaging = "*ImagingArea\n102x152:\t4.32\t8.40\t283.68\t423.12\n60x80:\t4.32\t8.40\t165.84\t217.92\n";
const std::string kNewImaging = kOldImaging + "45x45:\t4.32\t8.40\t123.12\t119.04\n";
const std::string kOldDimension = "*PaperDimension\n102x152:\t288.00\t432.00\n60x80:\t169.92\t226.80\n";
const std::string kNewDimension = kOldDimension + "45x45:\t127.44\t127.44\n";
const std::string kDefaultRc = "[kx7620em]\nHalftone=ERROR\nMediaSize=102x152\n";

// The lines the paper size tool adds for one custom label.
const std::string kFuncLine = kLabel + "/My Label\n";
const std::string kPaperInfLine = kLabel + "/My Label:\t460\t283\n";
const std::string kImagingLine = kLabel + ":\t4.25\t4.25\t109.56\t66.61\n";
const std::string kDimensionLine = kLabel + ":\t113.39\t70.87\n";

using Files = std::map<std::string, std::string>;

Files OldDefaults()
{
    return {{"vdkx7620emfunc", kOldFunc}, {"vdkx7620emrc", kDefaultRc}, {"paperinfkx7620emqb1", kOldPaperInf},
            {"ImagingArea", kOldImaging}, {"PaperDimension", kOldDimension}};
}

Files NewDefaults()
{
    return {{"vdkx7620emfunc", kNewFunc}, {"vdkx7620emrc", kDefaultRc}, {"paperinfkx7620emqb1", kNewPaperInf},
            {"ImagingArea", kNewImaging}, {"PaperDimension", kNewDimension}};
}

// The old release's files after the tools changed a setting and added a label.
Files UsersFiles()
{
    // The rc file differs from kDefaultRc in two values, Halftone and the selected MediaSize,
    // which is the custom label's id. Copying the default over it would lose both.
    return {{"vdkx7620emfunc", kOldFunc + kFuncLine},
            {"vdkx7620emrc", "[kx7620em]\nHalftone=DITHER\nMediaSize=" + kLabel + "\n"},
            {"paperinfkx7620emqb1", kOldPaperInf + kPaperInfLine},
            {"ImagingArea", kOldImaging + kImagingLine},
            {"PaperDimension", kOldDimension + kDimensionLine}};
}

class ModelDataTest : public testing::Test {
protected:
    void WriteDefaults(const Files& files)
    {
        for (const auto& [name, content] : files)
            WriteFile(root_ / ("usr/share/vandrel-quilby/kx7620em/" + name), content);
    }
    void WriteInstalled(const Files& files)
    {
        for (const auto& [name, content] : files)
            WriteFile(root_ / (kInf + name), content);
    }
    RunResult RunScript(const std::vector<std::string>& args)
    {
        return RunOnRoot(root_, "/bin/sh", args);
    }
    RunResult Place()
    {
        return RunScript({kScript, root_ / "usr/share/vandrel-quilby/kx7620em", "kx7620em"});
    }
    // The map holds the files of the whole folder tree by relative path, so a forgotten temporary
    // or an extra file makes a comparison fail. A folder without files does not show up in it,
    // which is why the first install test checks customtape by its mode.
    Files Installed() { return ReadTree(root_ / kInf); }

    TempRoot root_;
};

TEST_F(ModelDataTest, FirstInstallCopiesEveryDefaultAndMakesTheCustomLabelFolder)
{
    WriteDefaults(NewDefaults());
    RunResult run = Place();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Installed(), NewDefaults());
    EXPECT_EQ(FileMode(root_ / (kInf + "vdkx7620emrc")), 0644u);
    EXPECT_EQ(FileMode(root_ / (kInf + "customtape")), 0755u);
}

TEST_F(ModelDataTest, UpgradeKeepsSettingsAndCustomLabelsAndAddsTheNewBuiltInMedia)
{
    WriteInstalled(UsersFiles());
    WriteFile(root_ / (kInf + "customtape/My Label.bin"), "record");
    WriteDefaults(NewDefaults());

    RunResult run = Place();
    ASSERT_EQ(run.status, 0) << run.err;
    Files expected = {
        {"vdkx7620emfunc", kNewFunc + kFuncLine},  // the label stays right after [CustomTape]
        {"vdkx7620emrc", UsersFiles()["vdkx7620emrc"]},
        {"paperinfkx7620emqb1", kNewPaperInf + kPaperInfLine},
        {"ImagingArea", kNewImaging + kImagingLine},
        {"PaperDimension", kNewDimension + kDimensionLine},
        {"customtape/My Label.bin", "record"},
    };
    EXPECT_EQ(Installed(), expected);
}

TEST_F(ModelDataTest, CustomLabelsStayAheadOfLinesAfterTheCustomTapeSection)
{
    // A newer definition file with a section after [CustomTape]: the labels
    // belong to [CustomTape], not at the end of the file.
    Files defaults = NewDefaults();
    defaults["vdkx7620emfunc"] = kNewFunc + "\n[Other]\nKey=1\n";
    WriteDefaults(defaults);
    WriteInstalled(UsersFiles());

    ASSERT_EQ(Place().status, 0);
    // kNewFunc ends with the [CustomTape] line, so the label goes directly below that line and
    // ahead of the blank line that leads to [Other].
    EXPECT_EQ(Installed()["vdkx7620emfunc"], kNewFunc + kFuncLine + "\n[Other]\nKey=1\n");
}

TEST_F(ModelDataTest, SecondRunChangesNothingAndRewritesNothing)
{
    WriteInstalled(UsersFiles());
    WriteDefaults(NewDefaults());
    ASSERT_EQ(Place().status, 0);
    const Files first = Installed();
    struct stat before {};
    ASSERT_EQ(stat((root_ / (kInf + "ImagingArea")).c_str(), &before), 0);

    ASSERT_EQ(Place().status, 0);
    EXPECT_EQ(Installed(), first);
    struct stat after {};
    ASSERT_EQ(stat((root_ / (kInf + "ImagingArea")).c_str(), &after), 0);
    // Equal content does not prove that nothing was written: a run that wrote the same bytes to a
    // temporary and renamed it over ImagingArea would pass the comparison above but give the file
    // another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ModelDataTest, ReplacedFilesKeepTheirModeAndALeftoverTemporaryDoesNotBlock)
{
    WriteInstalled(UsersFiles());
    // 0664 differs from the 0644 a first install gives, so a file replaced with default
    // permissions would show. chmod sets the bits regardless of the umask.
    chmod((root_ / (kInf + "PaperDimension")).c_str(), 0664);
    // Mode 0400 keeps an ordinary user from opening the leftover for writing, so the script has to
    // remove or replace it instead of writing into it.
    WriteFile(root_ / (kInf + "ImagingArea.vdnew"), "half written", 0400);
    WriteDefaults(NewDefaults());

    RunResult run = Place();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FileMode(root_ / (kInf + "PaperDimension")), 0664u);
    EXPECT_EQ(Installed()["ImagingArea"], kNewImaging + kImagingLine);
    EXPECT_FALSE(FileExists(root_ / (kInf + "ImagingArea.vdnew")));
}

struct BadCallCase {
    const char* name;
    std::vector<std::string> args;  // after the script; "@defaults" is the defaults folder
    int status;
    const char* message;
};

TEST_F(ModelDataTest, BadCallsChangeNothing)
{
    WriteDefaults(OldDefaults());
    // Status 2 stands for a call with wrong arguments and 1 for a well-formed call whose defaults
    // are missing. The last case names the folder of kx7620em but asks for kx6020, so an existing
    // folder is not enough.
    const BadCallCase cases[] = {
        {"no model", {"@defaults"}, 2, "usage: vdmodeldata <defaults-dir> <model>"},
        {"a model name that climbs out", {"@defaults", "../kx7620em"}, 2, "bad model name: ../kx7620em"},
        {"defaults of another model", {"@defaults", "kx6020"}, 1, "no defaults of kx6020"},
    };
    for (const BadCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {kScript};
        for (const std::string& arg : c.args)
            args.push_back(arg == "@defaults" ? root_ / "usr/share/vandrel-quilby/kx7620em" : arg);
        RunResult run = RunScript(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // This test installs nothing beforehand, so the mere presence of opt would show that a
        // refused call had begun to create folders.
        EXPECT_FALSE(FileExists(root_ / "opt"));
    }
}

}  // namespace
