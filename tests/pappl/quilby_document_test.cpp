// Broken and hostile documents sent to quilby: each job ends aborted within
// a few seconds with a message that says why, and the label printed next is
// exactly the label printed before; a spooled broken job found at a restart
// just ends; the largest images keep the server's memory within its bound.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "testkit/quilbyserver.h"
#include "tests/pappl/documents.h"

namespace vdtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPrinter = "label";
constexpr const char* kModel = "kx7620em";
constexpr const char* kMedia = "om_102x152_101.6x152.4mm";
const std::map<std::string, std::string> kMediaSize = {{"width", "10160"}, {"length", "15240"}};
// A broken document ends within this time, from Print-Job to the job's end.
constexpr double kLongestRefusalSeconds = 10;

// The good label printed between the broken ones.
std::string GoodPng()
{
    return PngImage(400, 300, PngLayout::Grey, 300);
}

std::string GoodJpeg()
{
    return JpegImage(400, 300, true);
}

// One number of /proc/<pid>/status, in kB.
long StatusKb(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

class QuilbyDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new QuilbyServer();
        RunResult added = server_->AddPrinter(kPrinter, kModel);
        EXPECT_EQ(added.status, 0) << added.out << added.err;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // Sends a document (print-job.test on the label's medium, or another
    // ipptool file with its variables) and waits for its end.
    JobEnd Send(const std::string& bytes, const std::string& format, const std::string& jobName,
                const std::string& testFile = "print-job.test", std::map<std::string, std::string> vars = {},
                int timeout = 60)
    {
        const std::string file = work_ / (jobName + ".doc");
        WriteFile(file, bytes);
        vars.insert({{"filename", file}, {"format", format}, {"jobname", jobName}, {"media", kMedia},
                     {"quality", "5"}, {"darkness", "50"}, {"content", "auto"}});
        server_->IppTool(server_->PrinterUri(kPrinter), testFile, vars, timeout);
        JobEnd end;
        WaitUntil([&] {
            end = server_->JobByName(kPrinter, jobName);
            return end.state == "aborted" || end.state == "completed" || end.state == "canceled";
        }, 60000);
        return end;
    }

    std::string DeviceBytes(const std::string& jobName)
    {
        return ReadFile(server_->DeviceDir(kPrinter) + "/" + jobName + ".prn");
    }

    static QuilbyServer* server_;
    TempRoot work_;
};

QuilbyServer* QuilbyDocumentTest::server_ = nullptr;

struct BrokenDocument {
    const char* name;                       // what is sent
    std::function<std::string()> make;
    const char* format;
    const char* reason;                     // part of job-state-message
    const char* testFile = "print-job.test";
    std::map<std::string, std::string> vars = {};
};

std::string Cut(const std::string& bytes, size_t size)
{
    return bytes.substr(0, size);
}

std::string WithByteFlipped(std::string bytes, size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

std::map<std::string, std::string> Margins(const std::string& left, const std::string& right, const std::string& top,
                                           const std::string& bottom)
{
    std::map<std::string, std::string> vars = kMediaSize;
    vars.insert({{"left", left}, {"right", right}, {"top", top}, {"bottom", bottom}});
    return vars;
}

TEST_F(QuilbyDocumentTest, BrokenDocumentsAbortWithAReasonAndTheNextLabelPrintsExactly)
{
    ASSERT_TRUE(server_->Running());
    const std::string png = GoodPng(), jpeg = GoodJpeg();
    const std::string pwg = PwgRaster({});
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    const JobEnd first = Send(png, "image/png", "reference");
    ASSERT_EQ(first.state, "completed") << first.message;
    const std::string reference = DeviceBytes("reference");
    ASSERT_FALSE(reference.empty());

    const std::vector<BrokenDocument> cases = {
        {"png_cut_in_its_image_data", [&] { return Cut(png, png.size() / 2); }, "image/png", "cut short"},
        {"png_cut_before_its_end_chunk", [&] { return Cut(png, png.size() - 12); }, "image/png", "cut short"},
        {"png_signature_only", [&] { return Cut(png, 8); }, "image/png", "cut short"},
        {"png_with_damaged_image_data", [&] { return WithByteFlipped(png, png.size() - 20); }, "image/png", "PNG"},
        {"random_bytes_as_png", [] { return RandomBytes(4096); }, "image/png", "PNG"},
        {"pwg_raster_as_png", [&] { return pwg; }, "image/png", "PNG"},
        {"jpeg_as_png", [&] { return jpeg; }, "image/png", "PNG"},
        {"png_wider_than_16384_pixels", [] { return PngImage(16385, 2); }, "image/png", "16384"},
        {"png_with_negative_margins", [&] { return png; }, "image/png", "negative", "print-job-margins.test",
         Margins("-5000", "-5000", "-5000", "-5000")},
        {"png_with_margins_of_a_kilometre", [&] { return png; }, "image/png", "no room", "print-job-margins.test",
         Margins("1000000000", "1000000000", "1000000000", "1000000000")},
        {"png_with_margins_wider_than_the_label", [&] { return png; }, "image/png", "no room",
         "print-job-margins.test", Margins("6000", "6000", "0", "0")},
        {"jpeg_headers_without_image_data", [&] { return JpegHeadersOnly(jpeg); }, "image/jpeg", "JPEG"},
        {"jpeg_cut_in_its_image_data", [&] { return Cut(jpeg, jpeg.size() * 2 / 3); }, "image/jpeg", "JPEG"},
        {"random_bytes_as_jpeg", [] { return RandomBytes(4096); }, "image/jpeg", "JPEG"},
        {"png_as_jpeg", [&] { return png; }, "image/jpeg", "JPEG"},
        {"jpeg_taller_than_16384_pixels", [] { return JpegHeadersOnly(JpegImage(8, 16385, false)); }, "image/jpeg",
         "16384"},
        {"progressive_jpeg_too_large_to_decode", [] { return JpegImage(8000, 6000, false, true); }, "image/jpeg",
         "progressive"},
        {"jpeg_of_379_scans", [] { return JpegImageOfManyScans(400, 300); }, "image/jpeg", "scans"},
        {"pwg_1_bit_page", [] { return PwgRaster({.bitsPerColor = 1, .bitsPerPixel = 1, .colorSpace = 3}); },
         "image/pwg-raster", "1-bit"},
        {"pwg_colour_space_99", [] { return PwgRaster({.colorSpace = 99}); }, "image/pwg-raster", "colour space 99"},
        {"pwg_rgb_page", [] { return PwgRaster({.bitsPerPixel = 24, .colorSpace = 19, .numColors = 3}); },
         "image/pwg-raster", "not 8-bit grey"},
        // PAPPL ends a stream whose first header it cannot read before any
        // of the driver's callbacks: its own message is all there is.
        {"random_bytes_as_pwg_raster", [] { return RandomBytes(4096); }, "image/pwg-raster", "aborted"},
        {"pwg_page_of_2147483647_lines_in_2_kb",
         [] { return PwgRaster({.width = 100, .lines = 2147483647u, .dataLines = 20}); }, "image/pwg-raster",
         "2147483647 lines"},
    };
    for (const BrokenDocument& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> vars = c.vars;
        const Clock::time_point sent = Clock::now();
        const JobEnd end = Send(c.make(), c.format, c.name, c.testFile, vars, 20);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        EXPECT_EQ(end.state, "aborted") << end.message;
        EXPECT_NE(end.message.find(c.reason), std::string::npos) << end.message;
        EXPECT_LT(seconds, kLongestRefusalSeconds);
        EXPECT_TRUE(DeviceBytes(c.name).empty()) << "a broken document printed";

        const std::string next = std::string(c.name) + "_next";
        const JobEnd good = Send(png, "image/png", next);
        ASSERT_EQ(good.state, "completed") << good.message << "\n" << server_->Log();
        EXPECT_TRUE(DeviceBytes(next) == reference) << "the label after it differs from the reference";
    }
}

// Every way a PNG or JPEG image may store the same black and white picture
// prints the same label: decoded to the grey the printer prints (a colour
// image's luminance, transparency over white paper).
TEST_F(QuilbyDocumentTest, EveryLayoutOfTheSamePicturePrintsTheSameLabel)
{
    ASSERT_TRUE(server_->Running());
    struct Layout {
        const char* name;
        std::function<std::string()> make;
        const char* format;
    };
    const std::vector<Layout> cases = {
        {"png_rgb", [] { return PngImage(400, 300, PngLayout::Rgb, 300); }, "image/png"},
        {"png_palette", [] { return PngImage(400, 300, PngLayout::Palette, 300); }, "image/png"},
        {"png_grey_alpha", [] { return PngImage(400, 300, PngLayout::GreyAlpha, 300); }, "image/png"},
        {"png_rgb_16_bit_alpha", [] { return PngImage(400, 300, PngLayout::Rgb16Alpha, 300); }, "image/png"},
        {"png_interlaced", [] { return PngImage(400, 300, PngLayout::InterlacedGrey, 300); }, "image/png"},
    };
    ASSERT_EQ(Send(GoodPng(), "image/png", "grey_png").state, "completed");
    const std::string reference = DeviceBytes("grey_png");
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.name);
        const JobEnd end = Send(c.make(), c.format, c.name);
        ASSERT_EQ(end.state, "completed") << end.message;
        EXPECT_TRUE(DeviceBytes(c.name) == reference) << "prints another label than the 8-bit grey PNG";
    }
    // JPEG: baseline and progressive hold the same coefficients.
    ASSERT_EQ(Send(JpegImage(400, 300, true), "image/jpeg", "baseline_jpeg").state, "completed");
    const JobEnd progressive = Send(JpegImage(400, 300, true, true), "image/jpeg", "progressive_jpeg");
    ASSERT_EQ(progressive.state, "completed") << progressive.message;
    EXPECT_TRUE(DeviceBytes("progressive_jpeg") == DeviceBytes("baseline_jpeg"));
}

// A broken document waiting in the spool when the server is killed just
// ends when the server starts again; the printer then prints.
TEST_F(QuilbyDocumentTest, SpooledBrokenDocumentEndsAfterARestart)
{
    ASSERT_TRUE(server_->Running());
    ASSERT_EQ(server_->IppTool(server_->AdminPrinterUri(kPrinter), "pause-printer.test", {{"operation", "Pause-Printer"}}).status, 0);
    const std::string file = work_ / "spooled.png";
    WriteFile(file, RandomBytes(4096));
    // The paused printer keeps it in the spool.
    const RunResult sent = server_->IppTool(server_->PrinterUri(kPrinter), "submit-job.test",
                                            {{"filename", file}, {"format", "image/png"},
                                             {"jobname", "spooled_broken"}, {"media", kMedia}});
    ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
    ASSERT_EQ(server_->JobByName(kPrinter, "spooled_broken").state, "pending");
    // Killed once the job is in the saved state, which a restart loads.
    ASSERT_TRUE(WaitUntil([&] {
        server_->Wake();
        return ReadFile(server_->StateFile()).find("spooled_broken") != std::string::npos;
    }, 10000));
    kill(server_->Pid(), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !server_->Alive(); }, 5000));
    server_->Stop();
    ASSERT_TRUE(server_->Start());
    // The restarted server listens on another port.
    const RunResult resumed = server_->IppTool(server_->AdminPrinterUri(kPrinter), "pause-printer.test", {{"operation", "Resume-Printer"}});
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;

    JobEnd end;
    WaitUntil([&] {
        end = server_->JobByName(kPrinter, "spooled_broken");
        return end.state != "pending" && end.state != "processing";
    }, 10000);
    EXPECT_EQ(end.state, "aborted") << end.message;
    EXPECT_NE(end.message.find("PNG"), std::string::npos) << end.message;
    const JobEnd good = Send(GoodPng(), "image/png", "after_restart");
    EXPECT_EQ(good.state, "completed") << good.message;
}

// The largest documents the printer takes: the server's peak resident size
// while it prints or refuses each stays within 64 MB of its size at rest.
TEST_F(QuilbyDocumentTest, LargestImagesStayWithinTheMemoryBound)
{
    ASSERT_TRUE(server_->Running());
    constexpr long kBoundKb = 64 * 1024;
    struct Worst {
        const char* name;
        std::function<std::string()> make;
        const char* format;
        const char* state;
    };
    const std::vector<Worst> cases = {
        {"rgb_png_16384_square", [] { return PngImage(16384, 16384, PngLayout::Rgb); }, "image/png", "completed"},
        {"jpeg_16384_square", [] { return JpegImage(16384, 16384, true); }, "image/jpeg", "completed"},
        {"progressive_jpeg_of_12_megapixels", [] { return JpegImage(4000, 3000, true, true); }, "image/jpeg",
         "completed"},
        {"progressive_jpeg_of_48_megapixels", [] { return JpegImage(8000, 6000, true, true); }, "image/jpeg",
         "aborted"},
    };
    ASSERT_EQ(Send(GoodPng(), "image/png", "warm_up").state, "completed");
    const pid_t pid = server_->Pid();
    for (const Worst& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make();
        const long idle = StatusKb(pid, "VmRSS");
        // Resets the peak (VmHWM) to the present size.
        std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";
        const Clock::time_point sent = Clock::now();
        const JobEnd end = Send(bytes, c.format, c.name);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        const long peak = StatusKb(pid, "VmHWM");
        EXPECT_EQ(end.state, c.state) << end.message;
        std::printf("%s: %zu bytes, %.1f s, idle %ld kB, peak %ld kB (+%ld kB)\n", c.name, bytes.size(), seconds,
                    idle, peak, peak - idle);
        EXPECT_LT(peak - idle, kBoundKb);
    }
}

}  // namespace
}  // namespace vdtest
