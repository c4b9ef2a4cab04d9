// Tests of the installation: the per-model layout below /opt/vandrel/Quilby
// in a staging root whatever the prefix, the CUPS and shared files where the
// prefix puts them, a reinstall keeping the user's data, and the installed
// tools working under their per-model names on that root.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/install.h"

using namespace vdtest;

namespace {

// Installs the suite into a temporary staging root and then checks the result from outside: by
// directory listing, file mode, file content, or by running an installed tool on that root. A
// test's first InstallSuite call is asserted, so a failed install ends the test before its file
// checks. Tests share no root, but rows of one table may share one, and in the settings tool test
// the rows also build on each other's changes. The constant below is joined with a model name to
// reach that model's inf and lpd directories.
const std::string kBase = "/opt/vandrel/Quilby/";

struct ModelLayoutCase {
    const char* model;
    bool hasLprPaperTool;  // the LPRng paper size tool knows six models only
};

TEST(InstallTest, EveryModelGetsItsDataFilesAndProgramsUnderPerModelNames)
{
    // One install serves the whole table, so the models are also checked side by side in the same
    // root.
    TempRoot root(BuildTreeRootBase());
    ASSERT_EQ(InstallSuite(root).status, 0);

    const ModelLayoutCase cases[] = {
        {"kx7310e", true}, {"kx7510e", true}, {"kx7520em", true}, {"kx7610e", true},
        {"kx7620em", true}, {"kx7650emvc", true}, {"kx6130m", false}, {"kx6020", false},
    };
    for (const ModelLayoutCase& c : cases) {
        const std::string m = c.model;
        SCOPED_TRACE(m);
        const std::string inf = root / (kBase + m + "/inf");
        const std::string lpd = root / (kBase + m + "/lpd");
        // The whole listing is compared, so an extra file fails as well as a missing one. The
        // expected names stand in byte order, capitals before small letters, and a new file must
        // be added at its sorted place.
        EXPECT_EQ(ListDirectory(inf), (std::vector<std::string>{"ImagingArea", "PaperDimension", "customtape",
                                                                "paperinf" + m + "qb1", "vd" + m + "func",
                                                                "vd" + m + "rc"}));
        // The listing above has shown that the directory exists; after a first install it must
        // hold nothing.
        EXPECT_EQ(ListDirectory(inf + "/customtape"), std::vector<std::string>{});
        EXPECT_EQ(FileMode(inf + "/vd" + m + "rc"), 0644u);

        // Built in sorted order too: the optional vdpapertoollpr_ name falls between
        // vdpapertoolcups and vdprintconf_, so it must be pushed before the latter. For kx7620em
        // this gives five names, for kx6020 four.
        std::vector<std::string> programs = {"rastertovandrelqb1", "vdlprfilter_" + m, "vdpapertoolcups"};
        if (c.hasLprPaperTool)
            programs.push_back("vdpapertoollpr_" + m);
        programs.push_back("vdprintconf_" + m);
        EXPECT_EQ(ListDirectory(lpd), programs);
        for (const std::string& program : programs)
            EXPECT_EQ(FileMode(lpd + "/" + program), 0755u) << program;
    }
}

struct PrefixCase {
    const char* prefix;
    std::string path;  // below the staging root
    mode_t mode;       // 0: must not exist
};

TEST(InstallTest, ModelDirectoriesAndCupsFilterStayPutWhateverThePrefix)
{
    // Keep rows with the same prefix together: the loop installs anew whenever the prefix differs
    // from the row before, so these two groups cost two installs.
    const PrefixCase cases[] = {
        // Debian's tools install with the prefix /usr.
        {"/usr", "opt/vandrel/Quilby/kx7620em/lpd/vdprintconf_kx7620em", 0755},
        {"/usr", "opt/vandrel/Quilby/kx7620em/inf/vdkx7620emrc", 0644},
        {"/usr", "usr/opt", 0},
        {"/usr", "usr/lib/cups/filter/rastertovandrelcups", 0755},
        {"/usr", "usr/share/ppd/vandrel/kx7620em.ppd", 0644},
        {"/usr", "usr/usr", 0},
        {"/usr", "usr/share/vandrel-quilby/kx7620em/vdkx7620emfunc", 0644},
        {"/usr", "usr/libexec/vandrel-quilby/vdmodeldata", 0755},
        {"/usr", "usr/bin/vdstreaminspect", 0755},
        {"/usr", "usr/share/man/man1/vdstreaminspect.1", 0644},
        {"/usr", "usr/" + InstalledDocDir() + "/README.md", 0644},
        {"/usr", "usr/" + InstalledDocDir() + "/docs/printer-application.md", 0644},
        {"/usr", "usr/" + InstalledDocDir() + "/docs/lprng.md", 0644},
        // CMake's default prefix: CUPS' filter directory and /opt do not move.
        {"/usr/local", "opt/vandrel/Quilby/kx6020/lpd/rastertovandrelqb1", 0755},
        {"/usr/local", "usr/local/opt", 0},
        {"/usr/local", "usr/lib/cups/filter/rastertovandrelcups", 0755},
        {"/usr/local", "usr/local/lib/cups", 0},
        {"/usr/local", "usr/local/share/ppd/vandrel/kx6020.ppd", 0644},
        {"/usr/local", "usr/local/bin/vdstreaminspect", 0755},
    };
    // Empty at first, which equals no row's prefix, so the first row creates the root before it is
    // dereferenced.
    std::string installedPrefix;
    std::unique_ptr<TempRoot> root;
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + ": " + c.path);
        if (installedPrefix != c.prefix) {
            // A new prefix needs a fresh root. The CUPS filter is expected at the same path under
            // both prefixes, so a copy left by the /usr install would hide its absence after the
            // /usr/local one.
            root = std::make_unique<TempRoot>(BuildTreeRootBase());
            ASSERT_EQ(InstallSuite(*root, "", c.prefix).status, 0);
            installedPrefix = c.prefix;
        }
        const std::string path = *root / c.path;
        if (c.mode == 0)
            EXPECT_FALSE(FileExists(path));
        else
            EXPECT_EQ(FileMode(path), c.mode);
    }
}

TEST(InstallTest, ReinstallKeepsTheUsersSettingsAndCustomLabels)
{
    TempRoot root(BuildTreeRootBase());
    ASSERT_EQ(InstallSuite(root, "kx7620em").status, 0);
    const std::string inf = root / (kBase + "kx7620em/inf/");
    // The contents as first installed are the base for the edits below and for the values expected
    // after the second install.
    const std::string rc = ReadFile(inf + "vdkx7620emrc");
    const std::string func = ReadFile(inf + "vdkx7620emfunc");
    const std::string imaging = ReadFile(inf + "ImagingArea");
    const std::string label = "VdL091E1906A1B2C";
    const std::string changedRc = "[kx7620em]\nHalftone=DITHER\nMediaSize=" + label + "\n";
    // Three of the edited files come with the installation and could be overwritten by it; the
    // label record does not, and would be lost only if its directory were cleared or replaced.
    WriteFile(inf + "vdkx7620emrc", changedRc);
    WriteFile(inf + "vdkx7620emfunc", func + label + "/My Label\n");
    WriteFile(inf + "ImagingArea", imaging + label + ":\t4.25\t4.25\t80.79\t51.02\n");
    WriteFile(inf + "customtape/My Label.bin", "record");

    ASSERT_EQ(InstallSuite(root, "kx7620em").status, 0);
    EXPECT_EQ(ReadFile(inf + "vdkx7620emrc"), changedRc);
    EXPECT_EQ(ReadFile(inf + "vdkx7620emfunc"), func + label + "/My Label\n");
    EXPECT_EQ(ReadFile(inf + "ImagingArea"), imaging + label + ":\t4.25\t4.25\t80.79\t51.02\n");
    EXPECT_EQ(ReadFile(inf + "customtape/My Label.bin"), "record");
    // Proves that the edit changed the file: were both texts equal, the rc check above would pass
    // even if the reinstall had restored the shipped file.
    EXPECT_NE(rc, changedRc);
}

struct SettingsRunCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* rcLine;  // a line the rc file must hold afterwards
};

TEST(InstallTest, InstalledSettingsToolEditsTheInstalledRcFile)
{
    TempRoot root(BuildTreeRootBase());
    ASSERT_EQ(InstallSuite(root, "kx7620em").status, 0);
    const std::string tool = root / (kBase + "kx7620em/lpd/vdprintconf_kx7620em");
    const std::string rc = root / (kBase + "kx7620em/inf/vdkx7620emrc");

    // The rows run in order on one rc file. The second looks for the MediaSize the first one
    // wrote; the two with status 12 expect values that no earlier row sets, so the refused 51 and
    // 2 must not have reached the file.
    const SettingsRunCase cases[] = {
        {"allowed values are written", {"-P", "label", "-half", "DITHER", "-media", "60x80"}, 0, "Halftone=DITHER"},
        {"a later run keeps the earlier settings", {"-P", "label", "-cutlabel", "1"}, 0, "MediaSize=60x80"},
        {"brightness beyond the model's range", {"-P", "label", "-brit", "51"}, 12, "Brightness=0"},
        {"feed below the shortest feed", {"-P", "label", "-feed", "2"}, 12, "Feed=3"},
        {"copies within range", {"-P", "label", "-copy", "999"}, 0, "Copies=999"},
    };
    for (const SettingsRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.argv0 = "vdprintconf_kx7620em";
        RunResult run = RunOnRoot(root, tool, c.args, options);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The line breaks on both sides make this a match of a whole line: Feed=3 is not found in
        // Feed=30. A setting on the very first line of the file would not be found either.
        EXPECT_NE(ReadFile(rc).find(std::string("\n") + c.rcLine + "\n"), std::string::npos) << ReadFile(rc);
    }
}

TEST(InstalledPaperToolTest, LprPaperToolTakesItsModelFromItsInstalledName)
{
    TempRoot root(BuildTreeRootBase());
    ASSERT_EQ(InstallSuite(root, "kx7620em").status, 0);
    RunOptions options;
    // The arguments carry no model, and the output must show it in capitals, KX7620EM, after the
    // tool's own name.
    options.argv0 = "vdpapertoollpr_kx7620em";
    RunResult run = RunOnRoot(root, root / (kBase + "kx7620em/lpd/vdpapertoollpr_kx7620em"), {"-P", "label"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("vdpapertoollpr_kx7620em -P KX7620EM"), std::string::npos) << run.out;
}

}  // namespace
