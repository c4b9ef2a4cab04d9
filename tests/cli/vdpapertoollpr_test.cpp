// Black-box tests of vdpapertoollpr on a private root: the model from the
// program name, the head and length checks, the custom label file, the
// model's data files and the queue's PPD through the CUPS tool it starts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/cli.h"

using namespace vdtest;

namespace {

using Tree = std::map<std::string, std::string>;

// The program takes its model from the part of argv[0] after vdpapertoollpr_, here kx7620em. Tool
// passes this path as argv[0] while the binary itself is kPaperLprBin, so the path need not exist
// in the private root.
const std::string kArgv0 = "/opt/vandrel/Quilby/kx7620em/lpd/vdpapertoollpr_kx7620em";
// There is no slash at the front: the same text serves as a path below the root and as the start
// of the keys ReadTree returns.
const std::string kInf = "opt/vandrel/Quilby/kx7620em/inf/";

// model is the spelling of the program name and display the capital one used for the printer. A
// call under a name without a model prints the text with both empty.
std::string LprUsage(const std::string& model, const std::string& display)
{
    return "===========================\n"
           " LPRng Paper Size Tool (v 1.0)\tCustom label formats for LPRng queues\n"
           " Usage: vdpapertoollpr_xxxx -P KX-xxxx Printer Name [-n add a Label Format Name (<=99 bytes) -w Media "
           "Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Label Format Name]\n"
           " For example:\n"
           " 1. Add a new Label Format with \"New Label Format\" name and 30mm width and 30mm length and 3mm label "
           "gap:\n"
           "\t\"vdpapertoollpr_" +
           model + " -P " + display +
           " -n Papar_Name -w 30 -h 30 -g 3.0 -b 3 -t 3 -r 1.5 -l 1.5 -e 11 -S [0/1/2] [-m 0.0 -o 0.0]\" [enter]\n"
           "\tCase of S=0,1 then program not need (-m 0.0  -o 0.0).\n"
           "\t-P Printer Name, eg. " +
           model +
           "\n"
           "\t-n New Label Name\n"
           "\t-w label width\n"
           "\t-h label length\n"
           "\t-g label spacing\n"
           "\t-b bottom margin\n"
           "\t-t top margin\n"
           "\t-r right margin\n"
           "\t-l left margin\n"
           "\t-e energyRank[optional]\n"
           "\t-S 0/1/2(0:Continuous Length Tape/1:Die-Cut Label/2:Media With Marks)\n"
           "\t-m mark\n"
           "\t-o mark offset\n"
           " 2. Remove the Label Format with \"New Label Format\" name:\n"
           "\t\"vdpapertoollpr_" +
           model + " -P " + display +
           " -d Papar_Name\" [enter]\n\n"
           "===========================\n";
}

const std::string kUsage = LprUsage("kx7620em", "KX7620EM");

const std::string kFunc =
    "[SelectionItem]\n"
    "CutAtEnd={OFF,ON}\n"
    "MediaSize={102x152,102x50}\n"
    "[CustomTape]\n";
// The selection stands between two other settings, so a tool that drops, moves or appends the
// MediaSize line instead of changing it in place fails the comparison.
const std::string kRc = "[kx7620em]\nCopies=1\nMediaSize=102x152\nCollate=OFF\n";
const std::string kPaperInf = "102x152/102mm x 152mm:\t1181\t1795\n102x50/102mm x 50mm:\t1181\t590\n";
const std::string kImagingArea = "ImagingArea\n102x152:\t4.25\t8.50\t284.88\t422.36\n";
const std::string kPaperDimension = "PaperDimension\n102x152:\t289.13\t430.87\n";
// VdMargin offers 3 mm alone here, yet PpdWithNewLabel expects constraints for 15 to 30 mm: they
// follow from the label length, not from the choices the PPD lists.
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
    "*PaperDimension 102x152/102mm x 152mm:\t\"289.13 430.87\"\n"
    "*OpenUI *VdMargin/Margin: PickOne\n"
    "*DefaultVdMargin: 3\n"
    "*VdMargin 3/3 mm: \"\"\n"
    "*CloseUI: *VdMargin\n";

// The 30 by 30 mm die-cut label with 3 mm gap, top and bottom and 1.5 mm
// left and right margins.
const std::vector<std::string> kAddNewLabel = {"-P", "q",  "-n", "New Label", "-w", "30", "-h", "30", "-g", "3",
                                               "-t", "3",  "-b", "3",         "-l", "1.5", "-r", "1.5", "-e", "9",
                                               "-S", "1"};

// A model installation with its data files, a queue "q" and the CUPS tool.
class ModelRoot {
public:
    ModelRoot()
    {
        WriteFile(Path(kInf + "vdkx7620emfunc"), kFunc);
        WriteFile(Path(kInf + "vdkx7620emrc"), kRc);
        WriteFile(Path(kInf + "paperinfkx7620emqb1"), kPaperInf);
        WriteFile(Path(kInf + "ImagingArea"), kImagingArea);
        WriteFile(Path(kInf + "PaperDimension"), kPaperDimension);
        // The tool does not create this folder: without it an add ends with an error before
        // another file is touched. It holds no files yet, so it does not show up in Files().
        MakeDirs(Path(kInf + "customtape"));
        WriteFile(Path("etc/cups/ppd/q.ppd"), kPpd);
        MakeDirs(Path("opt/vandrel/Quilby/kx7620em/lpd"));
        // The tool starts its CUPS counterpart from the lpd folder of the model, so the built
        // binary is linked in there. ADD_FAILURE is used because the fatal ASSERT macros return
        // from the function and cannot stand in a constructor.
        if (symlink(kPaperCupsBin, Path("opt/vandrel/Quilby/kx7620em/lpd/vdpapertoolcups").c_str()) != 0)
            ADD_FAILURE() << "cannot link the CUPS tool";
    }

    std::string Path(const std::string& rel) const { return root_ / rel; }
    std::string File(const std::string& rel) const { return ReadFile(Path(rel)); }
    std::string Inf(const std::string& name) const { return File(kInf + name); }
    Tree Files() const { return ReadTree(root_.Path()); }

    RunResult Tool(const std::vector<std::string>& args, RunOptions options = {}) const
    {
        if (options.argv0.empty())
            options.argv0 = kArgv0;
        return RunOnRoot(root_, kPaperLprBin, args, options);
    }

    // The spec id the definition file holds for a name.
    std::string IdOf(const std::string& name) const
    {
        std::istringstream lines(Inf("vdkx7620emfunc"));
        for (std::string line; std::getline(lines, line);) {
            // The line is an id of 15 characters, a slash and the name, so for New Label it has 16
            // + 9 = 25 characters. The exact length rules out trailing text, and since it is
            // checked first, substr(15) stays within the line.
            if (line.rfind("VdL", 0) == 0 && line.size() == 16 + name.size() && line.substr(15) == "/" + name)
                return line.substr(0, 15);
        }
        return "";
    }

private:
    TempRoot root_;
};

// The installation as set up, with a file replaced or added.
Tree InitialFiles(const Tree& changes = {})
{
    Tree files = {
        {kInf + "vdkx7620emfunc", kFunc},       {kInf + "vdkx7620emrc", kRc},
        {kInf + "paperinfkx7620emqb1", kPaperInf}, {kInf + "ImagingArea", kImagingArea},
        {kInf + "PaperDimension", kPaperDimension}, {"etc/cups/ppd/q.ppd", kPpd},
    };
    // An entry of changes wins over the standard content of its path, and a path that is not in
    // the standard set is added, so a test lists just the files it expects to differ.
    for (const auto& [path, content] : changes)
        files[path] = content;
    return files;
}

// The PPD with the 30 by 30 label under id.
std::string PpdWithNewLabel(const std::string& id)
{
    std::string ppd = kPpd;
    auto before = [&ppd](const std::string& line, const std::string& entry) {
        ppd.insert(ppd.find(line), entry);
    };
    before("*CloseUI: *PageSize", "*PageSize " + id + "/New Label:\t\t\"          \"\n");
    before("*CloseUI: *PageRegion", "*PageRegion " + id + "/New Label:\t\t\"          \"\n");
    // 30 mm are 85.04 points. The area starts at 1.5 mm (4.25) and 3 mm (8.50) and ends at 28.5 mm
    // (80.79) and 27 mm (76.54), so its last two numbers are edges and not a width and height.
    before("*ImageableArea 102x152", "*ImageableArea " + id + "/New Label:\t\"4.25 8.50 80.79 76.54\"\n");
    before("*PaperDimension 102x152", "*PaperDimension " + id + "/New Label:\t\"85.04 85.04\"\n");
    for (int m = 15; m <= 30; ++m)
        ppd += "*UIConstraints:\t*VdMargin " + std::to_string(m) + "\t*PageSize " + id + "\n";
    return ppd;
}

// Every file after the 30 by 30 label was added under id.
Tree FilesWithNewLabel(const std::string& id, const std::string& customLabelFile)
{
    // 318 and 283 are the printable 27 by 24 mm, cut down to whole dots at 300 dots per inch: 27 x
    // 300 / 25.4 is 318.9 and 24 x 300 / 25.4 is 283.5. The content of the .bin file comes in as a
    // parameter, so this tree checks where the file is and the record test checks what it holds.
    return InitialFiles({
        {kInf + "vdkx7620emfunc", kFunc + id + "/New Label\n"},
        {kInf + "paperinfkx7620emqb1", kPaperInf + id + "/New Label:\t318\t283\n"},
        {kInf + "ImagingArea", kImagingArea + id + ":\t4.25\t8.50\t80.79\t76.54\n"},
        {kInf + "PaperDimension", kPaperDimension + id + ":\t85.04\t85.04\n"},
        {kInf + "customtape/New Label.bin", customLabelFile},
        {"etc/cups/ppd/q.ppd", PpdWithNewLabel(id)},
    });
}

uint8_t Byte(const std::string& bytes, size_t offset)
{
    // at throws beyond the end instead of reading there. The cast keeps bytes from 0x80 up
    // positive where char is signed, so 0xFB is 251 and not -5.
    return static_cast<uint8_t>(bytes.at(offset));
}

unsigned Word(const std::string& bytes, size_t offset)
{
    // The low byte comes first: 480 is stored as E0 01 and read as 0xE0 + 1 x 256.
    return Byte(bytes, offset) | static_cast<unsigned>(Byte(bytes, offset + 1)) << 8;
}

TEST(LprModel, ComesFromTheProgramName)
{
    ModelRoot root;
    // The model is sought in the file name alone, so the 7650 of a folder does not count, and kx
    // without digits is no model. The case with three arguments makes four with the program name:
    // an option lacks its value, and the usage text for that comes before the check of the model.
    const struct {
        const char* argv0;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"/usr/local/sbin/vdpapertoollpr_kx7310e", {}, LprUsage("kx7310e", "KX7310E")},
        {"/opt/7650/vdpapertoollpr_kx7610e", {}, LprUsage("kx7610e", "KX7610E")},
        {"vdpapertoollpr_kx7650emvc", {}, LprUsage("kx7650emvc", "KX7650EMVC")},
        {"vdpapertoollpr", {"-P", "q", "-d", "A"}, "vdpapertoollpr is invalid.\n\n"},
        {"./bin/vdpapertoollpr_kx", {}, "./bin/vdpapertoollpr_kx is invalid.\n\n"},
        {"vdpapertoollpr", {"-P", "q", "-d"}, LprUsage("", "")},  // an even count comes first
        {"vdpapertoollpr_kx7620em", {"-P", "q"}, kUsage},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.argv0 = c.argv0;
        RunResult run = root.Tool(c.args, options);
        EXPECT_EQ(run.status, 0) << c.argv0;
        EXPECT_EQ(run.out, c.out) << c.argv0;
    }
    EXPECT_EQ(root.Files(), InitialFiles());
}

struct RefusalCase {
    const char* what;
    std::vector<std::string> args;
};

TEST(LprArguments, RefusesIncompleteOrInvalidRequestsWithTheUsageTextAndChangesNothing)
{
    ModelRoot root;
    // Media type 2 needs both -m and -o. For -st and -sd the low eight bits count, so 300 is
    // refused as 44. A slash in an added name would lead to another folder, as the name becomes
    // that of the .bin file, and an accepted line feed would put a second entry into the
    // definition file. Wide labels have a margin message of their own, so the 256 mm case sets 80
    // mm margins to meet the width limit instead.
    const RefusalCase cases[] = {
        {"no printer", {"-n", "A", "-w", "30", "-h", "30"}},
        {"length missing", {"-P", "q", "-n", "A", "-w", "30"}},
        {"a top margin does not stand in for the length", {"-P", "q", "-n", "A", "-w", "30", "-t", "30"}},
        {"add and remove together", {"-P", "q", "-n", "A", "-d", "A", "-w", "30", "-h", "30"}},
        {"neither add nor remove", {"-P", "q", "-w", "30", "-h", "30"}},
        {"media with marks without mark offset", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-S", "2", "-m", "5"}},
        {"media with marks without mark", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-S", "2", "-o", "2"}},
        {"option byte above 2", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-st", "300"}},
        {"second option byte above 2", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-sd", "3"}},
        {"slash in an added name", {"-P", "q", "-n", "a/b", "-w", "30", "-h", "30"}},
        {"name of 100 bytes", {"-P", "q", "-n", std::string(100, 'n'), "-w", "30", "-h", "30"}},
        {"width whose whole millimetres are 0", {"-P", "q", "-n", "A", "-w", "0.9", "-h", "30"}},
        {"width beyond what a spec id holds", {"-P", "q", "-n", "A", "-w", "256", "-h", "30", "-l", "80", "-r", "80"}},
        {"negative energy", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-e", "-1"}},
        {"negative gap", {"-P", "q", "-n", "A", "-w", "30", "-h", "30", "-g", "-3"}},
        {"unknown option", {"-P", "q", "-x", "1", "-d", "A"}},
        {"printer name of 2048 bytes", {"-P", std::string(2048, 'q'), "-d", "A"}},
        {"line feed in an added name", {"-P", "q", "-n", "A\nVdL011E01EF0001/B", "-w", "30", "-h", "30"}},
        {"carriage return in a removed name", {"-P", "q", "-d", "A\r"}},
        {"escape in a printer name", {"-P", "q\x1b", "-d", "A"}},
        {"line feed in a printer name", {"-P", "q\n-show", "-d", "A"}},
    };
    for (const auto& c : cases) {
        RunResult run = root.Tool(c.args);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, kUsage) << c.what;
    }
    EXPECT_EQ(root.Files(), InitialFiles());
}

struct GeometryCase {
    const char* what;
    std::vector<std::string> args;
    std::string message;  // empty: the label is added
};

TEST(LprGeometry, ChecksTheMarginsOfWideLabelsAndTheShortestLength)
{
    const std::string failed = "  Error: New custom paper failed.\n\n";
    const std::string margins = failed + "  Margin value error:\n    The Left Margin [-l] / Right Margin [-r] 's range is ";
    const std::string tape = failed + "  Ppaer length(-h) is too small:\n    The paper minimum length  is 12 mm !!\n";
    const std::string label = failed + "  Ppaer length(-h) is too small:\n    The paper minimum length is 6.4 mm !!\n";
    // The length is cut to whole millimetres before the check, so 6.9 counts as 6 and 7 is the
    // shortest label that passes the 6.4 mm limit. Continuous tape, -S 0, needs 12 mm. The upper
    // margin limit of 60.0 is half the width of 120 mm, while at 108 mm even a margin of 80
    // passes.
    const GeometryCase cases[] = {
        {"120 mm with 1.5 mm margins", {"-w", "120", "-h", "30", "-l", "1.5", "-r", "1.5"}, margins + "5.8mm-60.0mm\n"},
        {"120 mm, right margin past the range", {"-w", "120", "-h", "30", "-l", "6", "-r", "60.1"},
         margins + "5.8mm-60.0mm\n"},
        {"120 mm within the range", {"-w", "120", "-h", "30", "-l", "6", "-r", "60"}, ""},
        {"110 mm with 1.5 mm margins", {"-w", "110", "-h", "30", "-l", "1.5", "-r", "1.5"}, ""},
        {"108 mm takes any margins", {"-w", "108", "-h", "30", "-l", "80", "-r", "0"}, ""},
        {"tape of 11 mm", {"-w", "62", "-h", "11", "-S", "0"}, tape},
        {"tape of 12 mm", {"-w", "62", "-h", "12", "-S", "0"}, ""},
        {"label of 6 mm", {"-w", "62", "-h", "6", "-S", "1"}, label},
        {"label of 6.9 mm counts as 6", {"-w", "62", "-h", "6.9", "-S", "1"}, label},
        {"label of 7 mm", {"-w", "62", "-h", "7", "-S", "1"}, ""},
        {"marked media of 6 mm", {"-w", "62", "-h", "6", "-S", "2", "-m", "1", "-o", "1"}, label},
        {"margins are checked before the length", {"-w", "120", "-h", "5", "-S", "1"}, margins + "5.8mm-60.0mm\n"},
    };
    for (const auto& c : cases) {
        ModelRoot root;
        std::vector<std::string> args = {"-P", "q", "-n", "L"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = root.Tool(args);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, c.message) << c.what;
        if (c.message.empty()) {
            EXPECT_NE(root.IdOf("L"), "") << c.what << ": the label is added";
        } else {
            EXPECT_EQ(root.Files(), InitialFiles()) << c.what;
        }
    }
}

TEST(LprAdd, WritesTheCustomLabelFileTheDataFilesAndThePpd)
{
    ModelRoot root;
    RunResult run = root.Tool(kAddNewLabel);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const std::string id = root.IdOf("New Label");
    ASSERT_EQ(id.substr(0, 10), "VdL091E01E") << root.Inf("vdkx7620emfunc");
    const std::string record = root.Inf("customtape/New Label.bin");
    // record is read back from the same tree, so this comparison proves which files exist and what
    // the other six contain, but nothing about the record itself.
    EXPECT_EQ(root.Files(), FilesWithNewLabel(id, record));
    EXPECT_EQ(record.size(), 132u);
    EXPECT_EQ(record.substr(0, 6), std::string("\x1b\x69\x55\x77\x01\x3f", 6));
}

TEST(LprAdd, TheCustomLabelFileHoldsTheRecordOfTheLabel)
{
    ModelRoot root;
    ASSERT_EQ(root.Tool(kAddNewLabel).status, 0);
    const std::string bytes = root.Inf("customtape/New Label.bin");
    ASSERT_EQ(bytes.size(), 132u);
    // Offsets below count from the record, after the six leading bytes; 132 - 6 leaves 126 bytes.
    const std::string record = bytes.substr(6);
    EXPECT_EQ(Byte(record, 0), 9) << "energy";
    EXPECT_EQ(Byte(record, 1), 30) << "width";
    EXPECT_EQ(Word(record, 2), 30u) << "length";
    EXPECT_EQ(Word(record, 5), 480u) << "offset on the head";
    EXPECT_EQ(Word(record, 7), 318u) << "printable width";
    // 30 mm are 354 dots and each 3 mm margin is 35, so 354 - 70 gives 284. The paperinf entry has
    // 283 for the same label, which fits 24 mm converted in one step, so the two values are not
    // interchangeable.
    EXPECT_EQ(Word(record, 9), 284u) << "printable length";
    // The distance from one label to the next is length plus gap: 33 mm are 389.8 dots, cut to
    // 389.
    EXPECT_EQ(Word(record, 110), 389u) << "pitch";
    EXPECT_EQ(Word(record, 114), 35u) << "top";
    EXPECT_EQ(Word(record, 121), 35u) << "bottom";
    EXPECT_EQ(Byte(record, 120), 1) << "kind";
    // The string is read up to the first zero byte, so the text has to be terminated within the
    // record. The inch text below is rounded to one decimal: 30 / 25.4 is 1.18 and gives 1.2.
    EXPECT_EQ(std::string(record.c_str() + 76), "30mm x 30mm");
    EXPECT_EQ(std::string(record.c_str() + 92), "1.2\" x 1.2\"");
}

TEST(LprAdd, PassesTheOptionBytesAsTheirLowEightBits)
{
    // The accepted and refused values fit one rule: the low eight bits, taken as a signed number,
    // may not exceed 2. So -5 passes and is stored as FB, 258 becomes 2, and -128 passes as 80,
    // while the 300 of the refusal cases becomes 44 and is refused.
    const struct {
        const char* st;
        const char* sd;
        uint8_t byte123;
        uint8_t byte124;
    } cases[] = {
        {"-5", "2", 0xFB, 2},
        {"258", "-128", 2, 0x80},
    };
    for (const auto& c : cases) {
        ModelRoot root;
        std::vector<std::string> args = kAddNewLabel;
        args.insert(args.end(), {"-st", c.st, "-sd", c.sd});
        ASSERT_EQ(root.Tool(args).status, 0) << c.st;
        const std::string bytes = root.Inf("customtape/New Label.bin");
        ASSERT_EQ(bytes.size(), 132u);
        EXPECT_EQ(Byte(bytes, 6 + 123), c.byte123) << c.st;
        EXPECT_EQ(Byte(bytes, 6 + 124), c.byte124) << c.sd;
    }
}

TEST(LprAdd, TheEnergyRankIsTheGivenOneOrTheRecordsDefault)
{
    // A missing -e and -e 0 must not be confused: the first gives the record's default of 10, the
    // second a stored 0. 300 becomes 300 - 256 = 44.
    const struct {
        std::vector<std::string> energy;
        uint8_t byte0;
    } cases[] = {
        {{}, 10},
        {{"-e", "0"}, 0},
        {{"-e", "13"}, 13},
        {{"-e", "300"}, 44},  // low 8 bits
    };
    for (const auto& c : cases) {
        ModelRoot root;
        std::vector<std::string> args = {"-P", "q", "-n", "A", "-w", "62", "-h", "29", "-S", "1"};
        args.insert(args.end(), c.energy.begin(), c.energy.end());
        ASSERT_EQ(root.Tool(args).status, 0);
        const std::string bytes = root.Inf("customtape/A.bin");
        ASSERT_EQ(bytes.size(), 132u);
        EXPECT_EQ(Byte(bytes, 6), c.byte0) << (c.energy.empty() ? "no -e" : c.energy[1]);
    }
}

TEST(LprAdd, ReAddingANameReplacesTheOldLabelEverywhere)
{
    ModelRoot root;
    ASSERT_EQ(root.Tool({"-P", "q", "-n", "New Label", "-w", "50", "-h", "20", "-S", "1"}).status, 0);
    const std::string oldId = root.IdOf("New Label");
    ASSERT_NE(oldId, "");
    // The old label is the model's selection.
    WriteFile(root.Path(kInf + "vdkx7620emrc"), "[kx7620em]\nCopies=1\nMediaSize=" + oldId + "\nCollate=OFF\n");
    WriteFile(root.Path(kInf + "customtape/New Label.bin"), "stale");

    RunResult run = root.Tool(kAddNewLabel);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const std::string id = root.IdOf("New Label");
    EXPECT_NE(id, oldId);
    // The expected rc file selects 102x152 again: replacing the old label resets the selection
    // that named its id, and the new label does not take its place.
    EXPECT_EQ(root.Files(), FilesWithNewLabel(id, root.Inf("customtape/New Label.bin")));
    EXPECT_EQ(root.Inf("customtape/New Label.bin").size(), 132u);
}

TEST(LprAdd, PrinterNamesNeedingShellQuotesReachTheCupsToolUnchanged)
{
    ModelRoot root;
    // The name has quotes, a semicolon, spaces and a command substitution: a shell that saw it
    // unquoted would split it and run parts of it. The PPD under exactly this name has to change
    // and q.ppd has to stay as it is.
    const std::string printer = "my \"q\"; rm -rf x 'y' $(z)";
    const std::string ppd = "etc/cups/ppd/" + printer + ".ppd";
    WriteFile(root.Path(ppd), kPpd);
    std::vector<std::string> args = kAddNewLabel;
    args[1] = printer;
    RunResult run = root.Tool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(root.File(ppd), PpdWithNewLabel(root.IdOf("New Label")));
    EXPECT_EQ(root.File("etc/cups/ppd/q.ppd"), kPpd);
}

TEST(LprAdd, EntriesStartOnTheirOwnLineAndNeedACustomTapeSection)
{
    ModelRoot root;
    // Without a [CustomTape] section the definition file gets no entry, yet the other files do.
    // IdOf reads the definition file, so the id is taken from paperinf instead.
    WriteFile(root.Path(kInf + "vdkx7620emfunc"), "[SelectionItem]\nCutAtEnd={OFF,ON}\n");
    WriteFile(root.Path(kInf + "paperinfkx7620emqb1"), "102x152/102mm x 152mm:\t1181\t1795");
    WriteFile(root.Path(kInf + "ImagingArea"), "ImagingArea");
    RunResult run = root.Tool({"-P", "q", "-n", "A", "-w", "62", "-h", "100", "-S", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(root.Inf("vdkx7620emfunc"), "[SelectionItem]\nCutAtEnd={OFF,ON}\n");
    const std::string paperInf = root.Inf("paperinfkx7620emqb1");
    ASSERT_NE(paperInf.find("VdL"), std::string::npos) << paperInf;
    const std::string id = paperInf.substr(paperInf.find("VdL"), 15);
    EXPECT_EQ(id.substr(0, 10), "VdL013E064");
    // The missing line end is completed first. 62 by 100 mm without margins are 732 and 1181 dots
    // at 300 dots per inch.
    EXPECT_EQ(paperInf, "102x152/102mm x 152mm:\t1181\t1795\n" + id + "/A:\t732\t1181\n");
    EXPECT_EQ(root.Inf("ImagingArea"), "ImagingArea\n" + id + ":\t0.00\t0.00\t175.75\t283.46\n");
}

TEST(LprAdd, ALongNameIsRefusedByTheCupsToolButStillEntersTheDataFiles)
{
    ModelRoot root;
    // 33 bytes lie between the limits of the two tools, 32 for CUPS and 99 here. The CUPS tool
    // prints its usage text and exits with 0, so the caller sees no failure and goes on to the
    // data files.
    const std::string name(33, 'n');
    RunResult run = root.Tool({"-P", "q", "-n", name, "-w", "62", "-h", "100", "-S", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(" CUPS Paper Size Tool (v 1.0)"), std::string::npos) << run.out;
    EXPECT_EQ(root.File("etc/cups/ppd/q.ppd"), kPpd);
    EXPECT_NE(root.IdOf(name), "");
}

TEST(LprRemove, RemovesEveryEntryAndFallsBackToTheStandardMedium)
{
    ModelRoot root;
    ASSERT_EQ(root.Tool({"-P", "q", "-n", "Box", "-w", "50", "-h", "20", "-S", "1"}).status, 0);
    ASSERT_EQ(root.Tool(kAddNewLabel).status, 0);
    const std::string boxId = root.IdOf("Box");
    const std::string id = root.IdOf("New Label");
    const std::string box = root.Inf("customtape/Box.bin");
    const std::string record = root.Inf("customtape/New Label.bin");
    const std::string selecting = "[kx7620em]\nCopies=1\nMediaSize=";

    // Box is the model's selection; its removal selects 102x152 again.
    WriteFile(root.Path(kInf + "vdkx7620emrc"), selecting + boxId + "\nCollate=OFF\n");
    RunResult run = root.Tool({"-P", "q", "-d", "Box"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // FilesWithNewLabel holds kRc, so equality here also means that the selection went from Box's
    // id back to 102x152 while the other label kept its entries.
    Tree expected = FilesWithNewLabel(id, record);
    expected[kInf + "customtape/Box.bin"] = box;
    EXPECT_EQ(root.Files(), expected);

    run = root.Tool({"-P", "q", "-d", "Box"});
    EXPECT_EQ(run.status, 0) << "a name that is no longer there";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(root.Files(), expected);

    WriteFile(root.Path(kInf + "vdkx7620emrc"), selecting + id + "\nCollate=OFF\n");
    run = root.Tool({"-P", "q", "-d", "New Label"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // The custom label files stay.
    EXPECT_EQ(root.Files(),
              InitialFiles({{kInf + "customtape/New Label.bin", record}, {kInf + "customtape/Box.bin", box}}));
}

TEST(LprRemove, StopsWhereTheLabelIsMissingFromAModelFile)
{
    // In the PPD only: the PPD loses it, the data files stay.
    {
        ModelRoot root;
        ASSERT_EQ(root.Tool(kAddNewLabel).status, 0);
        // The removal stops at the definition file when the name has no entry there, so the lines
        // in paperinf, ImagingArea and PaperDimension stay in the expected tree although they hold
        // the label's id.
        Tree before = root.Files();
        WriteFile(root.Path(kInf + "vdkx7620emfunc"), kFunc);
        before[kInf + "vdkx7620emfunc"] = kFunc;
        before["etc/cups/ppd/q.ppd"] = kPpd;
        RunResult run = root.Tool({"-P", "q", "-d", "New Label"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(root.Files(), before);
    }
    // In the definition file but not in paperinf: only the definition entry goes.
    {
        ModelRoot root;
        ASSERT_EQ(root.Tool(kAddNewLabel).status, 0);
        const std::string id = root.IdOf("New Label");
        WriteFile(root.Path(kInf + "paperinfkx7620emqb1"), kPaperInf);
        // The rc file selects the label, yet it is expected unchanged: the run ends at paperinf
        // and does not get as far as the selection.
        WriteFile(root.Path(kInf + "vdkx7620emrc"), "[kx7620em]\nMediaSize=" + id + "\n");
        Tree before = root.Files();
        before[kInf + "vdkx7620emfunc"] = kFunc;
        before["etc/cups/ppd/q.ppd"] = kPpd;
        RunResult run = root.Tool({"-P", "q", "-d", "New Label"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(root.Files(), before);
    }
}

TEST(LprFailures, AMissingPpdChangesNoDataFile)
{
    ModelRoot root;
    const std::vector<std::string> remove = {"-P", "nope", "-d", "New Label"};
    RunResult run = root.Tool(remove);
    // 255 is what a parent sees for an exit code of -1. The CUPS tool itself ends with 1 for a
    // missing PPD, so its status is not passed on as it is.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "No such file or directory\n");
    EXPECT_EQ(root.Files(), InitialFiles());

    std::vector<std::string> add = kAddNewLabel;
    add[1] = "nope";
    run = root.Tool(add);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "No such file or directory\n");
    // The custom label file comes first and stays; nothing else changed.
    const std::string record = root.Inf("customtape/New Label.bin");
    EXPECT_EQ(record.size(), 132u);
    EXPECT_EQ(root.Files(), InitialFiles({{kInf + "customtape/New Label.bin", record}}));
}

TEST(LprFailures, ACupsToolThatCannotBeStartedChangesNoDataFile)
{
    ModelRoot root;
    const std::string tool = root.Path("opt/vandrel/Quilby/kx7620em/lpd/vdpapertoolcups");
    ASSERT_EQ(unlink(tool.c_str()), 0);
    RunResult run = root.Tool({"-P", "q", "-d", "New Label"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, tool + ": No such file or directory\n");
    EXPECT_EQ(root.Files(), InitialFiles());
}

TEST(LprFailures, ACustomLabelFileThatCannotBeWrittenStopsTheAddBeforeAnyChange)
{
    ModelRoot root;
    // rmdir works because the folder is empty. The .bin file is the first thing an add writes, so
    // with the folder gone neither the PPD nor a data file may change.
    ASSERT_EQ(rmdir(root.Path(kInf + "customtape").c_str()), 0);
    RunResult run = root.Tool(kAddNewLabel);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "  Error: cannot write the custom label file " + root.Path(kInf + "customtape/New Label.bin") +
                           ": No such file or directory\n");
    EXPECT_EQ(root.Files(), InitialFiles());
}

TEST(LprFailures, AFailedWriteOfThePpdLeavesEveryFileAsItWas)
{
    ModelRoot root;
    const std::string ppd = kPpd + "*PageSize VdL091E01EF0001/New Label:\t\t\"\"\n*% " + std::string(6000, 'p') + "\n";
    WriteFile(root.Path("etc/cups/ppd/q.ppd"), ppd);
    // The label stands in the definition file too, so there is something to lose if the data files
    // were edited although the PPD failed.
    const std::string func = kFunc + "VdL091E01EF0001/New Label\n";
    WriteFile(root.Path(kInf + "vdkx7620emfunc"), func);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    RunResult run = root.Tool({"-P", "q", "-d", "New Label"}, limited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "File too large\n");
    EXPECT_EQ(root.Files(), InitialFiles({{"etc/cups/ppd/q.ppd", ppd}, {kInf + "vdkx7620emfunc", func}}));
}

TEST(LprFailures, AFailedDataFileKeepsItsContentAndTheFilesAfterIt)
{
    ModelRoot root;
    // This file alone goes beyond the limit of 4096 bytes, so the add fails in the middle of its
    // sequence: .bin file, PPD, definition file, paperinf, ImagingArea, PaperDimension.
    const std::string imagingArea = kImagingArea + "# " + std::string(6000, 'i') + "\n";
    WriteFile(root.Path(kInf + "ImagingArea"), imagingArea);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    RunResult run = root.Tool(kAddNewLabel, limited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "File too large\n");
    // The PPD, the definition file and paperinf were done before; no rollback.
    const std::string id = root.IdOf("New Label");
    Tree expected = FilesWithNewLabel(id, root.Inf("customtape/New Label.bin"));
    expected[kInf + "ImagingArea"] = imagingArea;
    expected[kInf + "PaperDimension"] = kPaperDimension;
    EXPECT_EQ(root.Files(), expected);
}

TEST(LprFiles, RewrittenFilesKeepTheirPermissionBits)
{
    ModelRoot root;
    for (const char* name : {"vdkx7620emfunc", "paperinfkx7620emqb1", "ImagingArea", "PaperDimension", "vdkx7620emrc"})
        ASSERT_EQ(chmod(root.Path(kInf + name).c_str(), 0640), 0);
    ASSERT_EQ(root.Tool(kAddNewLabel).status, 0);
    // The modes are checked after both an add and a removal, so a step that put a new file in
    // place without carrying over the permission bits would show.
    ASSERT_EQ(root.Tool({"-P", "q", "-d", "New Label"}).status, 0);
    for (const char* name : {"vdkx7620emfunc", "paperinfkx7620emqb1", "ImagingArea", "PaperDimension", "vdkx7620emrc"})
        EXPECT_EQ(FileMode(root.Path(kInf + name)), 0640u) << name;
}

}  // namespace
