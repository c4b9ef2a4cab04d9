// Command-line tests of rastertovandrelcups on a private root: the pages
// and the job's rc file it hands the print filter (here a stand-in that
// records them), its messages for CUPS, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/cups/rasterfixture.h"

using namespace vdtest;

namespace {

const char* const kFilterBin = VD_CUPS_FILTER_BIN;

// Stands in for rastertovandrelqb1: keeps its arguments, its rc file and its
// input below the root, and answers with a fixed stream; fails like the
// print filter does (an ERROR line, status 0) when the root holds stub.fail,
// and is killed after its whole stream when it holds stub.kill.
const char* const kStandIn =
    "#!/bin/sh\n"
    "root=\"$VD_SYSROOT\"\n"
    "printf '%s\\n' \"$@\" > \"$root/stub.args\"\n"
    "while [ $# -gt 1 ]; do [ \"$1\" = -rc ] && cp \"$2\" \"$root/stub.rc\"; shift; done\n"
    "cat > \"$root/stub.page\"\n"
    "if [ -f \"$root/stub.kill\" ]; then printf 'STREAM'; kill -KILL $$; fi\n"
    "if [ -f \"$root/stub.fail\" ]; then echo 'ERROR: Send data failed.' >&2; exit 0; fi\n"
    "printf 'STREAM'\n";

const char* const kModelRc =
    "[kx7620em]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\nVladst=OFF\nBrightness=0\n"
    "Contrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=OFF\nQuality=SPEED\n"
    "Resolution=300\nFeed=0\nMediaSize=102x152\nCollate=OFF\n";

const char* const kLabel = "VdL0A1E01E73A5C";

// The printable area of the 102 x 152 label on its sheet of 288 x 432 points.
RasterPageSpec LabelArea()
{
    RasterPageSpec page = Sheet102x152(1164, 1728);
    page.barX0 = 100;
    page.barY0 = 300;
    page.barX1 = 200;
    page.barY1 = 350;
    return page;
}

class CupsFilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string model = root_ / "opt/vandrel/Quilby/kx7620em";
        WriteFile(model + "/inf/vdkx7620emrc", kModelRc);
        WriteFile(model + "/inf/paperinfkx7620emqb1",
                  "102x152/102mm x 152mm:\t1164\t1728\n58X1/58mm:\t650\t1800\n" + std::string(kLabel) +
                      "/Test Label:\t318\t283\n");
        WriteFile(model + "/lpd/rastertovandrelqb1", kStandIn, 0755);
        MakeDirs(root_ / "tmp");
        ppd_ = ReadFile(std::string(VD_PPD_DIR) + "/kx7620em.ppd");
        ASSERT_NE(ppd_.find("*VdModelName: \"kx7620em\""), std::string::npos);
        WriteFile(root_ / "q.ppd", ppd_);
    }

    RunResult Print(const std::string& copies, const std::string& options, const std::vector<RasterPageSpec>& pages)
    {
        WriteRasterFile(root_ / "job.ras", pages);
        RunOptions run;
        run.env["PPD"] = root_ / "q.ppd";
        run.env["TMPDIR"] = root_ / "tmp";
        run.env["PRINTER"] = "q";
        return RunOnRoot(root_, kFilterBin, {"42", "someone", "title", copies, options, root_ / "job.ras"}, run);
    }

    std::string Sent() const { return FileExists(root_ / "stub.page") ? ReadFile(root_ / "stub.page") : ""; }
    std::string JobRc() const { return FileExists(root_ / "stub.rc") ? ReadFile(root_ / "stub.rc") : ""; }

    TempRoot root_;
    std::string ppd_;
};

TEST_F(CupsFilterFixture, HandsThePrintFilterPagesOfTheMediumsSizeAndTheJobsSettings)
{
    RunResult r = Print("2", "VdHalftone=BINARY VdMargin=5", {LabelArea()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "STREAM") << "the print filter's output goes to CUPS unchanged";
    EXPECT_NE(r.err.find("INFO: Printing page 1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PAGE: 1 2\n"), std::string::npos) << r.err;

    PageImage page = ReadPageImage(Sent());
    EXPECT_EQ(page.bytesPerPixel, 1) << "a grey raster goes on as a grey page";
    EXPECT_EQ(page.width, 1164);
    EXPECT_EQ(page.height, 1728);
    EXPECT_EQ(page.next, Sent().size()) << "exactly one page";
    EXPECT_EQ(std::vector<int>({page.blackX0, page.blackY0, page.blackX1, page.blackY1}),
              std::vector<int>({100, 300, 199, 349}));

    const std::string rc = JobRc();
    for (const char* line : {"[kx7620em]\n", "\nCopies=2\n", "\nHalftone=BINARY\n", "\nFeed=5\n",
                             "\nMediaSize=102x152\n", "\nQuality=SPEED\n"})
        EXPECT_NE(rc.find(line), std::string::npos) << line << " in\n" << rc;

    const std::string inf = root_ / "opt/vandrel/Quilby/kx7620em/inf";
    const std::string args = ReadFile(root_ / "stub.args");
    EXPECT_EQ(args.substr(0, args.find("-rc")), "-P\nq\n-pi\n" + inf + "/paperinfkx7620emqb1\n");
    EXPECT_TRUE(ListDirectory(root_ / "tmp").empty()) << "the job's work directory is removed";
}

TEST_F(CupsFilterFixture, SharpensGreyEdgesUnlessThePageIsAPhoto)
{
    struct Case {
        const char* name;
        const char* options;
        int edgeGrey;
        int expectedGrey;    // grey pixels on the page the print filter gets
        int expectedBlackX1; // last black column
        bool warned;
    } cases[] = {
        {"PPD default (auto): a dark grey edge becomes black", "", 100, 0, 200, false},
        {"PPD default (auto): a light grey edge becomes white", "", 160, 0, 199, false},
        {"VdPrintContent=photo keeps the grey", "VdPrintContent=photo", 100, 50, 200, false},
        {"print-content-optimize=photo keeps the grey", "print-content-optimize=photo", 160, 50, 199, false},
        {"print-content-optimize=text sharpens", "print-content-optimize=text", 160, 0, 199, false},
        {"VdPrintContent wins over print-content-optimize", "VdPrintContent=graphic print-content-optimize=photo",
         160, 0, 199, false},
        {"an unknown value is left out with a warning", "VdPrintContent=barcode print-content-optimize=photo", 160,
         50, 199, true},
    };
    for (const auto& c : cases) {
        RasterPageSpec page = LabelArea();
        page.edgeGrey = c.edgeGrey;
        RunResult r = Print("1", c.options, {page});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const PageImage sent = ReadPageImage(Sent());
        EXPECT_EQ(sent.greyPixels, c.expectedGrey) << c.name;
        EXPECT_EQ(sent.blackX1, c.expectedBlackX1) << c.name;
        EXPECT_EQ(r.err.find("WARNING: VdPrintContent=barcode is not a valid value") != std::string::npos, c.warned)
            << c.name << ": " << r.err;
    }
}

TEST_F(CupsFilterFixture, CropsAndPadsPagesIntoPlaceOnTheMedium)
{
    RasterPageSpec sheet = LabelArea();  // the whole sheet, 1200 x 1800 dots
    sheet.width = 1200;
    sheet.height = 1800;
    sheet.imagingBox[0] = sheet.imagingBox[1] = 0;
    sheet.imagingBox[2] = 288;
    sheet.imagingBox[3] = 432;
    RasterPageSpec small = LabelArea();  // a short raster lower on the page
    small.height = 100;
    small.imagingBox[3] = 423.6f - 24;
    small.barY0 = 0;
    small.barY1 = 100;
    RasterPageSpec ink = LabelArea();  // black-ink raster
    ink.colorSpace = 3;
    RasterPageSpec srgb = LabelArea();  // colour raster
    srgb.colorSpace = 19;
    srgb.barX0 = 10;

    RunResult r = Print("1", "", {sheet, small, ink, srgb, sheet});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sent = Sent();
    struct Expected {
        const char* name;
        int bytesPerPixel;
        std::vector<int> box;
    } expected[] = {
        {"whole sheet cropped by the margins", 1, {82, 265, 181, 314}},
        {"short raster placed 100 lines down, padded", 1, {100, 100, 199, 199}},
        {"ink raster", 1, {100, 300, 199, 349}},
        {"sRGB raster as a colour page", 3, {10, 300, 199, 349}},
        {"grey page after a colour page", 1, {82, 265, 181, 314}},
    };
    size_t at = 0;
    for (const auto& e : expected) {
        PageImage page = ReadPageImage(sent, at);
        EXPECT_EQ(page.bytesPerPixel, e.bytesPerPixel) << e.name;
        EXPECT_EQ(page.width, 1164) << e.name;
        EXPECT_EQ(page.height, 1728) << e.name;
        EXPECT_EQ(std::vector<int>({page.blackX0, page.blackY0, page.blackX1, page.blackY1}), e.box) << e.name;
        ASSERT_NE(page.next, 0u) << e.name;
        at = page.next;
    }
    EXPECT_EQ(at, sent.size());
    EXPECT_NE(r.err.find("PAGE: 5 1\n"), std::string::npos) << r.err;
}

TEST_F(CupsFilterFixture, PrintsOnACustomLabelNamedByItsSpecId)
{
    const std::string label(kLabel);
    WriteFile(root_ / "q.ppd", ppd_ + "*PageSize " + label + "/Test Label:\t\t\"          \"\n*ImageableArea " +
                                   label + "/Test Label:\t\"4.25 8.50 80.79 76.54\"\n*PaperDimension " + label +
                                   "/Test Label:\t\"85.04 85.04\"\n");
    RasterPageSpec page = LabelArea();
    page.width = 319;
    page.height = 284;
    page.pageSize[0] = page.pageSize[1] = 85.04f;
    page.imagingBox[0] = 4.25f;
    page.imagingBox[1] = 8.50f;
    page.imagingBox[2] = 80.79f;
    page.imagingBox[3] = 76.54f;
    page.pageSizeName = "";
    page.barX0 = page.barY0 = 0;
    page.barX1 = page.barY1 = 10;
    RunResult r = Print("1", "media=" + label, {page});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(JobRc().find("\nMediaSize=" + label + "\n"), std::string::npos) << JobRc();
    PageImage sent = ReadPageImage(Sent());
    EXPECT_EQ(sent.width, 318) << "the width of the label's paper information";
    EXPECT_EQ(sent.height, 283);
    EXPECT_EQ(std::vector<int>({sent.blackX0, sent.blackY0, sent.blackX1, sent.blackY1}),
              std::vector<int>({0, 0, 9, 9}));
}

// The raster header's page size name is a field of 64 bytes that need not
// end in a NUL: read within it, a name filling it is no PPD choice, and the
// job prints on the PPD's default medium.
TEST_F(CupsFilterFixture, APageSizeNameFillingItsWholeFieldIsReadWithinIt)
{
    RasterPageSpec page = LabelArea();
    page.pageSizeName = "102x152" + std::string(57, 'x');
    RunResult r = Print("1", "", {page});
    ASSERT_EQ(r.status, 0) << r.err;
    const PageImage sent = ReadPageImage(Sent());
    EXPECT_EQ(sent.width, 1164);
    EXPECT_EQ(sent.height, 1728);
    EXPECT_NE(JobRc().find("\nMediaSize=102x152\n"), std::string::npos) << JobRc();
}

TEST_F(CupsFilterFixture, RefusesJobsItCannotPrintAsTheyAre)
{
    RasterPageSpec highRes = LabelArea();
    highRes.dpi = 600;
    struct Case {
        const char* name;
        const char* copies;
        const char* options;
        RasterPageSpec page;
        const char* message;
    } cases[] = {
        {"600 dpi", "1", "", highRes, "300x300 dpi only"},
        {"a medium without paper information", "1", "PageSize=60x60", LabelArea(), "No paper information"},
        {"a copy count of 0", "0", "", LabelArea(), "Bad copy count"},
        {"a custom label only in the PPD", "1", "media=VdL0B1E01E73A5C", LabelArea(), "vdpapertoollpr_kx7620em"},
    };
    WriteFile(root_ / "q.ppd", ppd_ + "*PageSize VdL0B1E01E73A5C/Other Label:\t\t\"          \"\n");
    for (auto& c : cases) {
        c.page.pageSizeName = "";
        RunResult r = Print(c.copies, c.options, {c.page});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(std::string("ERROR: ")), std::string::npos) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ":\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(FileExists(root_ / "stub.args")) << c.name << ": the print filter was started";
    }
}

TEST_F(CupsFilterFixture, APrintFilterThatReportsAnErrorFailsTheJob)
{
    WriteFile(root_ / "stub.fail", "");
    RunResult r = Print("1", "", {LabelArea()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: Send data failed.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: The print filter failed"), std::string::npos) << r.err;
    EXPECT_TRUE(ListDirectory(root_ / "tmp").empty());
}

// What CUPS' log says must fit what the printer may have got: a print
// filter killed after its output can have sent the whole job.
TEST_F(CupsFilterFixture, AFailedPrintFilterIsReportedWithoutClaimingWhatWasPrinted)
{
    struct Case {
        const char* name;
        const char* marker;
        const char* expected;
    };
    const Case cases[] = {
        {"reported error", "stub.fail", "ERROR: The print filter failed (status 0).\n"},
        {"killed after its whole stream", "stub.kill",
         "ERROR: The print filter was killed (signal 9); the printer may have received the job in part or whole.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(root_ / c.marker, "");
        RunResult r = Print("1", "", {LabelArea()});
        std::filesystem::remove(root_ / c.marker);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("nothing was printed"), std::string::npos) << r.err;
    }
}

TEST_F(CupsFilterFixture, NeedsAPpdThatNamesTheModel)
{
    WriteFile(root_ / "q.ppd", "*PPD-Adobe: \"4.3\"\n*VdModelName: \"../kx7620em\"\n");
    RunResult r = Print("1", "", {LabelArea()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("names no printer model"), std::string::npos) << r.err;

    RunOptions run;
    run.unsetEnv = {"PPD"};
    r = RunOnRoot(root_, kFilterBin, {"1", "u", "t", "1", "", root_ / "job.ras"}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: No PPD"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(root_ / "stub.args"));
}

}  // namespace
