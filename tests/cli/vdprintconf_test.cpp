// Black-box tests of the settings tool: the real vdprintconf on a private
// root, checking the rc file, the messages and the exit status of each run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/cli.h"

using namespace vdtest;

namespace {

// Runs the settings tool as a separate program on temporary root directories and compares its exit
// status, printed text and the files it leaves with exact expected values. Most tests share one
// fixture that writes a definition file and a complete rc file before each run; the table tests
// build their own root per row instead, so rows cannot influence each other. Expected rc contents
// are derived from the starting text by replacing single lines, which also proves that the
// remaining lines came through unchanged. The model the tool works on follows from the program
// name it is started under, so the runs pass that name explicitly.
constexpr const char* kToolName = "vdprintconf_kx7620em";
constexpr const char* kModelDir = "opt/vandrel/Quilby/kx7620em/inf";

// Definition file of the test model: a few values allowed, two ranges, one
// custom label format.
constexpr const char* kDefinition =
    "# options of the model\n"
    "[SelectionItem]\n"
    "Copies={\"1~99\"}\n"
    "CutAtEnd={OFF,ON}\n"
    "Brightness={\"10~-10\"}\n"
    "Halftone={ERROR,DITHER}\n"
    "MediaSize={102x152,102x50}\n"
    "Resolution={300}\n"
    "[CustomTape]\n"
    "VdL0C0123456789/Test Label 1\n";

// Complete rc file in the order the tool writes it. Several values differ from the initial ones
// (Copies=2, CutAtEnd=ON, Brightness=-4, Quality=QUALITY, MediaSize=102x50), so a rewrite that
// dropped a setting and put the default back would fail the comparison.
constexpr const char* kRcFile =
    "[kx7620em]\n"
    "Copies=2\n"
    "CutLabel=0\n"
    "CutAtEnd=ON\n"
    "Trimtape=OFF\n"
    "Compress=OFF\n"
    "Vladst=OFF\n"
    "Brightness=-4\n"
    "Contrast=0\n"
    "Halftone=ERROR\n"
    "MirrorPrinting=OFF\n"
    "RotatePrinting=OFF\n"
    "Peeler=OFF\n"
    "Quality=QUALITY\n"
    "Resolution=300\n"
    "Feed=0\n"
    "MediaSize=102x50\n"
    "Collate=OFF\n";

// kRcFile with one line replaced.
std::string RcWith(const std::string& key, const std::string& value)
{
    // Each call starts again from kRcFile, so two calls cannot be chained; tests that expect
    // several changed lines edit the returned string further.
    std::string content = kRcFile;
    // The newline in front ties the key to the start of a line, and the + 1 steps over it. The key
    // must therefore name an existing line below the section header. For Copies, start is 11 and
    // end is 19, so the eight characters of "Copies=2" are replaced and the newline stays.
    const size_t start = content.find("\n" + key + "=") + 1;
    const size_t end = content.find('\n', start);
    return content.replace(start, end - start, key + "=" + value);
}

// Shorthand for runs that need a special program name, working directory or file size limit. Runs
// with the default limit of 0 still write whole rc files, so 0 stands for no limit.
RunOptions Named(const std::string& argv0, const std::string& workDir = {}, unsigned long fileSizeLimit = 0)
{
    RunOptions options;
    options.argv0 = argv0;
    options.workDir = workDir;
    options.fileSizeLimit = fileSizeLimit;
    return options;
}

// The test framework constructs a new fixture for each test, so every test has its own root and
// starts from the same two files.
class Printconf : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(funcPath, kDefinition);
        WriteFile(rcPath, kRcFile);
    }

    RunResult Tool(const std::vector<std::string>& args, RunOptions options = {})
    {
        // An empty program name would give the tool no model number to find, so the name of the
        // test model is filled in unless the caller chose one.
        if (options.argv0.empty())
            options.argv0 = kToolName;
        return RunOnRoot(root, kPrintconfBin, args, options);
    }

    // The order of these members matters: they are initialised top to bottom, and each path is
    // built from the ones above it.
    TempRoot root;
    const std::string infDir = root / kModelDir;
    const std::string funcPath = infDir + "/vdkx7620emfunc";
    const std::string rcPath = infDir + "/vdkx7620emrc";
};

// State of the root before a run. The first four values decide which input files exist and whether
// the rc file is well formed; the two blocked ones put a directory where the tool needs to create
// a file.
enum Setup { kNothing, kNoFunc, kNoRc, kBadRc, kBackupBlocked, kNewFileBlocked };

struct FailureRow {
    // Label added to every failed check, since all rows share the same assertion lines.
    const char* what;
    Setup setup;
    std::vector<std::string> args;
    int status;
    const char* err;  // "%R" stands for the rc path, "%F" for the definition path
};

// Fills the paths in only at run time because each row has its own root. The search restarts from
// the beginning after every replacement, so a path must not contain the marker it replaces, or the
// loop would not end. "%R.old" becomes the rc path followed by ".old".
std::string Expand(std::string text, const std::string& rcPath, const std::string& funcPath)
{
    for (size_t at; (at = text.find("%R")) != std::string::npos;)
        text.replace(at, 2, rcPath);
    for (size_t at; (at = text.find("%F")) != std::string::npos;)
        text.replace(at, 2, funcPath);
    return text;
}

// Pins both the codes and the order of the checks. The expected statuses are 1 for a file that
// cannot be used, 2 for an invalid option, 5 for a malformed rc file, 11 for a prohibited value
// and 12 for a number out of range.
TEST_F(Printconf, EachRefusedRunReportsItsCodeAndLeavesTheRcFileAlone)
{
    // Rows with two errors at once fix which is reported first: a wrong first argument beats a
    // missing definition file, and a missing rc file beats an odd argument count. "dither" is no
    // known keyword and gives 2, while BINARY is known but absent from the definition's Halftone
    // list and gives 11. In the row with three pairs the valid DITHER comes before the refused 99,
    // so an unchanged rc file shows that nothing is written until all pairs are accepted.
    const FailureRow rows[] = {
        {"one argument", kNothing, {"-P"}, 2, "Error: invalid option !!\n"},
        {"first argument not -P", kNothing, {"-p", "q", "-half", "DITHER"}, 2, "Error: -p q :invalid option !!\n"},
        {"-P checked before the definition file", kNoFunc, {"-x", "q"}, 2, "Error: -x q :invalid option !!\n"},
        {"definition file missing", kNoFunc, {"-P", "q", "-half", "DITHER"}, 1, "Error: %F :cannot open file !!\n"},
        {"rc file missing", kNoRc, {"-P", "q", "-half", "DITHER"}, 1, "Error: %R :cannot open file !!\n"},
        {"rc file missing reported before the odd count", kNoRc, {"-P", "q", "-half"}, 1,
         "Error: %R :cannot open file !!\n"},
        {"rc file missing reported before the full usage", kNoRc, {"-P", "q"}, 1, "Error: %R :cannot open file !!\n"},
        {"rc file malformed", kBadRc, {"-P", "q", "-half", "DITHER"}, 5,
         "Error: invalid printer name at rc-file !!\n"},
        {"option without setting", kNothing, {"-P", "q", "-half", "DITHER", "-brit"}, 2, "Error: invalid option !!\n"},
        {"option no item has", kNothing, {"-P", "q", "-color", "ON"}, 2, "Error: -color ON :invalid option !!\n"},
        {"language has no switch", kNothing, {"-P", "q", "-language", "us"}, 2,
         "Error: -language us :invalid option !!\n"},
        {"keyword in small letters", kNothing, {"-P", "q", "-half", "dither"}, 2,
         "Error: -half dither :invalid option !!\n"},
        {"media neither size nor custom label", kNothing, {"-P", "q", "-media", "Test Label 2"}, 2,
         "Error: -media Test Label 2 :invalid option !!\n"},
        {"keyword not allowed", kNothing, {"-P", "q", "-half", "BINARY"}, 11,
         "Error: -half BINARY :prohibited item is selected !!\n"},
        {"media not allowed", kNothing, {"-P", "q", "-media", "60x80PP"}, 11,
         "Error: -media 60x80PP :prohibited item is selected !!\n"},
        {"fixed resolution never allowed", kNothing, {"-P", "q", "-reso", "300"}, 11,
         "Error: -reso 300 :prohibited item is selected !!\n"},
        {"number above the range", kNothing, {"-P", "q", "-brit", "11"}, 12,
         "Error: -brit 11 :out of setting range !!\n"},
        {"number below the range", kNothing, {"-P", "q", "-brit", "-11"}, 12,
         "Error: -brit -11 :out of setting range !!\n"},
        {"text taken as 0 outside the copies range", kNothing, {"-P", "q", "-copy", "abc"}, 12,
         "Error: -copy abc :out of setting range !!\n"},
        {"no range read: only 0", kNothing, {"-P", "q", "-cont", "1"}, 12, "Error: -cont 1 :out of setting range !!\n"},
        {"second of three pairs refused", kNothing, {"-P", "q", "-half", "DITHER", "-brit", "99", "-cutend", "OFF"},
         12, "Error: -brit 99 :out of setting range !!\n"},
        {"backup cannot be made", kBackupBlocked, {"-P", "q", "-half", "DITHER"}, 1,
         "Error: %R.old :cannot open file !!\n"},
        {"rc file cannot be created", kNewFileBlocked, {"-P", "q", "-half", "DITHER"}, 1,
         "Error: %R :cannot open file !!\n"},
    };
    for (const auto& row : rows) {
        TempRoot fresh;
        const std::string inf = fresh / kModelDir;
        const std::string func = inf + "/vdkx7620emfunc";
        const std::string rc = inf + "/vdkx7620emrc";
        // The malformed content has a setting line ahead of the section header.
        std::string rcContent = row.setup == kBadRc ? "Copies=2\n[kx7620em]\n" : kRcFile;
        if (row.setup != kNoFunc)
            WriteFile(func, kDefinition);
        if (row.setup != kNoRc)
            WriteFile(rc, rcContent);
        else
            MakeDirs(inf);
        // The file inside makes ".old" a directory that is not empty, so it can be neither opened
        // for writing nor simply removed or replaced by a file.
        if (row.setup == kBackupBlocked)
            WriteFile(rc + ".old/keep", "");
        // Same obstacle for the new file. The expected message still names the rc path, not the
        // ".new" path.
        if (row.setup == kNewFileBlocked)
            WriteFile(rc + ".new/keep", "");
        const RunResult result = RunOnRoot(fresh, kPrintconfBin, row.args, Named(kToolName));
        EXPECT_EQ(result.status, row.status) << row.what;
        EXPECT_EQ(result.err, Expand(row.err, rc, func)) << row.what;
        EXPECT_EQ(result.out, "") << row.what;
        if (row.setup != kNoRc) {
            EXPECT_EQ(ReadFile(rc), rcContent) << row.what;
        } else {
            EXPECT_FALSE(FileExists(rc)) << row.what;
        }
        // Only the row that created ".old" itself may still have it. The row with the blocked new
        // file thus also checks that a failed rewrite leaves no backup behind.
        EXPECT_EQ(FileExists(rc + ".old"), row.setup == kBackupBlocked) << row.what;
    }
}

TEST_F(Printconf, AProgramNameWithoutAModelNumberIsInvalid)
{
    // Here the missing model number is reported on standard output with status 0, unlike the
    // refusals above, which use standard error and a nonzero status.
    const RunResult result = Tool({"-P", "q", "-half", "DITHER"}, Named("/usr/bin/vdprintconf"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "/usr/bin/vdprintconf is invalid.\n\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(rcPath), kRcFile);
}

// The whole program name is searched, directories included, and the order of the tool's table
// decides, not the position in the name. "vdprintconf_7620_7310" gives kx7310e although 7620
// stands first, and "./6020/7650/tool" gives kx7650emvc.
TEST_F(Printconf, TheFirstModelNumberInTableOrderChoosesTheModelWhereverItStands)
{
    // Run on an empty root: the definition path in the message shows the model.
    const struct {
        const char* argv0;
        // Full model name expected for the number, used both as directory name and inside the
        // definition file name.
        const char* model;
    } rows[] = {
        {"vdprintconf_kx7310e", "kx7310e"},
        {"vdprintconf7510", "kx7510e"},
        {"7520", "kx7520em"},
        {"vdprintconf_7610", "kx7610e"},
        {"vdprintconf_kx7650emvc", "kx7650emvc"},
        {"vdprintconf_kx6130m", "kx6130m"},
        {"vdprintconf_kx6020", "kx6020"},
        {"vdprintconf_7620_7310", "kx7310e"},
        {"/opt/vandrel/Quilby/kx7620em/lpd/vdprintconf", "kx7620em"},
        {"./6020/7650/tool", "kx7650emvc"},
    };
    for (const auto& row : rows) {
        TempRoot empty;
        const RunResult result = RunOnRoot(empty, kPrintconfBin, {"-P", "q"}, Named(row.argv0));
        const std::string func = empty.Path() + "/opt/vandrel/Quilby/" + row.model + "/inf/vd" + row.model + "func";
        EXPECT_EQ(result.status, 1) << row.argv0;
        EXPECT_EQ(result.err, "Error: " + func + " :cannot open file !!\n") << row.argv0;
    }
}

// The usage repeats the program name exactly as given, with its directory, and status 0 shows that
// a call without arguments is not treated as an error.
TEST_F(Printconf, WithoutArgumentsTheShortUsageNamesThePrinterGenerically)
{
    const RunResult result = Tool({}, Named("./lpd/vdprintconf_kx7620em"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "Usage:\n"
              "./lpd/vdprintconf_kx7620em -P [printer name] <[option command] [setting]>...\n\n");
    EXPECT_EQ(result.err, "");
}

// The list is wider than what the definition allows: BINARY and all sizes appear even though
// choosing some of them is refused with 11. The range written as "10~-10" is shown with the
// smaller bound first, and Contrast and Feed, which have no range in the definition, show 0 to 0.
// The custom label follows the built-in sizes.
TEST_F(Printconf, WithOnlyThePrinterTheFullUsageListsValuesRangesAndCustomLabels)
{
    const RunResult result = Tool({"-P", "label-queue"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Usage on label-queue:\n"
              "vdprintconf_kx7620em -P label-queue <[option command] [setting]>...\n"
              "\n"
              " -cutend : CutAtEnd\n"
              "   OFF       : OFF\n"
              "   ON        : ON\n"
              " -trimtape : Trimtape\n"
              "   OFF       : OFF\n"
              "   ON        : ON\n"
              " -compress : Compress\n"
              "   OFF       : Immediately after starting to receive data.\n"
              "   ON        : After one page of data is received\n"
              " -vladst : Vladst\n"
              "   OFF       : V Line adjust OFF\n"
              "   ON        : V Line adjust ON\n"
              " -brit  : Brightness\n"
              "   (-10 ~ 10) :   numerical value\n"
              " -cont  : Contrast\n"
              "   (0 ~ 0) :   numerical value\n"
              " -half  : Halftone\n"
              "   ERROR     : Error Diffusion\n"
              "   BINARY    : Binary\n"
              "   DITHER    : Dither\n"
              " -mirro : MirrorPrinting\n"
              "   OFF       : OFF\n"
              "   ON        : ON\n"
              " -rotate : RotatePrinting\n"
              "   OFF       : OFF\n"
              "   ON        : ON\n"
              " -peeler : Peeler\n"
              "   OFF       : OFF\n"
              "   ON        : ON\n"
              " -quality : Quality\n"
              "   SPEED     : Give priority to print speed\n"
              "   QUALITY   : Give priority to print quality\n"
              " -reso  : Resolution\n"
              "   300       : Normal(300 x 300 dpi)\n"
              " -feed  : Feed\n"
              "   (0 ~ 0) :   numerical value\n"
              " -media : MediaSize\n"
              "   102x152   : 102mm x 152mm\n"
              "   102x50    : 102mm x 50mm\n"
              "   76x26     : 76mm x 26mm\n"
              "   60x100    : 60mm x 100mm\n"
              "   60x100PP  : 60mm x 100mm PP\n"
              "   60x80     : 60mm x 80mm\n"
              "   60x80PP   : 60mm x 80mm PP\n"
              "   60x60     : 60mm x 60mm\n"
              "   60x60PP   : 60mm x 60mm PP\n"
              "   51x26     : 51mm x 26mm\n"
              "   50x35ALC  : 50mm x 35mm ALC\n"
              "   50x30     : 50mm x 30mm\n"
              "   40x60     : 40mm x 60mm\n"
              "   40x50     : 40mm x 50mm\n"
              "   40x40     : 40mm x 40mm\n"
              "   30x30     : 30mm x 30mm\n"
              "   102X1     : 102mm\n"
              "   90X1      : 90mm\n"
              "   76X1      : 76mm\n"
              "   60X1      : 60mm\n"
              "   58X1      : 58mm\n"
              "   Test Label 1 : Test Label 1\n"
              " -rcfile \n"
              "   The rc file full path\n");
    EXPECT_EQ(ReadFile(rcPath), kRcFile);
}

TEST_F(Printconf, ARunFromInitialSettingsWritesTheEighteenLineRcFile)
{
    // With only the section header present, every value not set by the run must come from the
    // initial settings.
    WriteFile(rcPath, "[kx7620em]\n");
    // A pair is needed to cause a rewrite, since the printer name alone prints the usage. Copies=1
    // therefore comes from this pair and does not show an initial value.
    const RunResult result = Tool({"-P", "q", "-copy", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(rcPath),
              "[kx7620em]\n"
              "Copies=1\n"
              "CutLabel=0\n"
              "CutAtEnd=OFF\n"
              "Trimtape=OFF\n"
              "Compress=OFF\n"
              "Vladst=OFF\n"
              "Brightness=0\n"
              "Contrast=0\n"
              "Halftone=ERROR\n"
              "MirrorPrinting=OFF\n"
              "RotatePrinting=OFF\n"
              "Peeler=OFF\n"
              "Quality=SPEED\n"
              "Resolution=300\n"
              "Feed=0\n"
              "MediaSize=102x152\n"
              "Collate=OFF\n");
}

TEST_F(Printconf, AppliedPairsAreWrittenWithTheFileModeKeptAndNoBackupLeft)
{
    // Mode 0640 differs from the usual 0644, so a replacement file created with ordinary
    // permissions would be noticed.
    WriteFile(rcPath, kRcFile, 0640);
    // A leftover backup must neither stop the run nor survive it.
    WriteFile(rcPath + ".old", "left by a run that was killed\n");
    // 10 is the upper end of the brightness range and 0 the only contrast allowed, so both bounds
    // are shown to be inclusive.
    const RunResult result = Tool({"-P", "q", "-half", "DITHER", "-brit", "10", "-cont", "0", "-cutend", "OFF"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::string expected = RcWith("Halftone", "DITHER");
    // 13 is the length of the old text "Brightness=-4"; the new text may have a different length.
    expected = expected.replace(expected.find("Brightness=-4"), 13, "Brightness=10");
    expected = expected.replace(expected.find("CutAtEnd=ON"), 11, "CutAtEnd=OFF");
    EXPECT_EQ(ReadFile(rcPath), expected);
    EXPECT_EQ(FileMode(rcPath), 0640u);
    // The exact listing rules out a remaining ".new" file as well as the backup.
    EXPECT_EQ(ListDirectory(infDir), (std::vector<std::string>{"vdkx7620emfunc", "vdkx7620emrc"}));
    EXPECT_FALSE(FileExists(root / "tmp/vdinkjet_lprng_debuglog.txt"));
}

// The definition line "VdL0C0123456789/Test Label 1" holds the id before the slash and the name
// after it. The option takes the name, while the rc file stores the id.
TEST_F(Printconf, ACustomLabelChosenByNameIsStoredByItsSpecIdAndKept)
{
    RunResult result = Tool({"-P", "q", "-media", "Test Label 1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(rcPath), RcWith("MediaSize", "VdL0C0123456789"));

    // The second run leaves the media alone, so it must recognise the stored id when reading the
    // rc file and write the same id back.
    result = Tool({"-P", "q", "-half", "DITHER"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected = RcWith("MediaSize", "VdL0C0123456789");
    expected.replace(expected.find("Halftone=ERROR"), 14, "Halftone=DITHER");
    EXPECT_EQ(ReadFile(rcPath), expected);

    // When an option is repeated the last pair wins, here replacing the custom label with an
    // ordinary size.
    result = Tool({"-P", "q", "-media", "Test Label 1", "-media", "102x152", "-half", "ERROR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(rcPath), RcWith("MediaSize", "102x152"));
}

TEST_F(Printconf, ASpecIdTheDefinitionFileNoLongerListsFallsBackToTheFirstSize)
{
    WriteFile(rcPath, RcWith("MediaSize", "VdL0CFFFFFFFFFF"));
    // CutAtEnd is already ON in the starting file, so this pair triggers a rewrite without
    // changing anything; the media line is the only expected difference.
    const RunResult result = Tool({"-P", "q", "-cutend", "ON"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(rcPath), RcWith("MediaSize", "102x152"));
}

TEST_F(Printconf, TheRcSectionNameAndTheOrderOfLinesComeFromTheRecord)
{
    // The rc file's own section name is what is written back; blanks, comments
    // and unknown or language lines disappear; missing items get defaults.
    WriteFile(rcPath, "# edited by hand\n[ my printer ]\n\nCollate = ON\nLanguage=canada\nColour=ON\nCopies=3\n");
    const RunResult result = Tool({"-P", "q", "-cutend", "ON"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Copies moves to the front though it was last in the input, and "[ my printer ]" loses its
    // blanks. CutAtEnd=ON comes from the command line, as the input has no such line.
    EXPECT_EQ(ReadFile(rcPath),
              "[myprinter]\nCopies=3\nCutLabel=0\nCutAtEnd=ON\nTrimtape=OFF\nCompress=OFF\nVladst=OFF\n"
              "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=OFF\n"
              "Quality=SPEED\nResolution=300\nFeed=0\nMediaSize=102x152\nCollate=ON\n");
}

TEST_F(Printconf, TheLastRcfileGivenIsUsedAsGivenAndTheOtherPairsStillApply)
{
    const std::string other = root / "elsewhere/my.rc";
    const std::string unused = root / "elsewhere/unused.rc";
    WriteFile(other, kRcFile);
    WriteFile(unused, kRcFile);
    // DITHER is given before the second -rcfile and must still end up in that file, so the choice
    // of rc file does not depend on where the option stands among the pairs.
    const RunResult result = Tool({"-P", "q", "-rcfile", unused, "-half", "DITHER", "-rcfile", other, "-cutend", "OFF"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected = RcWith("Halftone", "DITHER");
    expected.replace(expected.find("CutAtEnd=ON"), 11, "CutAtEnd=OFF");
    EXPECT_EQ(ReadFile(other), expected);
    // Neither the earlier -rcfile nor the model's own rc file may be touched.
    EXPECT_EQ(ReadFile(unused), kRcFile);
    EXPECT_EQ(ReadFile(rcPath), kRcFile);
}

TEST_F(Printconf, ARelativeRcfileIsTakenFromTheWorkingDirectory)
{
    const std::string work = root / "work";
    WriteFile(work + "/local.rc", kRcFile);
    // The tool is started with the work directory as its current directory, so the bare file name
    // resolves there and not next to the model's rc file.
    const RunResult result = Tool({"-P", "q", "-rcfile", "local.rc", "-half", "DITHER"}, Named(kToolName, work));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(work + "/local.rc"), RcWith("Halftone", "DITHER"));
}

TEST_F(Printconf, AnRcfilePathThatCannotBeReadIsRefusedWithNothingWritten)
{
    // The path given is a directory. On Linux opening one for reading can succeed and only the
    // read fails, so the tool has to report a failed read just like a failed open.
    const RunResult result = Tool({"-P", "q", "-rcfile", infDir, "-half", "DITHER"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: " + infDir + " :cannot open file !!\n");
    EXPECT_EQ(ListDirectory(infDir), (std::vector<std::string>{"vdkx7620emfunc", "vdkx7620emrc"}));
}

// The new content is 237 bytes long, so the limit stops it partway, just after "Compress" in the
// sixth line. The working directory is the model's directory, which makes the short name refer to
// the ordinary rc file.
TEST_F(Printconf, AWriteFailureDuringTheRewriteKeepsTheOldRcFileWhole)
{
    // The file size limit lets the new rc file grow to 64 bytes only; the
    // message (with the short relative rc path) still fits on standard error.
    const RunResult result = Tool({"-P", "q", "-rcfile", "vdkx7620emrc", "-half", "DITHER"},
                                  Named(kToolName, infDir, 64));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: vdkx7620emrc :cannot open file !!\n");
    // The old content must survive in full, not as a 64-byte beginning of the new one.
    EXPECT_EQ(ReadFile(rcPath), kRcFile);
    // The partly written file and the backup must both be gone after the failure.
    EXPECT_EQ(ListDirectory(infDir), (std::vector<std::string>{"vdkx7620emfunc", "vdkx7620emrc"}));
}

}  // namespace
