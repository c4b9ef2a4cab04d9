// Command-line tests of rastertovandrelcups on a private root: the printer's
// stream it writes on its standard output, compared byte for byte with the
// stream of the print filter program rastertovandrelqb1 run on the page
// images and the settings the job should come to, its messages for CUPS,
// and its exit status.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/cups/rasterfixture.h"
#include "tests/support/filter_rc.h"

using namespace vdtest;

namespace {

const char* const kCupsFilterBin = VD_CUPS_FILTER_BIN;
const std::string kModelHome = "opt/vandrel/Quilby/kx7620em";

// The model's own settings, where they differ from the plain values of a
// filter job's rc file: error diffusion on the 102 x 152 label.
const std::map<std::string, std::string> kModelSettings = {{"Halftone", "ERROR"}, {"MediaSize", "102x152"}};

// The rc text of the model's settings with the given items changed.
std::string Settings(const std::map<std::string, std::string>& changes = {})
{
    std::map<std::string, std::string> items = changes;
    items.insert(kModelSettings.begin(), kModelSettings.end());
    return FilterRcText(items);
}

const char* const kLabel = "VdL0A1E01E73A5C";
const char* const kLabelName = "Test Label";

// The printable area of the 102 x 152 label on its sheet of 288 x 432 points.
RasterPageSpec LabelArea()
{
    // The bar's ends are excluded here, while ReadPageImage reports the last black pixel itself. A
    // bar from 100 to 200 and 300 to 350 is therefore expected as 100, 300, 199, 349.
    RasterPageSpec page = Sheet102x152(1164, 1728);
    page.barX0 = 100;
    page.barY0 = 300;
    page.barX1 = 200;
    page.barY1 = 350;
    return page;
}

using Colour = std::array<unsigned char, 3>;  // samples in the raster's order

// A one-page job of a colour (sRGB) raster, white with the page's bar in
// one colour.

// A page image as the CUPS filter should hand it to the print filter: white
// with a box from (x0, y0) to (x1, y1), ends included, black or, on a
// colour page, of the given colour; the column just right of the box has
// the level edge (0 black, 255 white, or a grey kept as it was).
struct ExpectedPage {
    int bytesPerPixel;  // 1: grey (P5), 3: colour (P6)
    int width;
    int height;
    int x0, y0, x1, y1;
    int edge = 255;
    Colour box = {0, 0, 0};
};

std::string PageImageBytes(const ExpectedPage& page)
{
    std::string image = (page.bytesPerPixel == 3 ? "P6\n" : "P5\n") + std::to_string(page.width) + " " +
                        std::to_string(page.height) + "\n255\n";
    const size_t start = image.size();
    const auto bytesPerPixel = static_cast<size_t>(page.bytesPerPixel);
    image.resize(start + static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * bytesPerPixel,
                 '\xff');
    auto paint = [&](int x, int y, const Colour& colour) {
        const size_t at =
            start + (static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)) * bytesPerPixel;
        for (size_t i = 0; i < bytesPerPixel; ++i)
            image[at + i] = static_cast<char>(colour[i]);
    };
    const auto edge = static_cast<unsigned char>(page.edge);
    for (int y = page.y0; y <= page.y1; ++y) {
        for (int x = page.x0; x <= page.x1; ++x)
            paint(x, y, page.box);
        if (page.x1 + 1 < page.width)
            paint(page.x1 + 1, y, {edge, edge, edge});
    }
    return image;
}

// The 102 x 152 label's page with the raster of LabelArea() on it.
ExpectedPage LabelAreaPage(int edge = 255)
{
    return {1, 1164, 1728, 100, 300, 199, 349, edge};
}

class CupsFilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(root_ / (kModelHome + "/inf/vdkx7620emrc"), Settings());
        WriteFile(root_ / (kModelHome + "/inf/paperinfkx7620emqb1"),
                  "102x152/102mm x 152mm:\t1164\t1728\n58X1/58mm:\t650\t1800\n" + std::string(kLabel) + "/" +
                      kLabelName + ":\t318\t283\n");
        for (const char* dir : {"tmp", "var/tmp"}) {
            MakeDirs(root_ / dir);
            std::filesystem::permissions(root_ / dir, std::filesystem::perms(01777));
        }
        ppd_ = ReadFile(std::string(VD_PPD_DIR) + "/kx7620em.ppd");
        ASSERT_NE(ppd_.find("*VdModelName: \"kx7620em\""), std::string::npos);
        WriteFile(root_ / "q.ppd", ppd_);
    }

    std::vector<std::string> JobArgs(const std::string& copies, const std::string& options) const
    {
        return {"42", "someone", "title", copies, options, root_ / "job.ras"};
    }

    RunOptions JobEnvironment() const
    {
        RunOptions run;
        run.env["PPD"] = root_ / "q.ppd";
        run.env["TMPDIR"] = root_ / "tmp";
        run.env["PRINTER"] = "q";
        return run;
    }

    // The CUPS filter on a raster file of pages; its standard output is the
    // printer's stream.
    RunResult Print(const std::string& copies, const std::string& options, const std::vector<RasterPageSpec>& pages)
    {
        WriteRasterFile(root_ / "job.ras", pages);
        return PrintRasterFile(copies, options);
    }

    // The CUPS filter on the raster file written last.
    RunResult PrintRasterFile(const std::string& copies, const std::string& options)
    {
        return RunOnRoot(root_, kCupsFilterBin, JobArgs(copies, options), JobEnvironment());
    }

    // The same job with the printer's stream going to a full device: every
    // write of it fails.
    RunResult PrintToAFullDevice(const std::vector<RasterPageSpec>& pages)
    {
        WriteRasterFile(root_ / "job.ras", pages);
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", kCupsFilterBin};
        for (const std::string& arg : JobArgs("1", ""))
            args.push_back(arg);
        return RunOnRoot(root_, "/bin/sh", args, JobEnvironment());
    }

    // What the print filter program sends for the page images with the rc
    // text, on the same root.
    std::string ReferenceStream(const std::vector<ExpectedPage>& pages, const std::string& rc)
    {
        WriteFile(root_ / "expected.rc", rc);
        RunOptions run;
        for (const ExpectedPage& page : pages)
            run.input += PageImageBytes(page);
        run.env["TMPDIR"] = root_ / "tmp";
        RunResult r = RunOnRoot(
            root_, kFilterBin,
            {"-pi", root_ / (kModelHome + "/inf/paperinfkx7620emqb1"), "-rc", root_ / "expected.rc"}, run);
        std::filesystem::remove(root_ / "expected.rc");
        EXPECT_EQ(r.status, 0) << "the reference job: " << r.err;
        EXPECT_EQ(r.err, "") << "the reference job";
        EXPECT_NE(r.out, "") << "the reference job";
        return r.out;
    }

    TempRoot root_;
    // The PPD as delivered, kept so that a test can append its own page sizes and write q.ppd
    // again.
    std::string ppd_;
};

// A page of the 58 mm continuous tape (164.40 x 432 points, its printable
// area as the PPD gives it), the bar of LabelArea() on it.
RasterPageSpec TapeArea()
{
    RasterPageSpec page = LabelArea();
    page.width = 650;
    page.height = 1800;
    page.pageSize[0] = 164.40f;
    page.imagingBox[0] = 4.32f;
    page.imagingBox[1] = 0;
    page.imagingBox[2] = 160.32f;
    page.imagingBox[3] = 432;
    page.pageSizeName = "58X1";
    return page;
}

TEST_F(CupsFilterFixture, HandsThePrintFilterPagesOfTheMediumsSizeAndTheJobsSettings)
{
    RasterPageSpec greyEdged = LabelArea();
    greyEdged.edgeGrey = 100;
    struct Case {
        const char* name;
        const char* copies;
        const char* options;
        RasterPageSpec raster;
        ExpectedPage page;  // a grey page of the medium's size, the bar where the raster has it
        std::map<std::string, std::string> settings;
    } cases[] = {
        // Binary halftoning shows on the grey a photo keeps.
        {"two copies, binary halftoning, on the 102 x 152 label", "2", "VdHalftone=BINARY VdPrintContent=photo",
         greyEdged, LabelAreaPage(100), {{"Copies", "2"}, {"Halftone", "BINARY"}, {"MediaSize", "102x152"},
                                         {"Quality", "SPEED"}}},
        // The tape margin shows on continuous tape only.
        {"a tape margin of 5 mm on the 58 mm tape", "1", "VdMargin=5", TapeArea(),
         {1, 650, 1800, 100, 300, 199, 349}, {{"Feed", "5"}, {"MediaSize", "58X1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = Print(c.copies, c.options, {c.raster});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("INFO: Printing page 1\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("PAGE: 1 " + std::string(c.copies) + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("INFO: Sent to the printer\n"), std::string::npos) << r.err;
        EXPECT_TRUE(ListDirectory(root_ / "tmp").empty()) << "the job's work directory is removed";
        EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty()) << "the print filter's work files are removed";
        EXPECT_EQ(r.out, ReferenceStream({c.page}, Settings(c.settings)));
    }
}

TEST_F(CupsFilterFixture, SharpensGreyEdgesUnlessThePageIsAPhoto)
{
    struct Case {
        const char* name;
        const char* options;
        int edgeGrey;      // the bar's edge column in the raster
        int expectedEdge;  // that column on the page printed: 0 black, 255 white, or the grey kept
        bool warned;
    } cases[] = {
        {"PPD default (auto): a dark grey edge becomes black", "", 100, 0, false},
        {"PPD default (auto): a light grey edge becomes white", "", 160, 255, false},
        {"VdPrintContent=photo keeps the grey", "VdPrintContent=photo", 100, 100, false},
        {"print-content-optimize=photo keeps the grey", "print-content-optimize=photo", 160, 160, false},
        {"print-content-optimize=text sharpens", "print-content-optimize=text", 160, 255, false},
        {"VdPrintContent wins over print-content-optimize", "VdPrintContent=graphic print-content-optimize=photo",
         160, 255, false},
        {"an unknown value is left out with a warning", "VdPrintContent=barcode print-content-optimize=photo", 160,
         160, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterPageSpec page = LabelArea();
        page.edgeGrey = c.edgeGrey;
        RunResult r = Print("1", c.options, {page});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ReferenceStream({LabelAreaPage(c.expectedEdge)}, Settings()));
        EXPECT_EQ(r.err.find("WARNING: VdPrintContent=barcode is not a valid value") != std::string::npos, c.warned)
            << r.err;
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

    struct Expected {
        const char* name;
        RasterPageSpec raster;
        ExpectedPage page;
    } expected[] = {
        {"whole sheet cropped by the margins", sheet, {1, 1164, 1728, 82, 265, 181, 314}},
        {"short raster placed 100 lines down, padded", small, {1, 1164, 1728, 100, 100, 199, 199}},
        {"ink raster", ink, {1, 1164, 1728, 100, 300, 199, 349}},
        {"sRGB raster as a colour page", srgb, {3, 1164, 1728, 10, 300, 199, 349}},
        {"grey page after a colour page", sheet, {1, 1164, 1728, 82, 265, 181, 314}},
    };
    std::vector<RasterPageSpec> rasters;
    std::vector<ExpectedPage> pages;
    for (const auto& e : expected) {
        rasters.push_back(e.raster);
        pages.push_back(e.page);
    }

    // The pages one after the other in one job, grey and colour mixed.
    RunResult r = Print("1", "", rasters);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("PAGE: 5 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ReferenceStream(pages, Settings()));

    // Each page in a job of its own, to tell which one is placed wrongly.
    for (const auto& e : expected) {
        RunResult alone = Print("1", "", {e.raster});
        ASSERT_EQ(alone.status, 0) << e.name << ": " << alone.err;
        EXPECT_EQ(alone.out, ReferenceStream({e.page}, Settings())) << e.name;
    }

    // A colour raster goes on as a colour page: the print filter makes the
    // ink of its colours with its own weights of the three samples.
    const Colour blueish = {0, 128, 255};
    RasterPageSpec coloured = srgb;
    coloured.colouredBar = true;
    coloured.barColour = blueish;
    WriteRasterFile(root_ / "job.ras", {coloured});
    RunResult colour = PrintRasterFile("1", "");
    ASSERT_EQ(colour.status, 0) << colour.err;
    EXPECT_EQ(colour.out, ReferenceStream({{3, 1164, 1728, 10, 300, 199, 349, 255, blueish}}, Settings()))
        << "a coloured sRGB raster";
}

// Ghostscript writes the driver's pages compressed (the PPD asks for CUPS
// raster version 2): runs of a pixel and repeated rows. Such a job prints
// the stream of its pages uncompressed, whatever their sizes and pixel
// forms; a stream cut within a page fails the job at that page.
TEST_F(CupsFilterFixture, PrintsCompressedRasterAsItsPagesUncompressed)
{
    RasterPageSpec greyEdged = LabelArea();  // sharpened: the dark grey edge prints black
    greyEdged.edgeGrey = 100;
    RasterPageSpec small = LabelArea();  // a short raster lower on the page: every row the same
    small.height = 100;
    small.imagingBox[3] = 423.6f - 24;
    small.barY0 = 0;
    small.barY1 = 100;
    RasterPageSpec ink = LabelArea();
    ink.colorSpace = 3;
    const Colour blueish = {0, 128, 255};
    RasterPageSpec coloured = LabelArea();  // runs of three-sample pixels
    coloured.colorSpace = 19;
    coloured.barX0 = 10;
    coloured.colouredBar = true;
    coloured.barColour = blueish;
    const std::vector<RasterPageSpec> rasters = {greyEdged, small, coloured, ink};
    const std::vector<ExpectedPage> pages = {LabelAreaPage(0),
                                             {1, 1164, 1728, 100, 100, 199, 199},
                                             {3, 1164, 1728, 10, 300, 199, 349, 255, blueish},
                                             LabelAreaPage()};

    WriteRasterFile(root_ / "job.ras", rasters, RasterEncoding::Compressed);
    const auto compressedSize = std::filesystem::file_size(root_ / "job.ras");
    RunResult r = PrintRasterFile("1", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("PAGE: 4 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ReferenceStream(pages, Settings()));

    // The same stream cut in the middle of its third page.
    std::string cut = ReadFile(root_ / "job.ras");
    ASSERT_EQ(cut.size(), compressedSize);
    cut.resize(cut.size() - cut.size() / 4);
    WriteFile(root_ / "job.ras", cut);
    RunResult shortJob = PrintRasterFile("1", "");
    EXPECT_EQ(shortJob.status, 1);
    EXPECT_NE(shortJob.err.find("ERROR: The raster data of page 3 ended early.\n"), std::string::npos)
        << shortJob.err;
    EXPECT_EQ(shortJob.out, "") << "the printer got part of a job whose raster ended early";
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty()) << "the print filter's work files are removed";
}

TEST_F(CupsFilterFixture, PrintsOnACustomLabelNamedByItsSpecId)
{
    // The label as the custom label tools record it for the model.
    const std::string label(kLabel);
    const std::string inf = root_ / (kModelHome + "/inf/");
    WriteFile(inf + "ImagingArea", "*ImagingArea\n" + label + ":\t4.25\t8.50\t80.79\t76.54\n");
    WriteFile(inf + "PaperDimension", "*PaperDimension\n" + label + ":\t85.04\t85.04\n");
    WriteFile(inf + "vdkx7620emfunc", "[SelectionItem]\n[CustomTape]\n" + label + "/" + kLabelName + "\n");
    std::string record = "\x1b\x69\x55\x77\x01\x3f";
    for (int i = 0; i < 126; ++i)
        record.push_back(static_cast<char>(0x80 + i));
    WriteFile(inf + "customtape/" + kLabelName + ".bin", record);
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
    // A page of the size of the label's paper information, on the label.
    const std::string expected = ReferenceStream({{1, 318, 283, 0, 0, 9, 9}}, Settings({{"MediaSize", label}}));
    EXPECT_NE(expected.find(record.substr(6)), std::string::npos) << "the reference job sends the label's record";
    EXPECT_EQ(r.out, expected);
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
    EXPECT_EQ(r.out, ReferenceStream({LabelAreaPage()}, Settings({{"MediaSize", "102x152"}})));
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
        SCOPED_TRACE(c.name);
        c.page.pageSizeName = "";
        RunResult r = Print(c.copies, c.options, {c.page});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("ERROR: ")), std::string::npos);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the printer got part of a refused job";
        EXPECT_EQ(r.err.find("INFO: Sent to the printer"), std::string::npos) << r.err;
        EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty()) << "the print filter made work files";
        EXPECT_TRUE(ListDirectory(root_ / "tmp").empty());
    }
}

// The printer's connection takes nothing (a full device): the print filter
// reports that sending failed, and the job fails.
TEST_F(CupsFilterFixture, APrintFilterThatReportsAnErrorFailsTheJob)
{
    RunResult r = PrintToAFullDevice({LabelArea()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: Send data failed.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: The print filter failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("INFO: Sent to the printer"), std::string::npos) << r.err;
    EXPECT_TRUE(ListDirectory(root_ / "tmp").empty());
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty()) << "the unsent job's work files stay";
}

// What CUPS' log says must fit what the printer may have got: the print
// filter's own message says what failed, the CUPS filter adds that it
// failed, and neither claims the job was sent or that nothing was printed
// (a send that fails may have sent part of the job).
TEST_F(CupsFilterFixture, AFailedPrintFilterIsReportedWithoutClaimingWhatWasPrinted)
{
    struct Case {
        const char* name;
        bool workFolderMissing;  // the root's var/tmp is gone
        bool fullDevice;         // the printer's stream goes to a full device
        const char* printFilterSays;
        const char* expected;
    };
    const Case cases[] = {
        {"the printer's connection takes nothing", false, true, "ERROR: Send data failed.\n",
         "ERROR: The print filter failed (status 0).\n"},
        // The filter program ends such a job quietly with status 0; its
        // message is what tells.
        {"no work files can be made", true, false, "ERROR: Unable to create the spool file",
         "ERROR: The print filter failed (status 0).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.workFolderMissing)
            std::filesystem::remove_all(root_ / "var/tmp");
        RunResult r = c.fullDevice ? PrintToAFullDevice({LabelArea()}) : Print("1", "", {LabelArea()});
        MakeDirs(root_ / "var/tmp");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.printFilterSays), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("nothing was printed"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("INFO: Sent to the printer"), std::string::npos) << r.err;
        EXPECT_TRUE(ListDirectory(root_ / "tmp").empty());
    }
}

TEST_F(CupsFilterFixture, NeedsAPpdThatNamesTheModel)
{
    WriteFile(root_ / "q.ppd", "*PPD-Adobe: \"4.3\"\n*VdModelName: \"../kx7620em\"\n");
    RunResult r = Print("1", "", {LabelArea()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("names no printer model"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    RunOptions run;
    run.unsetEnv = {"PPD"};
    r = RunOnRoot(root_, kCupsFilterBin, {"1", "u", "t", "1", "", root_ / "job.ras"}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: No PPD"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the printer got part of a job without a PPD";
    EXPECT_TRUE(ListDirectory(root_ / "var/tmp").empty());
}

}  // namespace
