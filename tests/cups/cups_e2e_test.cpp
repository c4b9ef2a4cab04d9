// End to end through a private CUPS scheduler: a queue with a model's PPD and
// a file: device, PDF and PNG documents printed with lp on die-cut labels, on
// continuous tape and on a custom label, and the printer stream that reaches
// the device checked sheet by sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "printlang/media.h"
#include "testkit/cli.h"
#include "testkit/cupsdharness.h"
#include "testkit/docfixture.h"
#include "testkit/driverroot.h"
#include "tests/cups/streamdecode.h"
#include "tools/cupsfilter/ppdinfo.h"

using namespace vdtest;

namespace {

constexpr const char* kModel = "kx7620em";
constexpr const char* kQueue = "vdq";
constexpr int kJobSeconds = 120;

// One scheduler and one queue for all tests, with the driver installed
// below a private root.
class CupsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0)
            return;  // each test skips itself
        root_ = std::make_unique<TempRoot>();
        const TempRoot& root = *root_;
        const std::string ppd = InstallDriver(root, kModel, {VD_CUPS_FILTER_BIN, VD_PPD_DIR, VD_MODEL_DATA_DIR});
        if (ppd.empty()) {
            startError_ = "the model's PPD names no filter";
            return;
        }
        cupsd_ = std::make_unique<PrivateCupsd>();
        startError_ = cupsd_->Start(root.Path());
        if (startError_.empty())
            startError_ = cupsd_->AddQueue(kQueue, ppd, Device());
    }

    static void TearDownTestSuite()
    {
        cupsd_.reset();
        root_.reset();
    }

    void SetUp() override
    {
        VD_SKIP_UNLESS_ROOT_FOR_CUPSD();
        ASSERT_EQ(startError_, "") << "the private scheduler is not ready";
    }

    static std::string Device() { return *root_ / (std::string("out/") + kQueue + ".prn"); }

    // Prints a document and returns the stream that reached the device.
    std::string PrintJob(const std::string& document, const std::vector<std::string>& options)
    {
        std::string error;
        const int job = cupsd_->Print(kQueue, document, options, error);
        EXPECT_NE(job, 0) << error;
        if (job == 0)
            return {};
        const int state = cupsd_->WaitForJob(job, kJobSeconds);
        EXPECT_EQ(state, kJobCompleted) << "job " << job << " of " << document << ":\n"
                                        << cupsd_->JobLog(job);
        return state == kJobCompleted ? ReadFile(Device()) : std::string{};
    }

    static PpdInfo QueuePpd()
    {
        PpdInfo info;
        EXPECT_EQ(ReadPpdInfo((cupsd_->ServerRoot() + "/ppd/" + kQueue + ".ppd").c_str(), info), 0);
        return info;
    }

    static inline std::unique_ptr<TempRoot> root_;
    static inline std::unique_ptr<PrivateCupsd> cupsd_;
    static inline std::string startError_;
};

// A medium's page as the driver prints it, from the queue's PPD: the sheet
// in points and the printable area, whose dots are the pages' pixels.
struct MediumPage {
    double sheetWidth, sheetLength, areaLeft, areaTop;
    int width, length;
};

MediumPage PageOf(const PpdPageSize& size)
{
    MediumPage page;
    page.sheetWidth = size.dimension[0];
    page.sheetLength = size.dimension[1];
    page.areaLeft = size.area[0];
    page.areaTop = size.dimension[1] - size.area[3];
    page.width = static_cast<int>(std::lround((size.area[2] - size.area[0]) * 300 / 72));
    page.length = static_cast<int>(std::lround((size.area[3] - size.area[1]) * 300 / 72));
    return page;
}

// A black bar in page pixels (ends excluded).
struct Bar {
    int x0, y0, x1, y1;
};

// The document for a page, drawing the bar where it is to appear: a PDF of
// the sheet's size, or a PNG of exactly the printable area at 300 dpi.
std::string WriteDocument(const TempRoot& root, bool png, const MediumPage& page, const Bar& bar,
                          const std::string& name)
{
    const std::string path = root / name;
    if (png) {
        WriteFile(path, MakeBarPng(page.width, page.length, bar.x0, bar.y0, bar.x1, bar.y1));
    } else {
        WriteFile(path, MakeBarPdf(page.sheetWidth, page.sheetLength, page.areaLeft + bar.x0 * 0.24,
                                   page.areaTop + bar.y0 * 0.24, (bar.x1 - bar.x0) * 0.24,
                                   (bar.y1 - bar.y0) * 0.24));
    }
    return path;
}

// Checks one sheet: its length, and the bar on the head where the page puts
// it (page pixel i lands on dot rightOffset + printWidth - 1 - i), within
// two dots either way.
void ExpectSheet(const PrinterSheet& sheet, int length, int rightOffset, int printWidth, const Bar& bar,
                 const std::string& what)
{
    EXPECT_EQ(sheet.LineCount(), static_cast<uint32_t>(length)) << what;
    EXPECT_EQ(sheet.lines.size(), static_cast<size_t>(length)) << what;
    const DotBox box = BlackDots(sheet);
    const int far = rightOffset + printWidth - 1;
    EXPECT_NEAR(box.line0, bar.y0, 2) << what;
    EXPECT_NEAR(box.line1, bar.y1 - 1, 2) << what;
    EXPECT_NEAR(box.dot0, far - (bar.x1 - 1), 2) << what;
    EXPECT_NEAR(box.dot1, far - bar.x0, 2) << what;
}

TEST_F(CupsEndToEnd, PrintsPdfAndPngOnDieCutLabelsAndOnTape)
{
    struct Case {
        const char* name;
        bool png;
        const char* media;
        int copies;
        uint8_t mediaType;
        uint8_t widthMm;
        uint16_t feedDots;  // the 5 mm tape margin; die-cut labels get none
    } cases[] = {
        {"PDF on 102 x 152 labels, two copies", false, "102x152", 2, 0x0B, 102, 0},
        {"PNG on 102 x 152 labels", true, "102x152", 1, 0x0B, 102, 0},
        {"PDF on 58 mm tape", false, "58X1", 1, 0x0A, 58, 59},
        {"PNG on 58 mm tape", true, "58X1", 1, 0x0A, 58, 59},
    };
    const PpdInfo ppd = QueuePpd();
    const Bar bar{120, 240, 420, 390};
    for (const auto& c : cases) {
        const PpdPageSize* size = ppd.FindPageSize(c.media);
        ASSERT_NE(size, nullptr) << c.media;
        const MediumPage page = PageOf(*size);
        const std::string document = WriteDocument(*root_, c.png, page, bar, c.png ? "bar.png" : "bar.pdf");
        const std::string stream = PrintJob(document, {"media=" + std::string(c.media), "VdHalftone=BINARY",
                                                       "VdMargin=5", "copies=" + std::to_string(c.copies)});
        const PrinterStream decoded = DecodePrinterStream(stream);
        ASSERT_EQ(decoded.error, "") << c.name << " (" << stream.size() << " bytes)";
        ASSERT_EQ(decoded.sheets.size(), static_cast<size_t>(c.copies)) << c.name;
        const MediaRecord* medium = LookupMedia(c.media, page.width, page.length);
        for (const PrinterSheet& sheet : decoded.sheets) {
            EXPECT_EQ(sheet.MediaType(), c.mediaType) << c.name;
            EXPECT_EQ(sheet.WidthMm(), c.widthMm) << c.name;
            EXPECT_EQ(sheet.feedDots, c.feedDots) << c.name;
            ExpectSheet(sheet, page.length, medium->nRightOffsetDots, page.width, bar, c.name);
        }
        EXPECT_EQ(decoded.sheets.back().end, 0x1A) << c.name;
    }
}

TEST_F(CupsEndToEnd, PrintsPlainText)
{
    WriteFile(*root_ / "note.txt", "Shelf 12\nBox 7\n");
    const std::string stream = PrintJob(*root_ / "note.txt", {"media=102x50"});
    const PrinterStream decoded = DecodePrinterStream(stream);
    ASSERT_EQ(decoded.error, "") << stream.size() << " bytes";
    ASSERT_EQ(decoded.sheets.size(), 1u);
    EXPECT_EQ(decoded.sheets[0].LineCount(), 519u) << "the 102 x 50 label's printable length";
    const DotBox text = BlackDots(decoded.sheets[0]);
    EXPECT_GE(text.line0, 0) << "the text reaches the head";
    EXPECT_LT(text.line1, 519);
}

TEST_F(CupsEndToEnd, PrintsOnACustomLabelAddedWithThePaperSizeTools)
{
    const TempRoot& root = *root_;
    const std::string lpd = root / (std::string("opt/vandrel/Quilby/") + kModel + "/lpd/");
    RunResult add = RunOnRoot(root, lpd + "vdpapertoollpr_" + kModel,
                              {"-P", kQueue, "-n", "E2E Label", "-w", "50", "-h", "30", "-S", "0"});
    ASSERT_EQ(add.status, 0) << add.out << add.err;

    // The paper size tool edited the queue's PPD behind the scheduler's back;
    // loading it again makes the scheduler offer the new size.
    const std::string queuePpd = cupsd_->ServerRoot() + "/ppd/" + kQueue + ".ppd";
    WriteFile(root / "label.ppd", ReadFile(queuePpd));
    ASSERT_EQ(cupsd_->AddQueue(kQueue, root / "label.ppd", Device()), "");

    const PpdInfo ppd = QueuePpd();
    ASSERT_FALSE(ppd.pageSizes.empty());
    const PpdPageSize& size = ppd.pageSizes.back();
    const std::string specId = size.keyword;
    ASSERT_EQ(specId.substr(0, 5), "VdL09") << "the label's spec id (name of 9 bytes)";
    const MediumPage page = PageOf(size);

    // The page the driver prints: the label's paper information, 50 x 30 mm
    // in whole dots.
    const std::string inf = root / (std::string("opt/vandrel/Quilby/") + kModel + "/inf/");
    const std::string paperInf = ReadFile(inf + "paperinf" + kModel + "qb1");
    EXPECT_NE(paperInf.find(specId + "/E2E Label:\t590\t354\n"), std::string::npos) << paperInf;

    const Bar bar{100, 50, 300, 150};
    const std::string stream =
        PrintJob(WriteDocument(root, false, page, bar, "label.pdf"), {"media=" + specId, "VdHalftone=BINARY"});
    const PrinterStream decoded = DecodePrinterStream(stream);
    ASSERT_EQ(decoded.error, "") << stream.size() << " bytes";
    const std::string record = ReadFile(inf + "customtape/E2E Label.bin");
    EXPECT_EQ(std::string(decoded.labelRecord.begin(), decoded.labelRecord.end()), record)
        << "the printer gets the label's own record";
    ASSERT_EQ(decoded.sheets.size(), 1u);
    const PrinterSheet& sheet = decoded.sheets[0];
    EXPECT_EQ(sheet.WidthMm(), 50);

    // Where the head puts the label's pixels: the driver's own record of it.
    setenv("VD_SYSROOT", root.Path().c_str(), 1);
    MediaRecord media{};
    ASSERT_EQ(LoadCustomMedia(media, kModel, specId.c_str()), 0);
    unsetenv("VD_SYSROOT");
    const int printWidth = std::min<int>(590, media.nPrintWidthDots);
    ExpectSheet(sheet, 354, media.nRightOffsetDots, printWidth, bar, "custom label");
}

// A QR code as a shipping system sends it: a 203 dpi PNG of two pixels per
// module, which the print at its physical size scales to modules of about
// three dots with grey edges. Printed with the queue's defaults, the dots
// on the label must scan.
TEST_F(CupsEndToEnd, PrintsAScannableQrCodeFromA203DpiPngWithTheDefaultSettings)
{
    const TempRoot& root = *root_;
    const std::string content = "VD17 SHIP 00420017 TO DOCK 7";
    RunResult zint = vdtest::Run("/usr/bin/zint", {"--barcode=58", "--scale=1", "--filetype=PNG", "--output=" + (root / "qr.png"),
                                  "--data=" + content});
    ASSERT_EQ(zint.status, 0) << zint.err;

    const std::string stream = PrintJob(root / "qr.png", {"media=102x152", "ppi=203"});
    const PrinterStream decoded = DecodePrinterStream(stream);
    ASSERT_EQ(decoded.error, "") << stream.size() << " bytes";
    ASSERT_EQ(decoded.sheets.size(), 1u);
    const std::string png = ReadFile(root / "qr.png");
    ASSERT_GT(png.size(), 24u);
    const int pngWidth = static_cast<uint8_t>(png[18]) << 8 | static_cast<uint8_t>(png[19]);  // IHDR width
    const DotBox box = BlackDots(decoded.sheets[0]);
    EXPECT_NEAR(box.dot1 - box.dot0 + 1, pngWidth * 300 / 203, 3) << "printed at its size at 203 dpi";

    WriteFile(root / "qr.prn", stream);
    RunResult drawn = vdtest::Run(VD_STREAMINSPECT_BIN, {"--png", root / "qrsheet", root / "qr.prn"});
    ASSERT_EQ(drawn.status, 0) << drawn.out << drawn.err;
    RunResult scan = vdtest::Run("/usr/bin/zbarimg", {"--raw", "-q", root / "qrsheet-1.png"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out, content + "\n");
}

}  // namespace
