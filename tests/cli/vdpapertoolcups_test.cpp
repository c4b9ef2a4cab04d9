// Black-box tests of vdpapertoolcups: custom labels added to and removed from
// a queue's PPD on a private root, its usage text, refusals and exit statuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testkit/cli.h"

using namespace vdtest;

namespace {

// Refusals and a call without arguments print this text on standard output, and the tests compare
// it byte for byte, tabs included. A refusal exits with 0 like a success, so the text is what
// tells the two apart.
const std::string kUsage =
    "===========================\n"
    " CUPS Paper Size Tool (v 1.0)\tCustom label formats for CUPS queues\n"
    " Usage: vdpapertoolcups -P Printer Name [-n add a Label Format Name (<=32 bytes) -w Media Width(unit:mm) -h "
    "Media Height(unit:mm)]/[-d delete Label Format Name]\n"
    " For example:\n"
    " 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm length:\n"
    "\t\"vdpapertoolcups -P lm250 -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n"
    " 2. Remove the Label Format with \"New Label Format\" name:\n"
    "\t\"vdpapertoolcups -P lm250 -d New\\ Label\\ Format\" [enter]\n\n"
    "===========================\n";

// A queue's PPD: the PageSize and PageRegion groups, defaults, areas and the
// margin option the constraints refer to.
const std::string kPpdHead =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: 102x152\n"
    "*PageSize 102x152/102mm x 152mm:\t\t\"          \"\n";
// The PPD is cut where a label's entries go in, so PpdWithLabel can join the pieces with the
// entries between them. The PageSize and PageRegion choices go before the *CloseUI line of their
// group, and the area and dimension entries go directly after their *Default line, ahead of the
// 102x152 entry.
const std::string kPpdPageRegion =
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n"
    "*DefaultPageRegion: 102x152\n"
    "*PageRegion 102x152/102mm x 152mm:\t\t\"          \"\n";
const std::string kPpdAreas =
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: 102x152\n";
const std::string kPpdArea = "*ImageableArea 102x152/102mm x 152mm:\t\"4.25 8.50 284.88 422.36\"\n";
const std::string kPpdDimensionDefault = "*DefaultPaperDimension: 102x152\n";
const std::string kPpdDimension = "*PaperDimension 102x152/102mm x 152mm:\t\"289.13 430.87\"\n";
const std::string kPpdTail =
    "*OpenUI *VdMargin/Margin: PickOne\n"
    "*DefaultVdMargin: 3\n"
    "*VdMargin 3/3 mm: \"\"\n"
    "*VdMargin 15/15 mm: \"\"\n"
    "*CloseUI: *VdMargin\n";
const std::string kPpd =
    kPpdHead + kPpdPageRegion + kPpdAreas + kPpdArea + kPpdDimensionDefault + kPpdDimension + kPpdTail;

// Both ends are included, so 29 and 30 give two lines. The ranges the tests expect are the margins
// up to 30 mm whose double reaches the label length: 15 to 30 for 29 mm, since 2 x 14 is 28, then
// 29 and 30 for 58 mm, and none for 70 mm, which would need 35.
std::string Constraints(const std::string& id, int first, int last)
{
    std::string lines;
    for (int m = first; m <= last; ++m)
        lines += "*UIConstraints:\t*VdMargin " + std::to_string(m) + "\t*PageSize " + id + "\n";
    return lines;
}

// The fixture PPD with one label added.
std::string PpdWithLabel(const std::string& id, const std::string& name, const std::string& area,
                         const std::string& dimension, const std::string& constraints)
{
    return kPpdHead + "*PageSize " + id + "/" + name + ":\t\t\"          \"\n" + kPpdPageRegion + "*PageRegion " +
           id + "/" + name + ":\t\t\"          \"\n" + kPpdAreas + "*ImageableArea " + id + "/" + name + ":\t\"" +
           area + "\"\n" + kPpdArea + kPpdDimensionDefault + "*PaperDimension " + id + "/" + name + ":\t\"" +
           dimension + "\"\n" + kPpdDimension + kPpdTail + constraints;
}

class CupsTool : public testing::Test {
protected:
    void SetUp() override { WriteFile(ppd_, kPpd); }

    RunResult Tool(const std::vector<std::string>& args, RunOptions options = {})
    {
        return RunOnRoot(root_, kPaperCupsBin, args, options);
    }

    // The spec id the PPD holds for a name, from its page size choice.
    std::string IdOf(const std::string& name)
    {
        const std::string choice = "*PageSize ";
        std::istringstream lines(ReadFile(ppd_));
        for (std::string line; std::getline(lines, line);) {
            // An id is 15 characters long and follows the 10 characters of the keyword, so the
            // slash before the name stands at offset 25. The colon in the pattern keeps Box from
            // matching a longer name such as Box2. The size check comes before compare, which
            // throws when its start lies beyond the end of the line.
            const std::string rest = "/" + name + ":";
            if (line.rfind(choice + "VdL", 0) == 0 && line.size() >= choice.size() + 15 + rest.size() &&
                line.compare(choice.size() + 15, rest.size(), rest) == 0)
                return line.substr(choice.size(), 15);
        }
        return "";
    }

    TempRoot root_;
    // Members are initialised in the order of declaration, so root_ has to come before ppdDir_,
    // and ppdDir_ before ppd_.
    const std::string ppdDir_ = root_ / "etc/cups/ppd";
    const std::string ppd_ = ppdDir_ + "/q.ppd";
};

TEST_F(CupsTool, PrintsTheUsageTextWithoutArguments)
{
    RunResult run = Tool({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
}

struct RefusalCase {
    const char* what;
    std::vector<std::string> args;
};

TEST_F(CupsTool, RefusesIncompleteOrInvalidRequestsWithTheUsageTextAndChangesNothing)
{
    // Width 256 does not fit the two hex digits a spec id has for it, where 29 is 1D and 255 would
    // be FF. A line feed accepted in a name or a spec id would start a PPD line of its own. The
    // length 2147483648 is one more than a signed 32-bit number holds.
    const RefusalCase cases[] = {
        {"an option without its value", {"-P", "q", "-d"}},
        {"no queue", {"-n", "A", "-w", "29", "-h", "70"}},
        {"length missing", {"-P", "q", "-n", "A", "-w", "29"}},
        {"a top margin does not stand in for the length", {"-P", "q", "-n", "A", "-w", "29", "-t", "70"}},
        {"add and remove together", {"-P", "q", "-n", "A", "-d", "A", "-w", "29", "-h", "70"}},
        {"neither add nor remove", {"-P", "q", "-w", "29", "-h", "70"}},
        {"width whose whole millimetres are 0", {"-P", "q", "-n", "A", "-w", "0.5", "-h", "70"}},
        {"width that is no number", {"-P", "q", "-n", "A", "-w", "x", "-h", "70"}},
        {"width beyond what a spec id holds", {"-P", "q", "-n", "A", "-w", "256", "-h", "70"}},
        {"length beyond a 32-bit field", {"-P", "q", "-n", "A", "-w", "29", "-h", "2147483648"}},
        {"negative margin", {"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-l", "-1"}},
        {"margin that is no finite number", {"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-b", "nan"}},
        {"negative media type", {"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-S", "-1"}},
        {"unknown option", {"-P", "q", "-x", "1", "-d", "A"}},
        {"queue with a slash", {"-P", "../q", "-d", "A"}},
        {"queue name of 1006 bytes", {"-P", std::string(1006, 'q'), "-d", "A"}},
        {"empty label name", {"-P", "q", "-d", ""}},
        {"label name of 33 bytes", {"-P", "q", "-n", std::string(33, 'n'), "-w", "29", "-h", "70"}},
        {"value of 33 bytes", {"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-g", std::string(33, '1')}},
        {"line feed in a label name", {"-P", "q", "-n", "A\n*PageSize evil", "-w", "29", "-h", "70"}},
        {"tab in a label name", {"-P", "q", "-d", "A\tB"}},
        {"delete character in a label name", {"-P", "q", "-d", "A\x7f"}},
        {"line feed in a queue name", {"-P", "q\n", "-d", "A"}},
        {"line feed in a spec id",
         {"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-specid", "VdL011D046F0001\n*x"}},
    };
    for (const auto& c : cases) {
        RunResult run = Tool(c.args);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, kUsage) << c.what;
        EXPECT_EQ(ReadTree(root_.Path()), (std::map<std::string, std::string>{{"etc/cups/ppd/q.ppd", kPpd}}))
            << c.what;
    }
}

struct ShowCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
};

TEST_F(CupsTool, ShowValueCountsFromWhereItIsRead)
{
    // Options take effect from left to right: -show 0 silences what is found after it, so an
    // unknown option ahead of it still prints the usage text. Silence covers the text alone; a
    // missing PPD still ends with status 1.
    const ShowCase cases[] = {
        {"silenced before a bad option", {"-show", "0", "-x", "1"}, 0, ""},
        {"a bad option before the show value still prints", {"-x", "1", "-show", "0"}, 0, kUsage},
        {"silenced usage for a missing queue", {"-show", "0", "-d", "A"}, 0, ""},
        {"any other value prints", {"-show", "2", "-d", "A"}, 0, kUsage},
        {"silenced file error", {"-show", "0", "-P", "nope", "-d", "A"}, 1, ""},
        {"file error", {"-P", "nope", "-d", "A"}, 1, "No such file or directory\n"},
        {"file error of an add", {"-P", "nope", "-n", "A", "-w", "29", "-h", "70"}, 1, "No such file or directory\n"},
    };
    for (const auto& c : cases) {
        RunResult run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
    EXPECT_EQ(ListDirectory(ppdDir_), std::vector<std::string>{"q.ppd"}) << "no PPD is created for a missing queue";
}

TEST_F(CupsTool, AddsTheLabelAsLastChoiceWithItsAreasAndNoConstraintsForSeventyMillimetres)
{
    // The given spec id replaces the generated one, so the whole PPD can be compared with fixed
    // text. Sizes turn into points as mm x 72 / 25.4: 29 mm gives 82.20 and 70 mm gives 198.43,
    // and without margins the imageable area covers the whole label.
    RunResult run = Tool({"-P", "q", "-n", "New Label", "-w", "29", "-h", "70", "-specid", "VdL091D046F0001"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel("VdL091D046F0001", "New Label", "0.00 0.00 82.20 198.43", "82.20 198.43", ""));
    EXPECT_EQ(ListDirectory(ppdDir_), std::vector<std::string>{"q.ppd"});
}

TEST_F(CupsTool, ALabelOfTwentyNineMillimetresForbidsMarginsFifteenToThirty)
{
    // The area uses the fractions: the right edge is 29.5 - 1.5 = 28 mm or 79.37 points, and the
    // top edge 29 - 3 = 26 mm or 73.70. The paper dimension takes whole millimetres, so 29.5 mm
    // becomes 29 mm or 82.20 points.
    RunResult run = Tool({"-P", "q", "-n", "Short", "-w", "29.5", "-h", "29", "-l", "1", "-r", "1.5", "-t", "3",
                          "-b", "2", "-g", "3", "-S", "1", "-specid", "VdL051D01DF0002"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel("VdL051D01DF0002", "Short", "2.83 5.67 79.37 73.70", "82.20 82.20",
                                           Constraints("VdL051D01DF0002", 15, 30)));
}

TEST_F(CupsTool, MakesOneSpecIdFromNameLengthSizeAndTime)
{
    ASSERT_EQ(Tool({"-P", "q", "-n", "New Label", "-w", "29", "-h", "70"}).status, 0);
    std::string id = IdOf("New Label");
    // The first ten characters are VdL, the name length 09, the width 1D and the length 046, in
    // hex. The remaining five are not known beforehand, so the id is read back from the PPD, and
    // the comparison below then proves that the label's four entries share it.
    ASSERT_EQ(id.substr(0, 10), "VdL091D046") << ReadFile(ppd_);
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel(id, "New Label", "0.00 0.00 82.20 198.43", "82.20 198.43", ""));
}

TEST_F(CupsTool, OptionsAreRecognisedByTheirFirstCharacters)
{
    // The start of the word decides, so -help 70 sets the height like -h 70 and does not ask for
    // the usage text.
    RunResult run = Tool({"-Printer", "q", "-name", "A", "-width", "29", "-help", "70", "-specidentity",
                          "VdL011D046F0003", "-showing", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel("VdL011D046F0003", "A", "0.00 0.00 82.20 198.43", "82.20 198.43", ""));
}

TEST_F(CupsTool, ReAddingANameReplacesTheOldLabel)
{
    ASSERT_EQ(Tool({"-P", "q", "-n", "Box", "-w", "50", "-h", "20", "-specid", "VdL0332014F0004"}).status, 0);
    ASSERT_EQ(Tool({"-P", "q", "-n", "Box", "-w", "29", "-h", "70"}).status, 0);
    std::string id = IdOf("Box");
    // The name alone decides what is replaced. The generated id differs from the old one at the
    // width digits, 1D against 32, and the empty constraints below mean that no line for the old
    // 20 mm label may stay behind.
    EXPECT_NE(id, "VdL0332014F0004");
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel(id, "Box", "0.00 0.00 82.20 198.43", "82.20 198.43", ""));
}

TEST_F(CupsTool, RemovingALabelRestoresThePpdAndResetsDefaultsThatNamedIt)
{
    ASSERT_EQ(Tool({"-P", "q", "-n", "Box", "-w", "50", "-h", "20", "-specid", "VdL0332014F0004"}).status, 0);
    // The name contains VdL itself, so a search for the id must not stop at the VdL inside the
    // name.
    ASSERT_EQ(Tool({"-P", "q", "-n", "My VdL tape", "-w", "29", "-h", "70", "-specid", "VdL0B1D046F0005"}).status,
              0);

    RunResult run = Tool({"-P", "q", "-d", "Box"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel("VdL0B1D046F0005", "My VdL tape", "0.00 0.00 82.20 198.43",
                                           "82.20 198.43", ""));

    // The label as every default of the queue.
    std::string defaults = ReadFile(ppd_);
    for (const char* keyword : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"}) {
        std::string from = std::string("*Default") + keyword + ": 102x152\n";
        // The default lines get a carriage return, so the id must be recognised although the line
        // feed does not come right after it. The tool writes the reset line anew, with a tab
        // before 102x152 and a plain line feed, which is what the expected text below holds.
        defaults.replace(defaults.find(from), from.size(),
                         std::string("*Default") + keyword + ": VdL0B1D046F0005\r\n");
    }
    WriteFile(ppd_, defaults);
    ASSERT_EQ(Tool({"-P", "q", "-d", "My VdL tape"}).status, 0);
    std::string expected = kPpd;
    for (const char* keyword : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"}) {
        std::string from = std::string("*Default") + keyword + ": 102x152\n";
        expected.replace(expected.find(from), from.size(), std::string("*Default") + keyword + ":\t102x152\n");
    }
    EXPECT_EQ(ReadFile(ppd_), expected);
}

TEST_F(CupsTool, RemovingANameThatIsNotThereChangesNothing)
{
    // The name stands only in a PageRegion choice: only PageSize choices count.
    const std::string ppd = kPpd + "*PageRegion VdL051D046F0006/Ghost:\t\t\"          \"\n";
    WriteFile(ppd_, ppd);
    // 102x152 is the id of a built-in size, not a label name, so naming it must not remove the
    // medium that the four size defaults refer to.
    for (const char* name : {"Ghost", "102x152", "New Label"}) {
        RunResult run = Tool({"-P", "q", "-d", name});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(ReadFile(ppd_), ppd) << name;
    }
}

TEST_F(CupsTool, CopiesLineEndsAndLongLinesAndStartsConstraintsOnTheirOwnLine)
{
    const std::string longLine = "*% " + std::string(3000, 'c') + "\r\n";
    // This PPD has no PageRegion group, no areas and no line end after its last line. The label
    // gets just its PageSize choice and the constraints, the missing line feed is added before
    // them, and the new lines end in a plain line feed although the others end in a carriage
    // return and line feed.
    const std::string ppd = "*PPD-Adobe: \"4.3\"\r\n" + longLine + "*CloseUI: *PageSize\r\n*LastLine: x";
    WriteFile(ppd_, ppd);
    ASSERT_EQ(Tool({"-P", "q", "-n", "A", "-w", "29", "-h", "58", "-specid", "VdL011D03AF0007"}).status, 0);
    EXPECT_EQ(ReadFile(ppd_), "*PPD-Adobe: \"4.3\"\r\n" + longLine +
                                  "*PageSize VdL011D03AF0007/A:\t\t\"          \"\n*CloseUI: *PageSize\r\n*LastLine: x\n" +
                                  Constraints("VdL011D03AF0007", 29, 30));
}

TEST_F(CupsTool, KeepsThePermissionBitsOfThePpd)
{
    WriteFile(ppd_, kPpd, 0640);
    ASSERT_EQ(Tool({"-P", "q", "-n", "A", "-w", "29", "-h", "70"}).status, 0);
    EXPECT_EQ(FileMode(ppd_), 0640u);
    ASSERT_EQ(Tool({"-P", "q", "-d", "A"}).status, 0);
    EXPECT_EQ(FileMode(ppd_), 0640u);
    EXPECT_EQ(ReadFile(ppd_), kPpd);
}

TEST_F(CupsTool, AFailedWriteLeavesThePpdAsItWas)
{
    // Larger than the file size limit the run gets.
    const std::string ppd = kPpd + "*% " + std::string(6000, 'p') + "\n*PageSize VdL011D046F0008/A:\t\t\"x\"\n";
    WriteFile(ppd_, ppd);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    // The file already holds a label A, so the second request has to replace it and the third to
    // remove it. If the old entry left the PPD before the new text was completely written, the
    // failed run would lose it.
    const std::vector<std::vector<std::string>> requests = {
        {"-P", "q", "-n", "B", "-w", "29", "-h", "70"},
        {"-P", "q", "-n", "A", "-w", "29", "-h", "70"},
        {"-P", "q", "-d", "A"},
    };
    for (const auto& args : requests) {
        RunResult run = Tool(args, limited);
        EXPECT_EQ(run.status, 1) << args[2] << " " << args[3];
        EXPECT_EQ(run.out, "File too large\n") << args[2] << " " << args[3];
        EXPECT_EQ(ReadTree(root_.Path()), (std::map<std::string, std::string>{{"etc/cups/ppd/q.ppd", ppd}}));
    }
}

TEST_F(CupsTool, AStaleTemporaryDoesNotBlockTheEdit)
{
    // The edit has to overwrite or remove the leftover, and none of its text may reach the PPD.
    // The directory listing below shows that the name is free again afterwards.
    WriteFile(ppd_ + ".$$$", "left over from a crash\n");
    ASSERT_EQ(Tool({"-P", "q", "-n", "A", "-w", "29", "-h", "70", "-specid", "VdL011D046F0009"}).status, 0);
    EXPECT_EQ(ReadFile(ppd_), PpdWithLabel("VdL011D046F0009", "A", "0.00 0.00 82.20 198.43", "82.20 198.43", ""));
    EXPECT_EQ(ListDirectory(ppdDir_), std::vector<std::string>{"q.ppd"});
}

}  // namespace
