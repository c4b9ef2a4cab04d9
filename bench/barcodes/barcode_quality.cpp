// vdbench_barcodes: do printed barcodes scan? Barcodes made by zint (Code 128,
// EAN-13, QR, DataMatrix), as vector PDF on the dot grid at 1 to 4 dots per
// module and as 203 dpi PNG of 1, 2 and 3 pixels per module printed at their
// size (1.5, 3 and 4.5 dots), go through a private CUPS scheduler and through
// the Printer Application (PNG over IPP at its pHYs resolution, the PDF as PWG
// raster rendered by Ghostscript at 300 dpi, as a driverless client sends it,
// and the PDF as it is, through quilby's own PDF filter)
// with each halftone method, with and without edge sharpening; the printed
// dots, drawn by the stream inspector, are read with zbarimg and dmtxread and
// the content compared. The binary method without sharpening is a plain 50 % threshold
// of the same raster: the reference. Then grey patches and a gradient show
// what sharpening does to tones, and small text (4, 6 and 8 points, as PDF
// and as a 203 dpi PNG) is read back with OCR. Prints the tables; keeps
// every printed sheet as a PNG in the output directory.
// Usage: vdbench_barcodes [OUTPUT_DIR] [--gtest_filter=...]
//        (default ./barcode-bench; BarcodeBench.DecodesEveryCellThroughCups,
//        ...ThroughQuilby, ...WithPdfIntoQuilby and ...KeepsTheToneOfGreyAreas
//        run alone with a filter)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/barcodes/textsample.h"
#include "printlang/media.h"
#include "printlang/printhead.h"
#include "testkit/cli.h"
#include "testkit/cupsdharness.h"
#include "testkit/docfixture.h"
#include "testkit/driverroot.h"
#include "testkit/quilbyserver.h"
#include "tools/cupsfilter/ppdinfo.h"
#include "tools/vdstreaminspect/sheetpng.h"

using namespace vdtest;

namespace {

constexpr const char* kModel = "kx7620em";
constexpr const char* kQueue = "vdq";
constexpr const char* kMedia = "102x50";
constexpr const char* kPwgMedia = "om_102x50_101.6x49.87mm";  // the same label on quilby
constexpr int kPngDpi = 203;
constexpr double kPointsPerDot = 72.0 / kHeadDotsPerInch;

std::string g_outDir = "barcode-bench";

enum class Decoder { Zbar, Dmtx };

struct Symbology {
    const char* name;
    const char* zintType;
    const char* data;
    const char* expected;  // what the decoder reads
    Decoder decoder;
    bool linear;
};

const Symbology kSymbologies[] = {
    {"Code 128", "20", "VD17-0042-SHIP", "VD17-0042-SHIP", Decoder::Zbar, true},
    {"EAN-13", "13", "590123412345", "5901234123457", Decoder::Zbar, true},
    {"QR", "58", "VD17 SHIP 00420017", "VD17 SHIP 00420017", Decoder::Zbar, false},
    {"DataMatrix", "71", "VD17-SHIP-0042", "VD17-SHIP-0042", Decoder::Dmtx, false},
};

// An input: vector modules of whole dots, or a 203 dpi PNG of whole pixels.
struct InputKind {
    const char* name;
    bool png;
    int dotsOrPixels;  // dots per module (PDF), pixels per module (PNG)
    double moduleDots;
};

const InputKind kKinds[] = {
    {"PDF 1 dot", false, 1, 1}, {"PDF 2 dots", false, 2, 2}, {"PDF 3 dots", false, 3, 3},
    {"PDF 4 dots", false, 4, 4}, {"PNG 203 dpi 1.5 dots", true, 1, 300.0 / 203},
    {"PNG 203 dpi 3 dots", true, 2, 600.0 / 203}, {"PNG 203 dpi 4.5 dots", true, 3, 900.0 / 203},
};

// A halftone method with or without sharpening, as CUPS job options and as
// the Printer Application's print-quality (draft, normal, high: threshold,
// dither, error diffusion) and print-content-optimize.
struct Method {
    const char* name;
    std::vector<std::string> options;
    const char* quality;
    const char* content;
};

const Method kMethods[] = {
    {"threshold", {"VdHalftone=BINARY", "VdPrintContent=photo"}, "3", "photo"},
    {"diffusion", {"VdHalftone=ERROR", "VdPrintContent=photo"}, "5", "photo"},
    {"dither", {"VdHalftone=DITHER", "VdPrintContent=photo"}, "4", "photo"},
    // the model's error diffusion, sharpened: quilby's print-quality-default
    // is high for the model's ERROR halftone, its content default auto
    {"default", {}, "5", "auto"},
    {"sharp+dither", {"VdHalftone=DITHER"}, "4", "auto"},
    {"sharp+thresh", {"VdHalftone=BINARY"}, "3", "auto"},
};

// Prints a document (PDF or PNG) with a method and returns the picture of
// the printed dots, or "" when the job failed.
using PrintFunction = std::function<std::string(const std::string& document, bool png, const Method& method,
                                                const std::string& name)>;

// The symbol's modules from zint's text output: rows of hexadecimal bytes,
// most significant bit first; the width is up to the last dark module.
std::vector<std::vector<bool>> Modules(const Symbology& symbology, const TempRoot& root)
{
    const std::string path = root / "modules.txt";
    RunResult made = vdtest::Run("/usr/bin/zint", {"--barcode=" + std::string(symbology.zintType), "--notext",
                                                   "--filetype=TXT", "--output=" + path,
                                                   "--data=" + std::string(symbology.data)});
    if (made.status != 0)
        std::fprintf(stderr, "zint: %s%s\n", made.out.c_str(), made.err.c_str());
    std::vector<std::vector<bool>> rows;
    size_t width = 0;
    std::string text = ReadFile(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<bool> row;
        for (size_t i = at; i < end; ++i) {
            const char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                continue;
            const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            for (int bit = 3; bit >= 0; --bit) {
                row.push_back(((value >> bit) & 1) != 0);
                if (row.back())
                    width = std::max(width, row.size());
            }
        }
        if (!row.empty())
            rows.push_back(row);
        at = end + 1;
    }
    for (auto& row : rows)
        row.resize(width);
    return rows;
}

// A PDF of the medium's sheet with the modules drawn as rectangles on the
// dot grid of the printable area, 60 dots from its top left corner.
std::string WriteVectorDocument(const Symbology& symbology, int dots, const PpdPageSize& size,
                                const TempRoot& root, const std::string& name)
{
    const auto modules = Modules(symbology, root);
    const double areaLeft = size.area[0];
    const double areaTop = size.dimension[1] - size.area[3];
    const int rowDots = symbology.linear ? 150 : dots;  // bars of linear codes 150 dots high
    std::vector<PdfRectangle> rectangles;
    for (size_t r = 0; r < modules.size(); ++r) {
        const auto& row = modules[r];
        for (size_t c = 0; c < row.size();) {
            if (!row[c]) {
                ++c;
                continue;
            }
            size_t end = c;
            while (end < row.size() && row[end])
                ++end;
            rectangles.push_back({areaLeft + (60 + static_cast<double>(c) * dots) * kPointsPerDot,
                                  areaTop + (60 + static_cast<double>(r) * rowDots) * kPointsPerDot,
                                  static_cast<double>(end - c) * dots * kPointsPerDot, rowDots * kPointsPerDot});
            c = end;
        }
    }
    const std::string path = root / name;
    WriteFile(path, MakeRectanglesPdf(size.dimension[0], size.dimension[1], rectangles));
    return path;
}

std::string WritePngDocument(const Symbology& symbology, int pixels, const TempRoot& root, const std::string& name)
{
    const std::string path = root / name;
    char scale[16];
    std::snprintf(scale, sizeof scale, "%.1f", pixels / 2.0);  // zint's scale 1 is two pixels per module
    Run("/usr/bin/zint", {"--barcode=" + std::string(symbology.zintType), "--notext", "--filetype=PNG",
                 "--scale=" + std::string(scale), "--output=" + path, "--data=" + std::string(symbology.data)});
    return path;
}

bool Decodes(const Symbology& symbology, const std::string& picture)
{
    if (picture.empty())
        return false;
    RunResult read = symbology.decoder == Decoder::Zbar ? Run("/usr/bin/zbarimg", {"--raw", "-q", picture})
                                                        : Run("/usr/bin/dmtxread", {"-N1", "-m", "20000", picture});
    const std::string expected = symbology.expected;
    size_t at = 0;
    while (at < read.out.size()) {  // any line read may be the code
        size_t end = read.out.find('\n', at);
        if (end == std::string::npos)
            end = read.out.size();
        if (read.out.compare(at, end - at, expected) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

std::string FileName(std::string text)
{
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return text;
}

class BarcodeBench : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = std::make_unique<TempRoot>();
        const std::string ppd = InstallDriver(*root_, kModel, {VD_CUPS_FILTER_BIN, VD_PPD_DIR, VD_MODEL_DATA_DIR});
        cupsd_ = std::make_unique<PrivateCupsd>();
        startError_ = ppd.empty() ? "no PPD" : cupsd_->Start(root_->Path());
        if (startError_.empty())
            startError_ = cupsd_->AddQueue(kQueue, ppd, *root_ / "out/vdq.prn");
    }
    static void TearDownTestSuite()
    {
        quilby_.reset();
        cupsd_.reset();
        root_.reset();
    }
    void SetUp() override { ASSERT_EQ(startError_, ""); }

    // Draws the first sheet of a printer stream as outDir/name-1.png and
    // returns that path, or "" when the stream has no sheet.
    static std::string Draw(const std::string& stream, const std::string& name)
    {
        const std::string prefix = g_outDir + "/" + name;
        RunResult drawn = vdtest::Run(VD_STREAMINSPECT_BIN, {"--png", prefix, stream});
        return drawn.status == 0 ? prefix + "-1.png" : std::string{};
    }

    // Prints a document through the CUPS queue and draws the printed sheet.
    static std::string PrintAndDraw(const std::string& document, std::vector<std::string> options,
                                    const std::string& name)
    {
        options.push_back(std::string("media=") + kMedia);
        std::string error;
        const int job = cupsd_->Print(kQueue, document, options, error);
        if (job == 0 || cupsd_->WaitForJob(job, 120) != kJobCompleted) {
            std::fprintf(stderr, "job of %s failed: %s\n", name.c_str(), error.c_str());
            return {};
        }
        return Draw(*root_ / "out/vdq.prn", name);
    }

    static std::string PrintThroughCups(const std::string& document, bool png, const Method& method,
                                        const std::string& name)
    {
        std::vector<std::string> options = method.options;
        if (png)
            options.push_back("ppi=" + std::to_string(kPngDpi));
        return PrintAndDraw(document, options, name);
    }

    // A private quilby with one printer of the model, started on first use.
    static std::string StartQuilby()
    {
        if (quilby_)
            return quilby_->Running() ? "" : "quilby did not start";
        quilby_ = std::make_unique<QuilbyServer>();
        if (!quilby_->Running())
            return "quilby did not start";
        RunResult added = quilby_->AddPrinter(kModel, kModel);
        return added.status == 0 ? "" : "Create-Printer failed: " + added.out + added.err;
    }

    // Prints a document on quilby: a PNG at its own resolution (pHYs,
    // print-scaling none); a PDF either as a driverless client sends it
    // (rendered to 8-bit grey PWG raster at 300 dpi by Ghostscript) or as
    // it is, for quilby's own PDF filter. Draws the printed sheet.
    static std::string PrintOnQuilby(const std::string& document, bool png, bool pdfAsIs, const Method& method,
                                     const std::string& name)
    {
        std::string sent = pdfAsIs && !png ? document
                                           : document.substr(0, document.rfind('.')) + (png ? "-ipp.png" : ".pwg");
        const std::string format = png ? "image/png" : pdfAsIs ? "application/pdf" : "image/pwg-raster";
        if (png) {
            WriteFile(sent, WithPngDensity(ReadFile(document), kPngDpi));
        } else if (!pdfAsIs && !FileExists(sent)) {
            RunResult rendered = vdtest::Run("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE",
                                                     "-sDEVICE=pwgraster", "-r300", "-dcupsColorSpace=18",
                                                     "-dcupsBitsPerColor=8", "-sOutputFile=" + sent, document});
            if (rendered.status != 0) {
                std::fprintf(stderr, "gs on %s: %s%s\n", document.c_str(), rendered.out.c_str(), rendered.err.c_str());
                return {};
            }
        }
        RunResult run = quilby_->IppTool(quilby_->PrinterUri(kModel), VD_BARCODE_BENCH_DIR "/print-document.test",
                                         {{"filename", sent},
                                          {"format", format},
                                          {"media", kPwgMedia},
                                          {"jobname", name},
                                          {"quality", method.quality},
                                          {"content", method.content}},
                                         120);
        const JobEnd end = JobEndOf(run);
        if (run.status != 0 || end.state != "completed") {
            std::fprintf(stderr, "job of %s failed: %s %s\n%s%s\n", name.c_str(), end.state.c_str(),
                         end.message.c_str(), run.out.c_str(), run.err.c_str());
            return {};
        }
        return Draw(quilby_->DeviceDir(kModel) + "/" + name + ".prn", name);
    }

    static std::string PrintThroughQuilby(const std::string& document, bool png, const Method& method,
                                          const std::string& name)
    {
        return PrintOnQuilby(document, png, false, method, name);
    }

    static std::string PrintPdfIntoQuilby(const std::string& document, bool png, const Method& method,
                                          const std::string& name)
    {
        return PrintOnQuilby(document, png, true, method, name);
    }

    // Prints every symbology and input kind with every method through a
    // route and prints the table's rows, marked with the route.
    static void DecodeTable(const char* route, const PrintFunction& print)
    {
        PpdInfo ppd;
        ASSERT_EQ(ReadPpdInfo((cupsd_->ServerRoot() + "/ppd/" + kQueue + ".ppd").c_str(), ppd), 0);
        const PpdPageSize* size = ppd.FindPageSize(kMedia);
        ASSERT_NE(size, nullptr);

        std::printf("\n| route | symbology | input | dots/module |");
        for (const Method& method : kMethods)
            std::printf(" %s |", method.name);
        std::printf("\n|---|---|---|---:|");
        for (size_t i = 0; i < std::size(kMethods); ++i)
            std::printf(":---:|");
        std::printf("\n");
        int misses = 0;  // cells of 2 dots and more where the threshold reads and the default does not
        for (const Symbology& symbology : kSymbologies) {
            for (const InputKind& kind : kKinds) {
                const std::string base = FileName(std::string(symbology.name) + "-" + kind.name);
                const std::string document =
                    kind.png ? WritePngDocument(symbology, kind.dotsOrPixels, *root_, base + ".png")
                             : WriteVectorDocument(symbology, kind.dotsOrPixels, *size, *root_, base + ".pdf");
                std::vector<bool> read;
                for (const Method& method : kMethods) {
                    const std::string name = FileName(std::string(route) + "-" + base + "-" + method.name);
                    read.push_back(Decodes(symbology, print(document, kind.png, method, name)));
                }
                std::printf("| %s | %s | %s | %.2f |", route, symbology.name, kind.png ? "PNG 203 dpi" : "PDF",
                            kind.moduleDots);
                for (bool yes : read)
                    std::printf(" %s |", yes ? "yes" : "**no**");
                std::printf("\n");
                std::fflush(stdout);
                if (kind.moduleDots >= 2 && read[0] && !read[3])
                    ++misses;
            }
        }
        std::printf("\n%s: cells of 2 dots and more where the threshold reads and the default settings do not: %d\n",
                    route, misses);
    }

    // Prints the small text sample at 4, 6 and 8 points as PDF and as a
    // 203 dpi PNG with every method through a route, reads each printed
    // sheet with OCR and prints the rows: characters read wrong per cell.
    static void TextTable(const char* route, const PrintFunction& print)
    {
        PpdInfo ppd;
        ASSERT_EQ(ReadPpdInfo((cupsd_->ServerRoot() + "/ppd/" + kQueue + ".ppd").c_str(), ppd), 0);
        const PpdPageSize* size = ppd.FindPageSize(kMedia);
        ASSERT_NE(size, nullptr);
        const double left = size->area[0] + 60 * kPointsPerDot;
        const double top = size->dimension[1] - size->area[3] + 60 * kPointsPerDot;

        std::printf("\n| route | text | input |");
        for (const Method& method : kMethods)
            std::printf(" %s |", method.name);
        std::printf("\n|---|---|---|");
        for (size_t i = 0; i < std::size(kMethods); ++i)
            std::printf("---:|");
        std::printf("\n");
        for (int points : {4, 6, 8}) {
            for (bool png : {false, true}) {
                const std::string base = "text-" + std::to_string(points) + "pt";
                std::string document = *root_ / (base + ".pdf");
                WriteFile(document, vdbench::MakeTextPdf(size->dimension[0], size->dimension[1], left, top, points));
                if (png) {
                    // The image of a label's printable area (a little less,
                    // so that it fits whole on one sheet), text 60 dots from
                    // its corner.
                    const std::string area = *root_ / (base + "-area.pdf");
                    const double margin = 60 * kPointsPerDot;
                    WriteFile(area, vdbench::MakeTextPdf(size->area[2] - size->area[0] - 10,
                                                         size->area[3] - size->area[1] - 10, margin, margin, points));
                    const std::string image = *root_ / (base + ".png");
                    const std::string error = vdbench::RenderGreyPng(area, kPngDpi, image);
                    ASSERT_EQ(error, "");
                    document = image;
                }
                std::printf("| %s | %d pt | %s |", route, points, png ? "PNG 203 dpi" : "PDF");
                for (const Method& method : kMethods) {
                    const std::string name =
                        FileName(std::string(route) + "-" + base + (png ? "-png-" : "-pdf-") + method.name);
                    const int errors = vdbench::TextErrors(print(document, png, method, name));
                    std::printf(errors == 0 ? " %d |" : " **%d** |", errors);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
        std::printf("\n%s: characters read wrong by OCR (tesseract), of %d\n", route, vdbench::TextLength());
    }

    static inline std::unique_ptr<TempRoot> root_;
    static inline std::unique_ptr<PrivateCupsd> cupsd_;
    static inline std::unique_ptr<QuilbyServer> quilby_;
    static inline std::string startError_;
};

TEST_F(BarcodeBench, DecodesEveryCellThroughCups)
{
    DecodeTable("CUPS", PrintThroughCups);
}

TEST_F(BarcodeBench, DecodesEveryCellThroughQuilby)
{
    ASSERT_EQ(StartQuilby(), "");
    DecodeTable("quilby", PrintThroughQuilby);
}

// The PDF straight into quilby, rendered by its own filter (the PNG rows
// are the same as through quilby above).
TEST_F(BarcodeBench, DecodesEveryCellWithPdfIntoQuilby)
{
    ASSERT_EQ(StartQuilby(), "");
    DecodeTable("quilby PDF", PrintPdfIntoQuilby);
}

TEST_F(BarcodeBench, ReadsSmallTextThroughCups)
{
    TextTable("CUPS", PrintThroughCups);
}

TEST_F(BarcodeBench, ReadsSmallTextThroughQuilby)
{
    ASSERT_EQ(StartQuilby(), "");
    TextTable("quilby", PrintThroughQuilby);
}

TEST_F(BarcodeBench, ReadsSmallTextWithPdfIntoQuilby)
{
    ASSERT_EQ(StartQuilby(), "");
    TextTable("quilby PDF", PrintPdfIntoQuilby);
}

// Grey patches of 5 % to 95 % ink in 5 % steps above a gradient framed in
// black, printed at 300 dpi with plain error diffusion and with the default
// settings: the mean ink of each patch's inner part in both prints.
TEST_F(BarcodeBench, KeepsTheToneOfGreyAreas)
{
    PpdInfo ppd;
    ASSERT_EQ(ReadPpdInfo((cupsd_->ServerRoot() + "/ppd/" + kQueue + ".ppd").c_str(), ppd), 0);
    const PpdPageSize* size = ppd.FindPageSize(kMedia);
    ASSERT_NE(size, nullptr);
    const int width = static_cast<int>(std::lround((size->area[2] - size->area[0]) / kPointsPerDot));
    const int length = static_cast<int>(std::lround((size->area[3] - size->area[1]) / kPointsPerDot));
    const double areaLeft = size->area[0];
    const double areaTop = size->dimension[1] - size->area[3];
    constexpr int kPatch = 56, kPatchTop = 20, kPatchHeight = 200;
    std::vector<PdfRectangle> shapes;
    // dots from the printable area's corner; grey as ink from 0 to 1
    auto put = [&](double x, double y, double w, double h, double ink) {
        shapes.push_back({areaLeft + x * kPointsPerDot, areaTop + y * kPointsPerDot, w * kPointsPerDot,
                          h * kPointsPerDot, 1 - ink});
    };
    for (int p = 0; p < 19; ++p)
        put(20 + p * kPatch, kPatchTop, kPatch, kPatchHeight, (p + 1) * 0.05);
    // The gradient, white to black in strips of 2 dots, in a 4-dot black
    // frame, with black bars standing in it as text would.
    const int gx0 = 20, gx1 = width - 20, gy0 = 260, gy1 = length - 20;
    for (int x = gx0; x < gx1; x += 2)
        put(x, gy0, 2, gy1 - gy0, static_cast<double>(x - gx0) / (gx1 - gx0));
    put(gx0, gy0, gx1 - gx0, 4, 1);
    put(gx0, gy1 - 4, gx1 - gx0, 4, 1);
    put(gx0, gy0, 4, gy1 - gy0, 1);
    put(gx1 - 4, gy0, 4, gy1 - gy0, 1);
    for (int x = gx0 + 120; x < gx1 - 6; x += 120)
        put(x, gy0 + 40, 6, gy1 - gy0 - 80, 1);
    const std::string document = *root_ / "tones.pdf";
    WriteFile(document, MakeRectanglesPdf(size->dimension[0], size->dimension[1], shapes));

    const MediaRecord* medium = LookupMedia(kMedia, width, length);
    ASSERT_NE(medium, nullptr);
    const int column0 = kHeadDots - medium->nRightOffsetDots - width;  // picture column of page pixel 0
    double means[2][19] = {};
    const char* names[2] = {"tones-diffusion", "tones-default"};
    const std::vector<std::string> options[2] = {{"VdHalftone=ERROR", "VdPrintContent=photo"}, {}};
    for (int print = 0; print < 2; ++print) {
        const std::string picture = PrintAndDraw(document, options[print], names[print]);
        int w = 0, h = 0;
        std::vector<unsigned char> dots;
        ASSERT_EQ(vdinspect::ReadSheetPng(picture, w, h, dots), 0) << picture;
        for (int p = 0; p < 19; ++p) {
            long inked = 0, count = 0;
            for (int y = kPatchTop + 8; y < kPatchTop + kPatchHeight - 8; ++y) {
                for (int x = 20 + p * kPatch + 8; x < 20 + (p + 1) * kPatch - 8; ++x) {
                    inked += dots[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(column0 + x)] <
                             128;
                    ++count;
                }
            }
            means[print][p] = 100.0 * static_cast<double>(inked) / static_cast<double>(count);
        }
    }
    std::printf("\n| patch ink %% | error diffusion %% | default %% | difference |\n|---:|---:|---:|---:|\n");
    double worst = 0;
    for (int p = 0; p < 19; ++p) {
        const double difference = means[1][p] - means[0][p];
        worst = std::max(worst, std::fabs(difference));
        std::printf("| %d | %.2f | %.2f | %+.2f |\n", (p + 1) * 5, means[0][p], means[1][p], difference);
    }
    std::printf("\nLargest difference: %.2f percentage points. Gradient: %s/tones-*-1.png\n", worst,
                g_outDir.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_outDir = argv[1];
    std::filesystem::create_directories(g_outDir);
    g_outDir = std::filesystem::absolute(g_outDir).string();
    return RUN_ALL_TESTS();
}
