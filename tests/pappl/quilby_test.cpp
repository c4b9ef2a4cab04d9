// quilby as clients see it: every model's printer on a private server,
// its attributes, jobs whose device bytes equal the print filter's for the
// same placed page and settings, and bad jobs that end aborted with a reason
// while the printer stays ready.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "jobdriver/edgesharpen.h"
#include "testkit/quilbyserver.h"

namespace vdtest {
namespace {

// A grey page of the sheet's size: white with one black bar, which may be
// framed by two grey rings (dark inside, light outside) as a bar scaled
// from another resolution is.
struct GreyPage {
    unsigned width = 0;
    unsigned height = 0;
    unsigned barX0 = 0, barY0 = 0, barX1 = 0, barY1 = 0;  // ends excluded
    unsigned declaredHeight = 0;  // height the header claims (0: height)
    bool greyRings = false;
    static bool Within(unsigned x, unsigned y, unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned grow)
    {
        return x + grow >= x0 && x < x1 + grow && y + grow >= y0 && y < y1 + grow;
    }
    uint8_t Pixel(unsigned x, unsigned y) const
    {
        if (Within(x, y, barX0, barY0, barX1, barY1, 0))
            return 0;
        if (greyRings && Within(x, y, barX0, barY0, barX1, barY1, 1))
            return 100;
        if (greyRings && Within(x, y, barX0, barY0, barX1, barY1, 2))
            return 180;
        return 255;
    }
};

void WritePwgRaster(const std::string& path, const GreyPage& page)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header{};
    header.cupsWidth = page.width;
    header.cupsHeight = page.declaredHeight != 0 ? page.declaredHeight : page.height;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 8;
    header.cupsBytesPerLine = page.width;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_SW;
    header.cupsNumColors = 1;
    header.HWResolution[0] = header.HWResolution[1] = 300;
    header.PageSize[0] = page.width * 72 / 300;
    header.PageSize[1] = header.cupsHeight * 72 / 300;
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
    std::snprintf(header.MediaColor, sizeof header.MediaColor, "white");
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    std::vector<uint8_t> line(page.width);
    for (unsigned y = 0; y < page.height; ++y) {
        for (unsigned x = 0; x < page.width; ++x)
            line[x] = page.Pixel(x, y);
        cupsRasterWritePixels(raster, line.data(), page.width);
    }
    cupsRasterClose(raster);
    close(fd);
}

// The filter's page: the sheet's raster moved by the printable area's
// corner onto a page of pageWidth x pageLength, white elsewhere.
std::string PlacedPage(const GreyPage& sheet, int left, int top, int pageWidth, int pageLength)
{
    std::string p6 = "P6\n" + std::to_string(pageWidth) + " " + std::to_string(pageLength) + "\n255\n";
    for (int y = 0; y < pageLength; ++y) {
        for (int x = 0; x < pageWidth; ++x) {
            const int sx = x + left, sy = y + top;
            uint8_t v = sx < static_cast<int>(sheet.width) && sy < static_cast<int>(sheet.height) ? sheet.Pixel(sx, sy) : 255;
            p6.append(3, static_cast<char>(v));
        }
    }
    return p6;
}

class QuilbyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new QuilbyServer();
        std::stringstream models(VD_MODEL_LIST);
        std::string model;
        while (std::getline(models, model, ',')) {
            RunResult added = server_->AddPrinter(model, model);
            EXPECT_EQ(added.status, 0) << added.out << added.err;
            modelNames_.push_back(model);
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    JobEnd Print(const std::string& printer, const std::string& file, const std::string& format,
                 const std::string& media, const std::string& jobName, int quality = 5, int darkness = 50,
                 const std::string& content = "auto")
    {
        RunResult run = server_->IppTool(server_->PrinterUri(printer), "print-job.test",
                                         {{"filename", file}, {"format", format}, {"media", media},
                                          {"jobname", jobName}, {"quality", std::to_string(quality)},
                                          {"darkness", std::to_string(darkness)}, {"content", content}});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return JobEndOf(run);
    }

    // The server's log lines of jobs and clients, without the option dumps.
    std::string JobLog()
    {
        std::istringstream in(server_->Log());
        std::string line, out;
        while (std::getline(in, line)) {
            if ((line.find("[Job") != std::string::npos || line.find("[Client") != std::string::npos) &&
                line.find(" = ") == std::string::npos && line.find("=") == std::string::npos)
                out += line + "\n";
        }
        return out;
    }

    std::string DeviceBytes(const std::string& printer, const std::string& jobName)
    {
        return ReadFile(server_->DeviceDir(printer) + "/" + jobName + ".prn");
    }

    static QuilbyServer* server_;
    static std::vector<std::string> modelNames_;
};

QuilbyServer* QuilbyTest::server_ = nullptr;
std::vector<std::string> QuilbyTest::modelNames_;

TEST_F(QuilbyTest, EveryModelOffersItsMediaAt300DpiAndTheFormats)
{
    ASSERT_TRUE(server_->Running());
    ASSERT_EQ(modelNames_.size(), 8u);
    for (const std::string& model : modelNames_) {
        RunResult run = server_->IppTool(server_->PrinterUri(model), "printer-attributes.test");
        EXPECT_EQ(run.status, 0) << model << "\n" << run.out << run.err;
        // Tape from 58 to 101.6 mm wide, of any length from 11.94 to 152.4 mm.
        EXPECT_NE(run.out.find("{x-dimension=5800-10160 y-dimension=1194-15240}"), std::string::npos) << run.out;
    }
}

// Each row: a model, a medium and its geometry in dots (sheet, printable
// corner, filter page), the quality and darkness asked for and the settings
// the filter must see for them.
struct ExactCase {
    const char* name;
    const char* model;
    const char* media;
    unsigned sheetWidth, sheetLength;
    int left, top, pageWidth, pageLength;
    int quality, darkness;
    std::map<std::string, std::string> rc;
};

TEST_F(QuilbyTest, DeviceBytesEqualTheFiltersForTheSamePlacedPage)
{
    ASSERT_TRUE(server_->Running());
    const std::vector<ExactCase> cases = {
        {"label_error_diffusion", "kx7620em", "om_102x152_101.6x152.4mm", 1200, 1800, 18, 35, 1164, 1728, 5, 50,
         {{"Halftone", "ERROR"}, {"Brightness", "0"}}},
        {"small_label_dither_darker", "kx6020", "om_60x80_59.94x80.01mm", 708, 945, 18, 35, 673, 873, 4, 70,
         {{"Halftone", "DITHER"}, {"Brightness", "-20"}, {"MediaSize", "60x80"}}},
        {"tape_binary_lighter", "kx7310e", "om_58x1_58x152.4mm", 685, 1800, 18, 0, 650, 1800, 3, 30,
         {{"Halftone", "BINARY"}, {"Brightness", "20"}, {"MediaSize", "58X1"}}},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        GreyPage sheet{c.sheetWidth, c.sheetLength, 10, 20, c.sheetWidth / 2, c.sheetLength / 3};
        TempRoot work;
        const std::string file = work / "page.pwg";
        WritePwgRaster(file, sheet);
        JobEnd end = Print(c.model, file, "image/pwg-raster", c.media, c.name, c.quality, c.darkness);
        ASSERT_EQ(end.state, "completed") << end.message << "\n" << server_->Log();
        const std::string expected =
            FilterOutput(*server_, c.model, PlacedPage(sheet, c.left, c.top, c.pageWidth, c.pageLength), c.rc);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(DeviceBytes(c.model, c.name) == expected) << "device output differs from the filter's";
    }
}

// A vendor attribute's printer default reaches a job that does not give it,
// and a job's own value wins over the default, both ways.
TEST_F(QuilbyTest, VendorDefaultsReachJobsAndJobValuesWin)
{
    ASSERT_TRUE(server_->Running());
    const std::string model = "kx7620em", media = "om_102x152_101.6x152.4mm";
    ASSERT_EQ(server_->AddPrinter("vendor", model).status, 0);
    struct Case {
        const char* name;
        const char* printerMirror;  // vd-mirror-printing-default
        const char* jobMirror;      // the job's vd-mirror-printing, "" for none
        const char* printed;        // MirrorPrinting the filter is given
    };
    const Case cases[] = {
        {"default_on_without_job_value", "on", "", "ON"},
        {"job_off_over_default_on", "on", "off", "OFF"},
        {"job_on_over_default_off", "off", "on", "ON"},
        {"default_off_without_job_value", "off", "", "OFF"},
    };
    // A bar off the page's middle, so that a mirrored page differs.
    const GreyPage sheet{1200, 1800, 100, 200, 400, 600};
    TempRoot work;
    const std::string file = work / "page.pwg";
    WritePwgRaster(file, sheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult set = server_->IppTool(server_->AdminPrinterUri("vendor"), "set-defaults.test",
                                         {{"darkness", "50"}, {"speed", "10160"}, {"quality", "5"},
                                          {"cutlabel", "0"}, {"mirror", c.printerMirror}, {"ready", media}});
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        const std::map<std::string, std::string> job = {
            {"filename", file}, {"format", "image/pwg-raster"}, {"media", media}, {"jobname", c.name},
            {"quality", "5"}, {"darkness", "50"}, {"content", "photo"}, {"mirror", c.jobMirror}};
        RunResult run = server_->IppTool(server_->PrinterUri("vendor"),
                                         *c.jobMirror != '\0' ? "print-job-mirror.test" : "print-job.test", job);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_EQ(JobEndOf(run).state, "completed") << JobEndOf(run).message;
        const std::string expected = FilterOutput(*server_, model, PlacedPage(sheet, 18, 35, 1164, 1728),
                                                  {{"Halftone", "ERROR"}, {"Brightness", "0"},
                                                   {"MirrorPrinting", c.printed}});
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(DeviceBytes("vendor", c.name) == expected) << "device output differs from the filter's";
    }
}

// The page as the edge sharpener hands it to the filter.
std::string SharpenedPage(const std::string& p6, int pageWidth)
{
    size_t header = 0;
    for (int line = 0; line < 3; ++line)
        header = p6.find('\n', header) + 1;  // "P6", the size, the maximum
    std::string out = p6.substr(0, header);
    const auto write = [&](std::span<const uint8_t> row) {
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
        return true;
    };
    EdgeSharpener sharpener(pageWidth, 3);
    const size_t rowBytes = static_cast<size_t>(pageWidth) * 3;
    for (size_t at = header; at < p6.size(); at += rowBytes)
        sharpener.PushRow({reinterpret_cast<const uint8_t*>(p6.data() + at), rowBytes}, write);
    sharpener.Finish(write);
    return out;
}

// print-content-optimize: every choice but photo turns the grey rings of a
// scaled bar into pure black and white before the filter halftones the page.
TEST_F(QuilbyTest, ContentChoiceSharpensGreyEdgesUnlessPhoto)
{
    ASSERT_TRUE(server_->Running());
    struct ContentCase {
        const char* content;
        bool sharpened;
    };
    const ContentCase cases[] = {{"auto", true}, {"text", true}, {"graphic", true}, {"photo", false}};
    GreyPage sheet{1200, 1800, 100, 200, 400, 500};
    sheet.greyRings = true;
    TempRoot work;
    const std::string file = work / "page.pwg";
    WritePwgRaster(file, sheet);
    const std::string placed = PlacedPage(sheet, 18, 35, 1164, 1728);
    const std::map<std::string, std::string> rc = {{"Halftone", "ERROR"}, {"Brightness", "0"}};
    const std::string plain = FilterOutput(*server_, "kx7620em", placed, rc);
    const std::string sharp = FilterOutput(*server_, "kx7620em", SharpenedPage(placed, 1164), rc);
    ASSERT_FALSE(plain.empty());
    ASSERT_NE(plain, sharp) << "the grey rings must change under sharpening";
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string jobName = std::string("content_") + c.content;
        JobEnd end = Print("kx7620em", file, "image/pwg-raster", "om_102x152_101.6x152.4mm", jobName, 5, 50,
                           c.content);
        ASSERT_EQ(end.state, "completed") << end.message;
        EXPECT_TRUE(DeviceBytes("kx7620em", jobName) == (c.sharpened ? sharp : plain))
            << "device output is not the " << (c.sharpened ? "sharpened" : "plain") << " page's";
    }
}

// The checks of ipp-everywhere.test that PAPPL 1.3.1 cannot pass, whatever
// the driver does, each with the reason; any other failure fails the test.
TEST_F(QuilbyTest, IppEverywhereConformanceOnlyKnownGaps)
{
    ASSERT_TRUE(server_->Running());
    struct KnownGap {
        const char* test;      // the failing test of ipp-everywhere.test
        const char* expected;  // start of ipptool's "EXPECTED:" line under it
        const char* reason;
    };
    const char* kRequired = "PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes";
    const char* kOpenJob = "Create-Job";
    const char* kOneJob = "one active job per printer keeps clear of PAPPL 1.3.1 processing a raster job twice; "
                          "a Create-Job while the suite's previous job is still open or printing is told "
                          "server-error-busy, and these tests do not send it again as Print-Job tests do";
    const std::vector<KnownGap> known = {
        {kRequired, "overrides-supported", "PAPPL 1.3.1 implements no per-page overrides and never sends it"},
        {kRequired, "identify-actions-supported",
         "PAPPL 1.3.1 knows only display, flash, sound and speak; the printers have none of them"},
        {kRequired, "identify-actions-default", "same: no identify action the printers can do"},
        {kOpenJob, "STATUS successful-ok (got server-error-busy)", kOneJob},
        {kOpenJob, "job-uri", kOneJob},
        {kOpenJob, "job-id", kOneJob},
        {kOpenJob, "job-state", kOneJob},  // also job-state-reasons
    };

    TempRoot work;
    const std::string file = work / "label.png";
    ASSERT_EQ(vdtest::Run("/usr/bin/convert", {"-size", "300x200", "xc:white", "-fill", "black", "-draw",
                                               "rectangle 20,20 150,100", file})
                  .status,
              0);
    // printer-up-time counts whole seconds since the printer was added.
    sleep(2);
    RunResult run = vdtest::Run("/usr/bin/ipptool", {"-t", "-T", "30", "-f", file, server_->PrinterUri("kx7620em"),
                                                     "/usr/share/cups/ipptool/ipp-everywhere.test"});
    std::istringstream in(run.out);
    std::string line, failedTest;
    while (std::getline(in, line)) {
        if (line.find("[FAIL]") != std::string::npos) {
            failedTest = line;
            continue;
        }
        const size_t at = line.find("EXPECTED: ");
        if (at == std::string::npos)
            continue;
        const std::string expectation = line.substr(at + 10);
        bool isKnown = false;
        for (const KnownGap& gap : known)
            isKnown = isKnown || (failedTest.find(gap.test) != std::string::npos && expectation.starts_with(gap.expected));
        EXPECT_TRUE(isKnown) << "unexpected failure in " << failedTest << ": " << expectation;
    }
    EXPECT_NE(run.out.find("[PASS]"), std::string::npos) << run.out << run.err;
}

TEST_F(QuilbyTest, ImageJobsPrint)
{
    ASSERT_TRUE(server_->Running());
    struct ImageCase {
        const char* name;
        const char* extension;
        const char* format;
        const char* media;
    };
    const std::vector<ImageCase> cases = {
        {"png_on_label", "png", "image/png", "om_60x80_59.94x80.01mm"},
        {"jpeg_on_label", "jpg", "image/jpeg", "om_102x50_101.6x49.87mm"},
        {"png_on_tape", "png", "image/png", "om_76x1_75.95x152.4mm"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot work;
        const std::string file = work / (std::string("label.") + c.extension);
        RunResult made = vdtest::Run("/usr/bin/convert", {"-size", "400x300", "xc:white", "-fill", "black", "-draw",
                                                  "rectangle 40,40 200,150", "-density", "300", "-units",
                                                  "PixelsPerInch", file});
        ASSERT_EQ(made.status, 0) << made.err;
        JobEnd end = Print("kx7510e", file, c.format, c.media, c.name);
        EXPECT_EQ(end.state, "completed") << end.message;
        EXPECT_FALSE(DeviceBytes("kx7510e", c.name).empty());
    }
}

TEST_F(QuilbyTest, BadJobsEndAbortedWithAReasonAndThePrinterPrintsTheNext)
{
    ASSERT_TRUE(server_->Running());
    struct BadCase {
        const char* name;
        GreyPage page;
        const char* testFile;                    // print-job.test (media) or print-job-size.test (media-col)
        std::map<std::string, std::string> vars;
        const char* reason;                      // part of job-state-message
    };
    const std::map<std::string, std::string> label = {
        {"media", "om_102x152_101.6x152.4mm"}, {"quality", "5"}, {"darkness", "50"}};
    const std::vector<BadCase> cases = {
        {"wider_than_head", {1400, 200, 0, 0, 10, 10, 0}, "print-job.test", label, "print head"},
        // The raster's header claims 1800 lines, the document holds 300.
        {"cut_inside_pixels", {1200, 300, 0, 0, 10, 10, 1800}, "print-job.test", label, "cut short"},
        // 70 mm lies within the tape's range of widths, but no tape is 70 mm wide.
        {"unknown_medium", {826, 600, 0, 0, 10, 10, 0}, "print-job-size.test", {{"width", "7000"}, {"length", "5080"}},
         "not one of this printer's media"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot work;
        const std::string file = work / "page.pwg";
        WritePwgRaster(file, c.page);
        std::map<std::string, std::string> vars = c.vars;
        vars.insert({{"filename", file}, {"format", "image/pwg-raster"}, {"jobname", c.name}});
        // PAPPL waits for the rest of a cut stream until the client gives
        // up, as a client that has died would: give up after a few seconds.
        server_->IppTool(server_->PrinterUri("kx7620em"), c.testFile, vars, 3);
        JobEnd end;
        WaitUntil([&] {
            end = server_->JobByName("kx7620em", c.name);
            return end.state == "aborted" || end.state == "completed";
        }, 30000);
        EXPECT_EQ(end.state, "aborted") << JobLog();
        EXPECT_NE(end.message.find(c.reason), std::string::npos) << end.message;
        EXPECT_TRUE(DeviceBytes("kx7620em", c.name).empty());

        GreyPage good{1200, 1800, 0, 0, 100, 100};
        WritePwgRaster(file, good);
        EXPECT_EQ(Print("kx7620em", file, "image/pwg-raster", "om_102x152_101.6x152.4mm",
                        std::string(c.name) + "_next").state,
                  "completed");
    }
}

// Forty jobs of mixed formats sent at once to four printers, as clients send
// them (a busy answer is sent again): every job completes, is prepared once,
// and its device holds what it holds when printed alone. VD_QUILBY_ROUNDS
// repeats the whole storm; the starts a second time that PAPPL 1.3.1's job
// checker makes (and the driver turns away) are counted.
TEST_F(QuilbyTest, ConcurrentJobsOnFourPrintersPrintAsAlone)
{
    ASSERT_TRUE(server_->Running());
    struct Target {
        const char* printer;
        const char* media;
        unsigned sheetWidth, sheetLength;
        int left, top, pageWidth, pageLength;
        const char* rcMedia;
    };
    const std::vector<Target> targets = {
        {"kx7620em", "om_102x152_101.6x152.4mm", 1200, 1800, 18, 35, 1164, 1728, "102x152"},
        {"kx6020", "om_60x80_59.94x80.01mm", 708, 945, 18, 35, 673, 873, "60x80"},
        {"kx7310e", "om_58x1_58x152.4mm", 685, 600, 18, 0, 650, 1800, "58X1"},
        {"kx7510e", "om_40x40_39.96x39.96mm", 472, 472, 18, 35, 436, 401, "40x40"},
    };
    TempRoot work;
    // Two images, each printed alone once on every printer for reference.
    const std::vector<std::pair<std::string, std::string>> images = {{"png", "image/png"}, {"jpg", "image/jpeg"}};
    std::map<std::string, std::string> imageSolo;  // printer/extension -> device bytes
    for (const auto& [extension, format] : images) {
        const std::string file = work / ("label." + extension);
        ASSERT_EQ(vdtest::Run("/usr/bin/convert", {"-size", "240x160", "xc:white", "-fill", "black", "-draw",
                                                   "rectangle 30,30 200,120", file})
                      .status,
                  0);
        for (const Target& t : targets) {
            const std::string name = std::string("solo_") + t.printer + "_" + extension;
            ASSERT_EQ(Print(t.printer, file, format, t.media, name).state, "completed") << name;
            imageSolo[std::string(t.printer) + "/" + extension] = DeviceBytes(t.printer, name);
        }
    }

    struct Job {
        std::string name;
        const Target* target;
        std::string file, format;
        std::string expected;
        RunResult run;
    };
    const char* roundsText = std::getenv("VD_QUILBY_ROUNDS");
    const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 1;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::vector<Job> jobs(40);
        for (size_t i = 0; i < jobs.size(); ++i) {
            Job& job = jobs[i];
            job.target = &targets[i % targets.size()];
            job.name = "r" + std::to_string(round) + "_job" + std::to_string(i);
            if (i % 10 == 8 || i % 10 == 9) {
                const auto& image = images[i % 2];
                job.file = work / ("label." + image.first);
                job.format = image.second;
                job.expected = imageSolo[std::string(job.target->printer) + "/" + image.first];
                continue;
            }
            // A raster whose bar is this job's own.
            const unsigned offset = static_cast<unsigned>(i) * 7;
            GreyPage sheet{job.target->sheetWidth, job.target->sheetLength, 20 + offset, 40, 120 + offset, 160};
            job.file = work / (job.name + ".pwg");
            WritePwgRaster(job.file, sheet);
            job.format = "image/pwg-raster";
            job.expected = FilterOutput(*server_, job.target->printer,
                                        PlacedPage(sheet, job.target->left, job.target->top, job.target->pageWidth,
                                                   job.target->pageLength),
                                        {{"MediaSize", job.target->rcMedia}});
        }
        std::vector<std::thread> clients;
        for (Job& job : jobs) {
            clients.emplace_back([&job] {
                job.run = server_->IppTool(server_->PrinterUri(job.target->printer), "print-job.test",
                                           {{"filename", job.file}, {"format", job.format},
                                            {"media", job.target->media}, {"jobname", job.name},
                                            {"quality", "5"}, {"darkness", "50"}, {"content", "auto"}});
            });
        }
        for (std::thread& client : clients)
            client.join();
        for (const Job& job : jobs) {
            const JobEnd end = JobEndOf(job.run);
            EXPECT_EQ(end.state, "completed") << job.name << ": " << end.message << "\n" << job.run.out;
            EXPECT_TRUE(DeviceBytes(job.target->printer, job.name) == job.expected)
                << job.name << " on " << job.target->printer << " differs from its solo output";
        }
        // Each job was prepared exactly once, and PAPPL started no job a
        // second time through its spooled-file path.
        std::map<std::string, int> starts;
        std::istringstream log(server_->Log());
        std::string line;
        const std::string prepared = "Preparing job \"";
        while (std::getline(log, line)) {
            if (size_t at = line.find(prepared); at != std::string::npos) {
                at += prepared.size();
                ++starts[line.substr(at, line.find('"', at) - at)];
            }
            EXPECT_EQ(line.find("Unable to process job"), std::string::npos) << line;
        }
        for (const Job& job : jobs)
            EXPECT_EQ(starts[job.name], 1) << job.name << " was prepared " << starts[job.name] << " times";
        if (HasFailure())
            break;
    }
    const std::string log = server_->Log();
    size_t secondStarts = 0;
    for (size_t at = 0; (at = log.find("started a second time", at)) != std::string::npos; ++at)
        ++secondStarts;
    std::printf("storm: %d rounds of %d jobs, %zu second starts turned away\n", rounds, 40, secondStarts);
}

}  // namespace
}  // namespace vdtest
