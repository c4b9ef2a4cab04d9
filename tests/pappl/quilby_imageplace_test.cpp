// quilby's image placement against PAPPL's own (papplJobFilterImage), side by
// side on one PAPPL printer in this process whose driver records every
// raster line: for each way of scaling, turning and centring an image, and
// for both grey colour spaces with and without smoothing, the two give the
// same lines, line for line, and the same result.
#include <gtest/gtest.h>

#include <pappl/pappl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printerapp/imageplace.h"
#include "testkit/cli.h"

namespace {

// The names tie the test together: the job's document has the second format, the driver takes the
// first, and the filter registered between them is PlaceEveryCase. They are private names, so no
// ordinary image filter comes into play.
constexpr const char* kRecordFormat = "application/x-vdtest-lines";
constexpr const char* kCaseFormat = "application/x-vdtest-cases";

struct Margins {
    int left = 0, right = 0, top = 0, bottom = 0;  // hundredths of a millimetre
};

// Page size and colour space go straight into the raster header and need not match the driver's
// label. A ppi of 0 stands for an image that gives no resolution.
struct PlacementCase {
    const char* name;
    int width, height, ppi;  // the image
    ipp_orient_t orientation;
    pappl_scaling_t scaling;
    Margins margins;
    unsigned pageWidth, pageHeight;  // dots
    cups_cspace_t colorSpace;
    bool smoothing;
    int copies = 1;
    bool prints = true;  // false: PAPPL refuses the page and prints nothing
};

// What one placement did: each callback in turn, with each line's bytes.
struct Recording {
    // Raster bytes are kept inside the strings, NULs included, so two recordings are equal only if
    // each line has the same bytes.
    std::vector<std::string> events;
    bool result = false;
};

// Held by the job's thread while it fills the outcomes and by the test while it reads them.
std::mutex g_mutex;
// Null outside Place, so a callback made at any other time records nothing.
Recording* g_recording = nullptr;  // the placement being recorded, on the job's thread

void Record(std::string event)
{
    if (g_recording != nullptr)
        g_recording->events.push_back(std::move(event));
}

// This and the other callbacks only record and return true, so that printing goes on; none of them
// touches the device.
bool RecordStartJob(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*)
{
    Record("start job");
    return true;
}

bool RecordStartPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned page)
{
    Record("start page " + std::to_string(page));
    return true;
}

bool RecordLine(pappl_job_t*, pappl_pr_options_t* options, pappl_device_t*, unsigned y, const unsigned char* line)
{
    Record("line " + std::to_string(y) + ":" +
           std::string(reinterpret_cast<const char*>(line), options->header.cupsBytesPerLine));
    return true;
}

bool RecordEndPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned page)
{
    Record("end page " + std::to_string(page));
    return true;
}

bool RecordEndJob(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*)
{
    Record("end job");
    return true;
}

// Describes a monochrome 300 dpi printer with a single label size and hooks in the recording
// callbacks.
bool RecordingDriver(pappl_system_t*, const char*, const char*, const char*, pappl_pr_driver_data_t* data, ipp_t**,
                     void*)
{
    data->format = kRecordFormat;
    data->rstartjob_cb = RecordStartJob;
    data->rstartpage_cb = RecordStartPage;
    data->rwriteline_cb = RecordLine;
    data->rendpage_cb = RecordEndPage;
    data->rendjob_cb = RecordEndJob;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "Line Recorder");
    data->ppm = 10;
    // Both 8-bit grey types are offered, as the cases use both colour spaces.
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8);
    data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 300;
    data->x_default = data->y_default = 300;
    data->num_media = 1;
    data->media[0] = "oe_4x6-label_4x6in";
    data->num_source = 1;
    data->source[0] = "main-roll";
    std::snprintf(data->media_default.size_name, sizeof data->media_default.size_name, "oe_4x6-label_4x6in");
    // In hundredths of a millimetre: 4 inches are 4 x 2540 = 10160, and 6 inches are 15240.
    data->media_default.size_width = 10160;
    data->media_default.size_length = 15240;
    std::snprintf(data->media_default.source, sizeof data->media_default.source, "main-roll");
    std::snprintf(data->media_default.type, sizeof data->media_default.type, "labels");
    data->num_type = 1;
    data->type[0] = "labels";
    // Copied last, when the size, source and type of the default are complete; a copy made earlier
    // would lack them.
    data->media_ready[0] = data->media_default;
    return true;
}

// A grey image whose every pixel differs from its neighbours, so that a
// column or line taken from the wrong place shows.
std::vector<uint8_t> TestImage(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // A fixed start value makes the image the same in each run. The top byte is used because the
    // low bits of such a generator repeat after a few steps; the first pixel is 211.
    uint32_t state = 12345;
    for (uint8_t& pixel : pixels) {
        state = state * 1103515245u + 12345u;
        pixel = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

// Overwrites what the job's options said, so that both placements start from the same values
// whatever the printer's defaults are.
void ApplyCase(const PlacementCase& c, pappl_pr_options_t& options)
{
    options.orientation_requested = c.orientation;
    options.print_scaling = c.scaling;
    options.media.left_margin = c.margins.left;
    options.media.right_margin = c.margins.right;
    options.media.top_margin = c.margins.top;
    options.media.bottom_margin = c.margins.bottom;
    options.header.cupsWidth = c.pageWidth;
    options.header.cupsHeight = c.pageHeight;
    options.header.cupsBitsPerColor = 8;
    options.header.cupsBitsPerPixel = 8;
    // With 8 bits per pixel a line has one byte per dot, so its length equals the width. Another
    // depth would need another value here, since RecordLine copies this many bytes.
    options.header.cupsBytesPerLine = c.pageWidth;
    options.header.cupsColorSpace = c.colorSpace;
    // At 300 dpi an image of 300 ppi takes one dot per pixel, and 60 pixels at 150 ppi take 120
    // dots.
    options.printer_resolution[0] = options.printer_resolution[1] = 300;
    options.copies = c.copies;
}

using Placement = bool (*)(pappl_job_t*, pappl_device_t*, pappl_pr_options_t*, const uint8_t*, int, int, int, bool);

// Supplies the depth of 1, one grey byte per pixel, so that PAPPL's function has the same
// signature as PrintGreyImage and Place can call either.
bool PapplPlacement(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, const uint8_t* pixels,
                    int width, int height, int ppi, bool smoothing)
{
    return papplJobFilterImage(job, device, options, pixels, width, height, 1, ppi, smoothing);
}

// Each run gets new options, so nothing that one placement changes in them reaches the other. The
// recording pointer refers to a local and is cleared before the function returns.
Recording Place(Placement place, const PlacementCase& c, pappl_job_t* job, pappl_device_t* device,
                const std::vector<uint8_t>& pixels)
{
    Recording recording;
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
    ApplyCase(c, *options);
    g_recording = &recording;
    recording.result = place(job, device, options, pixels.data(), c.width, c.height, c.ppi, c.smoothing);
    g_recording = nullptr;
    papplJobDeletePrintOptions(options);
    return recording;
}

struct Outcome {
    Recording pappl, quilby;
};

// Set by the test before it creates the job and read on the job's thread; both objects belong to
// the test.
const std::vector<PlacementCase>* g_cases = nullptr;
std::vector<Outcome>* g_outcomes = nullptr;

// The job's "document" names no image: every case is placed both ways on
// the job's thread.
bool PlaceEveryCase(pappl_job_t* job, pappl_device_t* device, void*)
{
    // The lock is kept until every case is done. The result is true even if the two placements
    // differ: the job has to complete, and the test compares the outcomes afterwards.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const PlacementCase& c : *g_cases) {
        // One image serves both placements, so a difference in the recordings cannot come from the
        // input.
        const std::vector<uint8_t> pixels = TestImage(c.width, c.height);
        Outcome outcome;
        outcome.pappl = Place(PapplPlacement, c, job, device, pixels);
        outcome.quilby = Place(PrintGreyImage, c, job, device, pixels);
        g_outcomes->push_back(std::move(outcome));
    }
    return true;
}

constexpr ipp_orient_t kPortrait = IPP_ORIENT_PORTRAIT;
constexpr ipp_orient_t kLandscape = IPP_ORIENT_LANDSCAPE;
constexpr cups_cspace_t kWhite = CUPS_CSPACE_SW;  // 0 is black
constexpr cups_cspace_t kBlack = CUPS_CSPACE_K;   // 0 is white
constexpr Margins kNone{};
// 3 mm at the sides and 2 mm at the top and bottom, about 35 and 24 dots at 300 dpi. On a page of
// 160 by 120 dots this leaves about 89 by 73.
constexpr Margins kLabel{300, 300, 200, 200};

std::vector<PlacementCase> Cases()
{
    // The first case puts 120 by 80 dots on a page of 160 by 120, which leaves 20 dots on each
    // side. At 200 ppi, 60 by 40 pixels become 90 by 60 dots. In the last case the side margins
    // are 80 mm each, about 945 dots, far more than the page's 160.
    return {
        {"same_size_centred", 120, 80, 300, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120, kWhite, false},
        {"same_size_black_raster_is_inverted", 120, 80, 300, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120, kBlack,
         false},
        {"half_resolution_is_doubled", 60, 40, 150, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120, kWhite, false},
        {"without_resolution_at_own_size_takes_200_ppi", 60, 40, 0, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120,
         kWhite, false},
        {"auto_without_resolution_fills_a_borderless_page", 97, 61, 0, kPortrait, PAPPL_SCALING_AUTO, kNone, 160, 120,
         kWhite, false},
        {"auto_without_resolution_fits_within_margins", 97, 61, 0, kPortrait, PAPPL_SCALING_AUTO, kLabel, 160, 120,
         kWhite, false},
        {"auto_fit_of_a_small_image_keeps_its_size", 50, 30, 300, kPortrait, PAPPL_SCALING_AUTO_FIT, kLabel, 160, 120,
         kWhite, false},
        {"fit_enlarges", 37, 23, 300, kPortrait, PAPPL_SCALING_FIT, kLabel, 160, 120, kWhite, false},
        {"fit_reduces", 411, 257, 300, kPortrait, PAPPL_SCALING_FIT, kLabel, 160, 120, kWhite, false},
        {"fill_enlarges_and_cuts_the_sides", 23, 37, 300, kPortrait, PAPPL_SCALING_FILL, kLabel, 160, 120, kWhite,
         false},
        {"fill_reduces_and_cuts_the_sides", 257, 411, 300, kPortrait, PAPPL_SCALING_FILL, kLabel, 160, 120, kWhite,
         false},
        {"fill_reduces_and_cuts_top_and_bottom", 411, 101, 300, kPortrait, PAPPL_SCALING_FILL, kNone, 120, 160, kWhite,
         false},
        {"fill_enlarges_and_cuts_top_and_bottom", 101, 31, 300, kPortrait, PAPPL_SCALING_FILL, kNone, 120, 160,
         kBlack, false},
        {"reverse_portrait", 97, 61, 300, IPP_ORIENT_REVERSE_PORTRAIT, PAPPL_SCALING_FIT, kLabel, 160, 120, kWhite,
         false},
        {"landscape", 97, 61, 300, kLandscape, PAPPL_SCALING_FIT, kLabel, 120, 160, kWhite, false},
        {"reverse_landscape", 97, 61, 300, IPP_ORIENT_REVERSE_LANDSCAPE, PAPPL_SCALING_FIT, kLabel, 120, 160, kBlack,
         false},
        {"no_orientation_turns_a_wide_image_on_a_tall_page", 97, 61, 300, IPP_ORIENT_NONE, PAPPL_SCALING_FIT, kNone,
         120, 160, kWhite, false},
        {"no_orientation_keeps_a_tall_image_upright", 61, 97, 300, IPP_ORIENT_NONE, PAPPL_SCALING_FIT, kNone, 120, 160,
         kWhite, false},
        {"image_wider_than_the_page_at_own_size_is_cut", 300, 50, 300, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120,
         kWhite, false},
        {"smoothed_enlargement", 37, 23, 300, kPortrait, PAPPL_SCALING_FIT, kLabel, 160, 120, kWhite, true},
        {"smoothed_enlargement_black_raster", 37, 23, 300, kPortrait, PAPPL_SCALING_FIT, kLabel, 160, 120, kBlack,
         true},
        {"smoothed_reduction", 411, 257, 300, kPortrait, PAPPL_SCALING_FIT, kLabel, 160, 120, kWhite, true},
        {"smoothed_landscape_fill", 61, 97, 300, kLandscape, PAPPL_SCALING_FILL, kNone, 160, 120, kBlack, true},
        {"smoothed_reverse_landscape", 97, 61, 300, IPP_ORIENT_REVERSE_LANDSCAPE, PAPPL_SCALING_FIT, kNone, 120, 160,
         kWhite, true},
        {"two_copies", 50, 30, 300, kPortrait, PAPPL_SCALING_NONE, kNone, 160, 120, kWhite, false, 2},
        {"margins_leave_no_room", 50, 30, 300, kPortrait, PAPPL_SCALING_FIT, {8000, 8000, 0, 0}, 160, 120, kWhite,
         false, 1, false},
    };
}

// The first event where two recordings part, for the failure message.
std::string FirstDifference(const Recording& a, const Recording& b)
{
    // Compares only as far as both recordings go. If they agree up to there, the difference is in
    // the number of events, and the two counts are returned.
    const size_t n = std::min(a.events.size(), b.events.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.events[i] != b.events[i])
            return "event " + std::to_string(i) + ": " + a.events[i].substr(0, 16) + "... against " +
                   b.events[i].substr(0, 16) + "...";
    }
    return std::to_string(a.events.size()) + " events against " + std::to_string(b.events.size());
}

// A PAPPL system run on a thread of the test, listening on the loopback
// address only (PAPPL processes jobs only while its system runs, and runs it
// only with a listener); shut down and deleted with the object.
class RunningSystem {
public:
    // Takes over the system: the destructor deletes it, also when a failed assertion leaves the
    // test early. That is why copying is ruled out.
    RunningSystem(pappl_system_t* system, int port) : system_(system), port_(port) {}
    RunningSystem(const RunningSystem&) = delete;
    RunningSystem& operator=(const RunningSystem&) = delete;
    ~RunningSystem()
    {
        // The thread exists only if Start got as far as launching it; otherwise there is nothing
        // to shut down or join.
        if (thread_.joinable()) {
            papplSystemShutdown(system_);
            // The main loop sees the shutdown when its wait ends: a client ends it.
            httpClose(httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
            // The thread is inside papplSystemRun and uses the system until it returns, so the
            // join has to come before the delete.
            thread_.join();
        }
        papplSystemDelete(system_);
    }

    // True once the system runs: a job submitted before would wait.
    bool Start()
    {
        if (!papplSystemAddListeners(system_, "127.0.0.1"))
            return false;
        thread_ = std::thread([this] { papplSystemRun(system_); });
        // Waits at most 500 times 10 ms, about five seconds; the return value tells whether that
        // was enough.
        for (int i = 0; i < 500 && !papplSystemIsRunning(system_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return papplSystemIsRunning(system_);
    }

private:
    pappl_system_t* system_;
    int port_;
    std::thread thread_;
};

TEST(QuilbyImagePlacement, PlacesEveryImageLineForLineAsPapplDoes)
{
    // Declared before the system, so it is destroyed after it: the spool folder and the log stay
    // in place until the server has stopped.
    vdtest::TempRoot dir;
    const std::string spool = dir.Path() + "/spool";
    ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
    // No DNS-SD daemon answers the test's server.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.Path() + "/no-bus").c_str(), 1);
    const int port = vdtest::FreeLoopbackPort();
    pappl_system_t* system = papplSystemCreate(PAPPL_SOPTIONS_NONE, "placement", port, nullptr, spool.c_str(),
                                               (dir.Path() + "/log").c_str(), PAPPL_LOGLEVEL_ERROR, nullptr, false);
    ASSERT_NE(system, nullptr);
    RunningSystem running(system, port);
    pappl_pr_driver_t drivers[] = {{"recorder", "Line Recorder", nullptr, nullptr}};
    // The drivers are registered before the printer is created, as papplPrinterCreate looks up
    // "recorder" through them.
    papplSystemSetPrinterDrivers(system, 1, drivers, nullptr, nullptr, RecordingDriver, nullptr);
    papplSystemAddMIMEFilter(system, kCaseFormat, kRecordFormat, PlaceEveryCase, nullptr);
    pappl_printer_t* printer =
        papplPrinterCreate(system, 0, "recorder", "recorder", "MFG:Test;MDL:Line Recorder;", "file:///dev/null");
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(running.Start());

    const std::vector<PlacementCase> cases = Cases();
    std::vector<Outcome> outcomes;
    // Both pointers are set before the job exists, because its thread may start on the cases at
    // once.
    g_cases = &cases;
    g_outcomes = &outcomes;
    const std::string document = dir.Path() + "/cases";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the job is created from it.
    std::ofstream(document) << "every case\n";
    pappl_job_t* job = papplJobCreateWithFile(printer, "tester", kCaseFormat, "cases", 0, nullptr, document.c_str());
    ASSERT_NE(job, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The states from IPP_JSTATE_STOPPED upwards include cancelled, aborted and completed, so the
    // loop also ends when the job fails; the check below accepts completion alone. The deadline
    // keeps a stuck job from hanging the test.
    while (papplJobGetState(job) < IPP_JSTATE_STOPPED && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(papplJobGetState(job), IPP_JSTATE_COMPLETED);

    std::lock_guard<std::mutex> lock(g_mutex);
    // The filter adds one outcome per case in the same order, so an equal count lets the index
    // pair them up.
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Outcome& o = outcomes[i];
        EXPECT_EQ(o.quilby.result, o.pappl.result);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the raw raster bytes of both
        // recordings on a failure.
        EXPECT_TRUE(o.quilby.events == o.pappl.events) << FirstDifference(o.quilby, o.pappl);
        if (cases[i].prints) {
            // Two empty recordings would also be equal. A printed page has one event per line plus
            // its start and end, so 120 lines give more than 120 events.
            EXPECT_GT(o.pappl.events.size(), cases[i].pageHeight) << "PAPPL printed no page";
        } else {
            // Together with the comparison of results above, this means that quilby has to refuse
            // the page as well.
            EXPECT_FALSE(o.pappl.result) << "PAPPL printed a page it should refuse";
        }
    }
}

}  // namespace
