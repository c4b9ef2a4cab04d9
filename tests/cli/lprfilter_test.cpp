// End-to-end tests of printing through the LPRng input filter on a staging
// root made by installing the suite: PostScript and PDF jobs rendered with
// Ghostscript, printed by the print filter and checked with the inspector.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/install.h"
#include "tools/vdstreaminspect/sheetpng.h"
#include "tools/vdstreaminspect/streamparse.h"

using namespace vdtest;
using namespace vdinspect;

namespace {

const std::string kModelDir = "/opt/vandrel/Quilby/kx7620em/";
const char* const kGhostscript = "/usr/bin/gs";

// A staging root with model kx7620em and the inspector installed.
class PrintRoot {
public:
    PrintRoot() : root_(BuildTreeRootBase())
    {
        installed_ = InstallSuite(root_, "kx7620em").status == 0 && InstallSuite(root_, "common").status == 0;
        MakeDirs(root_ / "var/tmp");
    }

    bool Installed() const { return installed_; }
    const TempRoot& Root() const { return root_; }
    std::string Path(const std::string& rel) const { return root_ / rel; }
    std::string Inf(const std::string& file) const { return root_ / (kModelDir + "inf/" + file); }

    // Replaces the value of one setting in the model's rc file.
    void SetRc(const std::string& key, const std::string& value) const
    {
        std::string rc = ReadFile(Inf("vdkx7620emrc"));
        size_t at = rc.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        size_t end = rc.find('\n', at + 1);
        rc.replace(at + 1, end - at - 1, key + "=" + value);
        WriteFile(Inf("vdkx7620emrc"), rc);
    }

    // fileSizeLimit: not 0, the largest file the run may write (a write
    // beyond fails).
    RunResult Print(const std::string& job, const std::string& argv0 = "", unsigned long fileSizeLimit = 0) const
    {
        RunOptions options;
        options.input = job;
        options.argv0 = argv0;
        options.fileSizeLimit = fileSizeLimit;
        return RunOnRoot(root_, root_ / (kModelDir + "lpd/vdlprfilter_kx7620em"), {"-Plabel", "-w80", "-l66"},
                         options);
    }

private:
    TempRoot root_;
    bool installed_ = false;
};

class KeepLines : public LineSink {
public:
    void Line(const HeadLine& line) override { lines.push_back(line); }
    std::vector<HeadLine> lines;
};

struct Printout {
    int result = -1;
    StreamError error;
    StreamInfo info;
    std::vector<HeadLine> lines;
};

Printout Inspect(const std::string& stream)
{
    Printout printout;
    KeepLines sink;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    printout.result = ParseStream(bytes, printout.info, printout.error, &sink);
    printout.lines = std::move(sink.lines);
    return printout;
}

bool HasDot(const HeadLine& line, int dot)
{
    return (line[static_cast<size_t>(dot / 8)] & (0x80 >> (dot % 8))) != 0;
}

// The head dot of a page pixel: the first pixel of a line lies on the highest
// dot of the printable area, which starts rightOffset dots into the head line.
int HeadDot(int column, int rightOffset, int printWidth)
{
    return rightOffset + printWidth - 1 - column;
}

// Counts the dots set in a box of page pixels (rows and columns half-open).
int DotsInBox(const std::vector<HeadLine>& lines, int row0, int row1, int col0, int col1, int rightOffset,
              int printWidth)
{
    int dots = 0;
    for (int row = row0; row < row1; ++row) {
        for (int col = col0; col < col1; ++col)
            dots += HasDot(lines[static_cast<size_t>(row)], HeadDot(col, rightOffset, printWidth)) ? 1 : 0;
    }
    return dots;
}

std::string SampleLabel()
{
    return ReadFile(std::string(kSourceDir) + "/data/samples/label.ps");
}

// The sample's solid bar covers rows 300..400 and columns 100..1064 of its
// 1164 x 1728 page, white all around: checked two dots inside and outside.
void ExpectSampleBar(const Printout& printout)
{
    constexpr int kOffset = 58;  // 102 mm media: printable area from head dot 58
    constexpr int kWidth = 1164;
    ASSERT_EQ(printout.lines.size(), 1728u);
    EXPECT_EQ(DotsInBox(printout.lines, 302, 398, 102, 1062, kOffset, kWidth), 96 * 960);
    EXPECT_EQ(DotsInBox(printout.lines, 265, 298, 95, 1070, kOffset, kWidth), 0);
    EXPECT_EQ(DotsInBox(printout.lines, 402, 440, 95, 1070, kOffset, kWidth), 0);
}

TEST(LprFilterPrintTest, SampleLabelPrintsOneSheetWithItsBarInsideThePrintableArea)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    RunResult run = root.Print(SampleLabel());
    ASSERT_EQ(run.status, 0) << run.err;

    Printout printout = Inspect(run.out);
    ASSERT_EQ(printout.result, 0) << printout.error.offset << ": " << printout.error.message;
    ASSERT_EQ(printout.info.sheets.size(), 1u);
    const SheetInfo& sheet = printout.info.sheets[0];
    EXPECT_EQ(sheet.mediaType, 0x0B);
    EXPECT_EQ(sheet.lines, 1728u);
    EXPECT_EQ(sheet.announcedLines, 1728u);
    EXPECT_EQ(sheet.endByte, 0x1A);
    EXPECT_GE(sheet.firstDot, 58);
    EXPECT_LE(sheet.lastDot, 58 + 1164 - 1);
    ExpectSampleBar(printout);

    // No work file of the input filter or the print filter is left behind.
    EXPECT_EQ(ListDirectory(root.Path("var/tmp")), std::vector<std::string>{});

    // The installed inspector agrees and draws the bar where the page has it.
    const std::string streamPath = root.Path("label.prn");
    WriteFile(streamPath, run.out);
    RunResult inspect =
        vdtest::Run(root.Path("usr/bin/vdstreaminspect"), {"--png", root.Path("label"), streamPath});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("1 sheet(s)"), std::string::npos) << inspect.out;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    ASSERT_EQ(ReadSheetPng(root.Path("label-1.png"), width, height, pixels), 0);
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 1728);
    auto pixel = [&](int pageColumn, int row) { return pixels[static_cast<size_t>(row * width + 58 + pageColumn)]; };
    EXPECT_EQ(pixel(500, 350), 0);
    EXPECT_EQ(pixel(500, 280), 255);
}

TEST(LprFilterPrintTest, PdfJobPrintsLikeThePostScriptItWasMadeFrom)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    const std::string pdf = root.Path("label.pdf");
    RunResult convert = vdtest::Run(kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                           "-sOutputFile=" + pdf, std::string(kSourceDir) + "/data/samples/label.ps"});
    ASSERT_EQ(convert.status, 0) << convert.err;

    RunResult run = root.Print(ReadFile(pdf));
    ASSERT_EQ(run.status, 0) << run.err;
    Printout printout = Inspect(run.out);
    ASSERT_EQ(printout.result, 0) << printout.error.message;
    ASSERT_EQ(printout.info.sheets.size(), 1u);
    ExpectSampleBar(printout);
}

struct MediumCase {
    const char* mediaSize;
    int mediaType;
    uint32_t lines;
    int rightOffset;
    int printWidth;
};

TEST(LprFilterPrintTest, PageIsRenderedAtTheSizeOfTheRcFilesMedium)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    const MediumCase cases[] = {
        {"60x60", 0x0B, 673, 303, 673},
        {"30x30", 0x0B, 318, 481, 318},
        {"102X1", 0x0A, 1800, 58, 1164},
    };
    for (const MediumCase& c : cases) {
        SCOPED_TRACE(c.mediaSize);
        root.SetRc("MediaSize", c.mediaSize);
        RunResult run = root.Print(SampleLabel());
        ASSERT_EQ(run.status, 0) << run.err;
        Printout printout = Inspect(run.out);
        ASSERT_EQ(printout.result, 0) << printout.error.message;
        ASSERT_EQ(printout.info.sheets.size(), 1u);
        const SheetInfo& sheet = printout.info.sheets[0];
        EXPECT_EQ(sheet.mediaType, c.mediaType);
        EXPECT_EQ(sheet.lines, c.lines);
        EXPECT_GT(sheet.dots, 0u);
        EXPECT_GE(sheet.firstDot, c.rightOffset);
        EXPECT_LE(sheet.lastDot, c.rightOffset + c.printWidth - 1);
    }
}

TEST(LprFilterPrintTest, CustomLabelPrintsWithItsPaperInformationAndStoredRecord)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    // A 50 mm x 30 mm label "Shelf" with 1.5 mm side and 3 mm top and bottom
    // margins, entered as the paper size tools enter it.
    const std::string specId = "VdL053201E73A5C";
    auto append = [&](const std::string& file, const std::string& line) {
        WriteFile(root.Inf(file), ReadFile(root.Inf(file)) + line);
    };
    std::string func = ReadFile(root.Inf("vdkx7620emfunc"));
    func.replace(func.find("[CustomTape]\n"), 13, "[CustomTape]\n" + specId + "/Shelf\n");
    WriteFile(root.Inf("vdkx7620emfunc"), func);
    append("paperinfkx7620emqb1", specId + "/Shelf:\t555\t283\n");
    append("ImagingArea", specId + ":\t4.25\t8.50\t137.48\t76.54\n");
    append("PaperDimension", specId + ":\t141.73\t85.04\n");
    std::string record(126, '\0');
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>(i * 7 + 1);
    WriteFile(root.Inf("customtape/Shelf.bin"), std::string("\x1B\x69\x55\x77\x01\x3F", 6) + record);
    root.SetRc("MediaSize", specId);

    RunResult run = root.Print(SampleLabel());
    ASSERT_EQ(run.status, 0) << run.err;
    Printout printout = Inspect(run.out);
    ASSERT_EQ(printout.result, 0) << printout.error.message;
    // The stored record goes to the printer unchanged.
    EXPECT_EQ(run.out.substr(350 + 2 + 4 + 6, 126), record);
    ASSERT_EQ(printout.info.sheets.size(), 1u);
    const SheetInfo& sheet = printout.info.sheets[0];
    EXPECT_EQ(sheet.widthMm, 50);
    EXPECT_EQ(sheet.lines, 283u);
    // 555 printable dots, 18 dots from the edge of a 591-dot label centred
    // on the head: head dots 363 to 917.
    EXPECT_GE(sheet.firstDot, 363);
    EXPECT_LE(sheet.lastDot, 917);
}

struct RefusedJobCase {
    const char* name;
    std::string job;
    int status;
    const char* message;
};

TEST(LprFilterPrintTest, JobsThatCannotBePrintedSendNothing)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    const RefusedJobCase cases[] = {
        {"plain text", "Hello printer\n", 3, "neither PostScript nor PDF"},
        {"empty job", "", 3, "neither PostScript nor PDF"},
        {"PostScript with an error", "%!PS\n0 0 moveto nosuchoperator\nshowpage\n", 3, "Ghostscript could not render"},
        {"PostScript without a page", "%!PS\n", 3, "print filter ended with status 1"},
    };
    for (const RefusedJobCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = root.Print(c.job);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// The printer stream cannot be written whole into the input filter's work
// file (a file size limit below the stream and above its one spool file):
// the print filter stops the job with its message and status 0, and the
// input filter sends the printer nothing of it and has it tried again.
TEST(LprFilterPrintTest, AStreamThatCannotBeWrittenWholeSendsNothingAndIsTriedAgain)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    const RunResult clean = root.Print(SampleLabel());
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_GT(clean.out.size(), 488u + 1000u) << "the init commands and one sheet";

    const RunResult run = root.Print(SampleLabel(), "", clean.out.size() - 100);

    EXPECT_EQ(run.status, 1) << run.err;  // JFAIL: tried again later
    EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes of a stopped job reached the printer";
    EXPECT_NE(run.err.find("ERROR: Send data failed.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ERROR: the print filter stopped the job: Send data failed.\n"), std::string::npos)
        << run.err;
}

TEST(LprFilterPrintTest, BrokenInstallationStopsTheQueue)
{
    PrintRoot root;
    ASSERT_TRUE(root.Installed());
    RunResult noModel = root.Print(SampleLabel(), "vdlprfilter");
    EXPECT_EQ(noModel.status, 2);
    EXPECT_NE(noModel.err.find("no supported model number"), std::string::npos) << noModel.err;

    // The print filter's work runs in the input filter's own process: the
    // filter program is not needed to print.
    ASSERT_EQ(std::remove(root.Path(kModelDir + "lpd/rastertovandrelqb1").c_str()), 0);
    RunResult noFilter = root.Print(SampleLabel());
    EXPECT_EQ(noFilter.status, 0) << noFilter.err;
    EXPECT_NE(noFilter.out, "");

    const std::string paperInf = root.Inf("paperinfkx7620emqb1");
    ASSERT_EQ(std::rename(paperInf.c_str(), (paperInf + ".away").c_str()), 0);
    RunResult noPaperInf = root.Print(SampleLabel());
    EXPECT_EQ(noPaperInf.status, 2);
    EXPECT_EQ(noPaperInf.out, "");
    EXPECT_NE(noPaperInf.err.find("cannot open file"), std::string::npos) << noPaperInf.err;
    ASSERT_EQ(std::rename((paperInf + ".away").c_str(), paperInf.c_str()), 0);

    ASSERT_EQ(std::remove(root.Inf("vdkx7620emrc").c_str()), 0);
    RunResult noRc = root.Print(SampleLabel());
    EXPECT_EQ(noRc.status, 2);
    EXPECT_NE(noRc.err.find("cannot open file"), std::string::npos) << noRc.err;
}

}  // namespace
