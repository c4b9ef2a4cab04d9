// PDF documents sent straight to quilby: a page image at the printer's
// resolution reaches the device dot for dot, pages print in order and
// placed as print-scaling, orientation-requested and page-ranges ask, and
// damaged or hostile documents end aborted within a bound while the next
// job prints exactly.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "printerapp/pdffilter.h"
#include "testkit/quilbyserver.h"
#include "tests/pappl/pdffile.h"
#include "tests/pappl/rasterfile.h"
#include "tools/vdstreaminspect/streamparse.h"

namespace vdtest {
namespace {

const char* const kModel = "kx7620em";
const char* const kMedia = "om_102x152_101.6x152.4mm";  // a sheet of 1200 x 1800 dots
constexpr unsigned kSheetWidth = 1200;
constexpr unsigned kSheetLength = 1800;
constexpr int kPageSeconds = 5;  // the server's bound on one page's rendering

// A box of sheet dots, ends excluded.
struct Box {
    int x0, y0, x1, y1;
};

std::vector<uint8_t> SheetWithBox(const Box& box)
{
    std::vector<uint8_t> sheet(static_cast<size_t>(kSheetWidth) * kSheetLength, 255);
    for (int y = std::max(0, box.y0); y < std::min<int>(box.y1, kSheetLength); ++y)
        for (int x = std::max(0, box.x0); x < std::min<int>(box.x1, kSheetWidth); ++x)
            sheet[static_cast<size_t>(y) * kSheetWidth + static_cast<size_t>(x)] = 0;
    return sheet;
}

vdinspect::StreamInfo Inspect(const std::string& stream)
{
    vdinspect::StreamInfo info;
    vdinspect::StreamError error;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    EXPECT_EQ(vdinspect::ParseStream(bytes, info, error), 0) << error.message << " at " << error.offset;
    return info;
}

class QuilbyPdfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new QuilbyServer({}, {"pdf-page-seconds=" + std::to_string(kPageSeconds)});
        RunResult added = server_->AddPrinter(kModel, kModel);
        EXPECT_EQ(added.status, 0) << added.out << added.err;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    JobEnd PrintPdf(const std::string& file, const std::string& jobName, const std::string& scaling = "auto",
                    int orientation = 3, const std::string& ranges = "1-10000", int copies = 1)
    {
        RunResult run = server_->IppTool(server_->PrinterUri(kModel), "print-job-pdf.test",
                                         {{"filename", file}, {"media", kMedia}, {"jobname", jobName},
                                          {"scaling", scaling}, {"orientation", std::to_string(orientation)},
                                          {"ranges", ranges}, {"copies", std::to_string(copies)}},
                                         120);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return JobEndOf(run);
    }

    JobEnd PrintRaster(const std::string& file, const std::string& jobName)
    {
        RunResult run = server_->IppTool(server_->PrinterUri(kModel), "print-job.test",
                                         {{"filename", file}, {"format", "image/pwg-raster"}, {"media", kMedia},
                                          {"jobname", jobName}, {"quality", "5"}, {"darkness", "50"},
                                          {"content", "auto"}});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return JobEndOf(run);
    }

    std::string DeviceBytes(const std::string& jobName)
    {
        return ReadFile(server_->DeviceDir(kModel) + "/" + jobName + ".prn");
    }

    static QuilbyServer* server_;
};

QuilbyServer* QuilbyPdfTest::server_ = nullptr;

// A barcode of random bar widths above a field of random dots: any
// resampling or smoothing moves an edge or greys a dot.
struct ExactLabel {
    static constexpr unsigned kWidth = 600, kHeight = 300;  // 2 x 1 inch at 300 dpi
    static constexpr unsigned kLeft = 300, kTop = 1200;    // on the sheet: 1 inch in, 1 inch above the bottom
    std::vector<uint8_t> pixels;

    ExactLabel()
    {
        std::mt19937 random(7);
        pixels.assign(kWidth * kHeight, 255);
        uint8_t bar = 0;
        for (unsigned x = 0; x < kWidth;) {
            const unsigned width = 1 + random() % 4;
            for (unsigned i = 0; i < width && x < kWidth; ++i, ++x)
                for (unsigned y = 0; y < 200; ++y)
                    pixels[y * kWidth + x] = bar;
            bar = static_cast<uint8_t>(255 - bar);
        }
        for (unsigned y = 200; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
                pixels[y * kWidth + x] = random() % 2 == 0 ? 0 : 255;
    }

    std::string Pdf() const
    {
        PdfPage page{288, 432, "q 144 0 0 72 72 72 cm /Im Do Q", kWidth, kHeight, pixels};
        return MakePdf({page});
    }

    std::vector<uint8_t> Sheet() const
    {
        std::vector<uint8_t> sheet(static_cast<size_t>(kSheetWidth) * kSheetLength, 255);
        for (unsigned y = 0; y < kHeight; ++y)
            std::copy_n(pixels.begin() + y * kWidth, kWidth, sheet.begin() + (kTop + y) * kSheetWidth + kLeft);
        return sheet;
    }

    size_t BlackPixels() const { return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 0)); }
};

TEST_F(QuilbyPdfTest, ImageAtThePrintersResolutionPrintsDotForDot)
{
    ASSERT_TRUE(server_->Running());
    TempRoot work;
    const ExactLabel label;
    WriteFile(work / "label.pdf", label.Pdf());
    ASSERT_TRUE(WriteGreyPages(work / "label.pwg", kSheetWidth, kSheetLength, {label.Sheet()}));

    const JobEnd pdf = PrintPdf(work / "label.pdf", "exact_pdf");
    ASSERT_EQ(pdf.state, "completed") << pdf.message << server_->Log();
    const JobEnd raster = PrintRaster(work / "label.pwg", "exact_raster");
    ASSERT_EQ(raster.state, "completed") << raster.message;

    // The same pixels as a raster job give the same bytes, and every black
    // pixel is one dot.
    const std::string bytes = DeviceBytes("exact_pdf");
    EXPECT_TRUE(bytes == DeviceBytes("exact_raster")) << "the PDF's label differs from the same pixels as raster";
    const vdinspect::StreamInfo info = Inspect(bytes);
    ASSERT_EQ(info.sheets.size(), 1u);
    EXPECT_EQ(info.sheets[0].dots, label.BlackPixels());
}

TEST_F(QuilbyPdfTest, PagesPrintInOrderPlacedAsTheJobAsks)
{
    ASSERT_TRUE(server_->Running());
    // A 2 x 1 inch page (600 x 300 dots) and a 8 x 8 inch one (2400 dots).
    auto small = [](const std::string& content) { return Drawing(144, 72, content); };
    const PdfPage blackSmall = small("0 g 0 0 144 72 re f");
    const PdfPage leftHalf = small("0 g 0 0 72 72 re f");
    const PdfPage blackLarge = Drawing(576, 576, "0 g 0 0 576 576 re f");
    // A 1 x 2 inch page (300 x 600 dots), black over its upper half.
    const PdfPage topHalfTall = Drawing(72, 144, "0 g 0 72 72 72 re f");
    // Page i is black over its first i x 36 points.
    const std::vector<PdfPage> numbered = {small("0 g 0 0 36 72 re f"), small("0 g 0 0 72 72 re f"),
                                           small("0 g 0 0 108 72 re f")};
    struct PlaceCase {
        const char* name;
        std::vector<PdfPage> pages;
        const char* scaling;
        int orientation;
        const char* ranges;
        int copies;
        std::vector<Box> sheets;  // the black box of each label, in order
    };
    const std::vector<PlaceCase> cases = {
        {"auto_keeps_a_small_page_at_its_size", {blackSmall}, "auto", 3, "1-10000", 1, {{300, 750, 900, 1050}}},
        {"fit_scales_to_the_printable_width", {blackSmall}, "fit", 3, "1-10000", 1, {{18, 609, 1182, 1191}}},
        {"fill_covers_the_sheet", {blackSmall}, "fill", 3, "1-10000", 1, {{0, 0, 1200, 1800}}},
        {"none_cuts_a_large_page", {blackLarge}, "none", 3, "1-10000", 1, {{0, 0, 1200, 1800}}},
        {"auto_fits_a_large_page", {blackLarge}, "auto", 3, "1-10000", 1, {{18, 318, 1182, 1482}}},
        {"landscape_turns_the_left_edge_down", {leftHalf}, "auto", 4, "1-10000", 1, {{450, 900, 750, 1200}}},
        {"reverse_landscape_turns_it_up", {leftHalf}, "auto", 5, "1-10000", 1, {{450, 600, 750, 900}}},
        {"reverse_portrait_turns_it_right", {leftHalf}, "auto", 6, "1-10000", 1, {{600, 750, 900, 1050}}},
        {"none_turns_a_landscape_page_as_landscape", {leftHalf}, "auto", 7, "1-10000", 1, {{450, 900, 750, 1200}}},
        {"none_keeps_a_portrait_page_upright", {topHalfTall}, "auto", 7, "1-10000", 1, {{450, 600, 750, 900}}},
        {"pages_print_in_order", numbered, "auto", 3, "1-10000", 1,
         {{300, 750, 450, 1050}, {300, 750, 600, 1050}, {300, 750, 750, 1050}}},
        {"copies_repeat_the_label", {blackSmall}, "auto", 3, "1-10000", 2, {{300, 750, 900, 1050}, {300, 750, 900, 1050}}},
        {"page_ranges_pick_pages", numbered, "auto", 3, "2-3", 1, {{300, 750, 600, 1050}, {300, 750, 750, 1050}}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot work;
        WriteFile(work / "doc.pdf", MakePdf(c.pages));
        std::vector<std::vector<uint8_t>> expected;
        for (const Box& box : c.sheets)
            expected.push_back(SheetWithBox(box));
        ASSERT_TRUE(WriteGreyPages(work / "expected.pwg", kSheetWidth, kSheetLength, expected));
        const JobEnd end = PrintPdf(work / "doc.pdf", c.name, c.scaling, c.orientation, c.ranges, c.copies);
        ASSERT_EQ(end.state, "completed") << end.message;
        ASSERT_EQ(PrintRaster(work / "expected.pwg", std::string(c.name) + "_expected").state, "completed");

        // Edges within 2 dots of the boxes' (rounding of the scale and of
        // the renderer's fill rule).
        const vdinspect::StreamInfo got = Inspect(DeviceBytes(c.name));
        const vdinspect::StreamInfo want = Inspect(DeviceBytes(std::string(c.name) + "_expected"));
        ASSERT_EQ(got.sheets.size(), want.sheets.size());
        for (size_t i = 0; i < got.sheets.size(); ++i) {
            SCOPED_TRACE("label " + std::to_string(i + 1));
            const vdinspect::SheetInfo& g = got.sheets[i];
            const vdinspect::SheetInfo& w = want.sheets[i];
            EXPECT_NEAR(g.firstDot, w.firstDot, 2);
            EXPECT_NEAR(g.lastDot, w.lastDot, 2);
            EXPECT_NEAR(g.firstInkedLine, w.firstInkedLine, 2);
            EXPECT_NEAR(g.lastInkedLine, w.lastInkedLine, 2);
        }
    }
}

// The children of a process whose command name is name.
std::vector<int> ChildrenCalled(pid_t parent, const std::string& name)
{
    std::vector<int> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return children;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

int ChildrenNamed(pid_t parent, const std::string& name)
{
    return static_cast<int>(ChildrenCalled(parent, name).size());
}

// A process's limit of address space, as /proc shows it ("" when gone).
std::string AddressSpaceLimit(int pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.starts_with("Max address space"))
            return line;
    }
    return "";
}

TEST_F(QuilbyPdfTest, DamagedAndHostileDocumentsEndWithinABoundAndTheNextJobPrintsExactly)
{
    ASSERT_TRUE(server_->Running());
    TempRoot work;
    const ExactLabel label;
    WriteFile(work / "label.pdf", label.Pdf());
    ASSERT_EQ(PrintPdf(work / "label.pdf", "reference").state, "completed");
    const std::string reference = DeviceBytes("reference");
    ASSERT_FALSE(reference.empty());

    const std::string whole = label.Pdf();
    std::vector<PdfPage> thousands(kMaxPdfPages + 1, Drawing(144, 72, "0 g 0 0 10 10 re f"));
    struct HostileCase {
        const char* name;
        std::string document;
        const char* scaling;
        const char* state;
        const char* message;  // part of job-state-message
        int seconds;          // the job ends within this
    };
    const std::vector<HostileCase> cases = {
        {"catalogue_then_garbage", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\ngarbage\n", "auto",
         "aborted", "not a readable PDF", 30},
        {"cut_inside_its_image", whole.substr(0, whole.size() / 2), "auto", "aborted", "not a readable PDF", 30},
        {"page_that_never_ends", NestedFormsPdf(9, 10), "auto", "aborted", "longer than", 30 + kPageSeconds},
        {"ten_square_metres_at_its_size", MakePdf({Drawing(9000, 9000, "0 g 0 0 9000 9000 re f")}), "none", "completed", "",
         60},
        {"ten_square_metres_fitted", MakePdf({Drawing(9000, 9000, "0 g 0 0 9000 9000 re f")}), "fit", "completed", "", 60},
        {"more_pages_than_a_job_takes", MakePdf(thousands), "auto", "aborted", "at most", 60},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(work / "doc.pdf", c.document);
        const auto started = std::chrono::steady_clock::now();
        const JobEnd end = PrintPdf(work / "doc.pdf", c.name, c.scaling);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(end.state, c.state) << end.message;
        EXPECT_NE(end.message.find(c.message), std::string::npos) << end.message;
        EXPECT_LT(seconds, c.seconds);
        EXPECT_EQ(ChildrenNamed(server_->Pid(), "gs"), 0);
        if (std::string(c.state) == "aborted") {
            EXPECT_TRUE(DeviceBytes(c.name).empty());
        }

        const std::string next = std::string(c.name) + "_next";
        ASSERT_EQ(PrintPdf(work / "label.pdf", next).state, "completed");
        EXPECT_TRUE(DeviceBytes(next) == reference) << "the next job printed other bytes";
    }
}

// A document's labels go out as its pages render: the sheets before the
// page that never ends have reached the printer when the job is given up
// (a sheet is complete once the next page starts, so the last one before it
// stays), and they begin what the same pages print when the document ends
// well.
TEST_F(QuilbyPdfTest, FirstLabelsReachThePrinterBeforeTheLastPageRenders)
{
    ASSERT_TRUE(server_->Running());
    TempRoot work;
    WriteFile(work / "stuck.pdf", NestedFormsPdf(9, 10, 3));
    // While the page that never ends renders, Ghostscript runs under its
    // limit of 1 GiB of address space, set before it read anything.
    std::string limit;
    std::thread watcher([&] {
        WaitUntil([&] {
            for (const int gs : ChildrenCalled(server_->Pid(), "gs"))
                limit = AddressSpaceLimit(gs);
            return !limit.empty();
        }, 30000);
    });
    const JobEnd stuck = PrintPdf(work / "stuck.pdf", "stuck");
    watcher.join();
    EXPECT_NE(limit.find("1073741824"), std::string::npos) << "Ghostscript's limit: " << limit;
    EXPECT_EQ(stuck.state, "aborted") << stuck.message;
    EXPECT_NE(stuck.message.find("longer than"), std::string::npos) << stuck.message;

    WriteFile(work / "plain.pdf", NestedFormsPdf(1, 1, 3));
    ASSERT_EQ(PrintPdf(work / "plain.pdf", "plain").state, "completed");
    const std::string whole = DeviceBytes("plain");
    const std::string early = DeviceBytes("stuck");
    ASSERT_FALSE(early.empty()) << "no label reached the printer before the page that never ends";
    EXPECT_LT(early.size(), whole.size());
    EXPECT_EQ(whole.compare(0, early.size(), early), 0) << "what went out begins the document's stream";
    EXPECT_EQ(Inspect(whole).sheets.size(), 4u);
}

TEST_F(QuilbyPdfTest, CancelStopsGhostscriptAndTheNextJobPrintsExactly)
{
    ASSERT_TRUE(server_->Running());
    TempRoot work;
    const ExactLabel label;
    WriteFile(work / "label.pdf", label.Pdf());
    ASSERT_EQ(PrintPdf(work / "label.pdf", "before_cancel").state, "completed");
    WriteFile(work / "endless.pdf", NestedFormsPdf(9, 10));

    JobEnd end;
    std::thread client([&] { end = PrintPdf(work / "endless.pdf", "canceled_while_rendering"); });
    const bool rendering = WaitUntil([&] { return ChildrenNamed(server_->Pid(), "gs") > 0; }, 30000);
    const auto cancelled = std::chrono::steady_clock::now();
    const RunResult cancel = server_->IppTool(server_->PrinterUri(kModel), "cancel-job.test");
    client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    ASSERT_TRUE(rendering);
    EXPECT_EQ(cancel.status, 0) << cancel.out << cancel.err;
    // Cancelled, not ended by the page's time bound.
    EXPECT_EQ(end.state, "canceled") << end.message;
    EXPECT_LT(seconds, kPageSeconds);
    EXPECT_EQ(ChildrenNamed(server_->Pid(), "gs"), 0);
    EXPECT_TRUE(DeviceBytes("canceled_while_rendering").empty());

    ASSERT_EQ(PrintPdf(work / "label.pdf", "after_cancel").state, "completed");
    EXPECT_TRUE(DeviceBytes("after_cancel") == DeviceBytes("before_cancel"));
}

// The command line's submit sends the file as it is: the server knows it
// for a PDF by its first bytes.
TEST_F(QuilbyPdfTest, SubmitPrintsAPdfFile)
{
    ASSERT_TRUE(server_->Running());
    TempRoot work;
    const ExactLabel label;
    WriteFile(work / "label.pdf", label.Pdf());
    ASSERT_EQ(PrintPdf(work / "label.pdf", "before_submit").state, "completed");
    WriteFile(work / "submitted.pdf", label.Pdf());

    RunOptions options;
    // PAPPL's command-line client leaves its parsed options unfreed at exit:
    // not a fault of this job, so the sanitizer build's leak check is off
    // for it.
    options.env = {{"SNAP_COMMON", server_->Root() / "state"},
                   {"TMPDIR", server_->Root() / "state"},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    const RunResult submit =
        vdtest::Run(VD_QUILBY_BIN, {"submit", "-d", kModel, "-o", std::string("media=") + kMedia, work / "submitted.pdf"},
            options);
    ASSERT_EQ(submit.status, 0) << submit.out << submit.err;
    std::string bytes;
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& name : ListDirectory(server_->DeviceDir(kModel))) {
            if (name.starts_with("submitted"))
                bytes = ReadFile(server_->DeviceDir(kModel) + "/" + name);
        }
        return bytes == DeviceBytes("before_submit");
    }, 60000)) << server_->Log();
}

}  // namespace
}  // namespace vdtest
