// One job through the print filter's library on the job's own thread: the
// job's settings record made from its IPP attributes, pages placed row by
// row as PAPPL hands over the lines, the printer language run over them at
// the job's end and its output copied to the device once it has ended well;
// one line in the server's log says how each job ended.
#include "printerapp/job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/edgesharpen.h"
#include "jobdriver/filterrun.h"
#include "jobdriver/jobdir.h"
#include "jobdriver/jobsettings.h"
#include "jobdriver/pagefit.h"
#include "jobdriver/rasterheader.h"
#include "jobdriver/printcontent.h"
#include "jobdriver/filtermessages.h"
#include "printerapp/devicestatus.h"
#include "printerapp/driver.h"
#include "printerapp/jobonce.h"
#include "printerapp/labelpictures.h"
#include "printerapp/options.h"
#include "printerapp/pagecheck.h"
#include "printerapp/pagefiles.h"

namespace {

using Clock = std::chrono::steady_clock;

struct JobState {
    Clock::time_point started = Clock::now();
    JobDirectory dir;
    KeptPageFile pageFile;  // outlives the filter's run, which uses it
    FilterRun printer;
    std::string outputPath;
    int output = -1;
    int pageWidth = 0;
    int pageLength = 0;
    int leftDots = 0;
    int topDots = 0;
    int sheetWidthDots = 0;   // the medium's whole sheet
    int sheetLengthDots = 0;
    std::string warning;      // said in the job's message and log line
    bool failed = false;  // a page was refused or cut short: nothing more is sent
    // The printer's stream goes out sheet by sheet as the pages end: how much
    // of the output file went to the device.
    off_t outputSent = 0;
    std::unique_ptr<char[]> sendBuffer;  // the output read for the device, made at the first sheet
    pappl_device_t* ownDevice = nullptr;  // a file: device's handle of the job's own
    // The page in progress.
    RasterPage page;
    RasterPixels pixels = RasterPixels::Unsupported;
    RasterPlacement placement;
    int nextRow = 0;          // next row of the grey page to write
    unsigned linesSeen = 0;   // raster lines received
    std::vector<uint8_t> row;
    // Sharp edges before halftoning, unless the job's content is a photo.
    std::unique_ptr<EdgeSharpener> sharpener;

    ~JobState()
    {
        if (output >= 0)
            close(output);
        if (ownDevice != nullptr)
            papplDeviceClose(ownDevice);
    }
};

// Ends the job with a message the client sees as job-state-message.
bool FailJob(pappl_job_t* job, JobState* state, const char* text)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", text);
    papplJobSetMessage(job, "%s", text);
    if (state != nullptr)
        state->failed = true;
    return false;
}

int HmmToDots(int hmm)
{
    return (hmm * 300 + 1270) / 2540;
}

// "Job 12 on "label": completed, 3 pages, om_60x80_59.94x80.01mm, 0.42 s",
// with the reason or warning after a semicolon.
void LogJobEnd(pappl_job_t* job, const char* outcome, const char* medium, Clock::time_point started,
               const std::string& reason)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int pages = papplJobGetImpressionsCompleted(job);
    // The quotes stay in the format: PAPPL escapes quotes within values.
    papplLog(papplPrinterGetSystem(papplJobGetPrinter(job)), PAPPL_LOGLEVEL_INFO,
             "Job %d on \"%s\": %s, %d page%s, %s, %.2f s%s%s", papplJobGetID(job),
             papplPrinterGetName(papplJobGetPrinter(job)), outcome, pages, pages == 1 ? "" : "s",
             medium != nullptr && *medium != '\0' ? medium : "no medium", seconds, reason.empty() ? "" : "; ",
             reason.c_str());
}

// The job's message as set last (the reason of a failure).
std::string JobMessage(pappl_job_t* job)
{
    const char* message = papplJobGetMessage(job);
    return message != nullptr ? message : "";
}

std::string StoppedReading(int error)
{
    return std::string("The print filter stopped reading: ") + std::strerror(error) + ".";
}

bool FlushToFilter(JobState& state)
{
    return state.printer.Flush();
}

bool SendToFilter(JobState& state, std::span<const uint8_t> bytes)
{
    return state.printer.Write(bytes);
}

// The one way a grey row goes to the print filter: through the edge
// sharpener when the job has one.
bool WriteRow(JobState& state, std::span<const uint8_t> row)
{
    const bool written = state.sharpener != nullptr
                             ? state.sharpener->PushRow(row, [&](std::span<const uint8_t> out) {
                                   return SendToFilter(state, out);
                               })
                             : SendToFilter(state, row);
    if (!written)
        return false;
    ++state.nextRow;
    return true;
}

// Hands over the rows the sharpener still holds at the end of a page, and
// everything gathered for the filter.
bool FinishRows(JobState& state)
{
    const bool finished = state.sharpener == nullptr ||
                          state.sharpener->Finish([&](std::span<const uint8_t> out) { return SendToFilter(state, out); });
    return FlushToFilter(state) && finished;
}

// print-content-optimize as its keyword.
std::string_view ContentKeyword(pappl_content_t content)
{
    switch (content) {
    case PAPPL_CONTENT_GRAPHIC:
        return "graphic";
    case PAPPL_CONTENT_PHOTO:
        return "photo";
    case PAPPL_CONTENT_TEXT:
        return "text";
    case PAPPL_CONTENT_TEXT_AND_GRAPHIC:
        return "text-and-graphic";
    default:
        return DefaultPrintContent();
    }
}

bool SharpensEdges(pappl_content_t content)
{
    const PrintContentChoice* choice = FindPrintContent(ContentKeyword(content));
    return choice == nullptr || choice->sharpenEdges;
}

bool WriteWhiteRowsUntil(JobState& state, int row)
{
    std::fill(state.row.begin(), state.row.end(), 0xFF);
    while (state.nextRow < row && state.nextRow < state.pageLength) {
        if (!WriteRow(state, state.row))
            return false;
    }
    return true;
}

// The printer's default of a vendor attribute (its xxx-default), or "".
std::string VendorDefault(ipp_t* driverAttrs, const char* name)
{
    const std::string def = std::string(name) + "-default";
    ipp_attribute_t* attr = ippFindAttribute(driverAttrs, def.c_str(), IPP_TAG_ZERO);
    if (attr == nullptr)
        return "";
    char text[256];
    ippAttributeString(attr, text, sizeof text);
    return text;
}

// Each vendor attribute's value: the job's own, else the printer's default.
// PAPPL 1.3.1 looks for the xxx-default among the job's attributes only, so
// the defaults are taken here from the printer's driver attributes: one
// copy of them per job, since each copy holds the whole media database.
void AddVendorChoices(pappl_pr_options_t* options, pappl_printer_t* printer, JobChoices& choices)
{
    ipp_t* driverAttrs = nullptr;
    for (const VendorOption& vendor : VendorOptions()) {
        std::string value;
        if (const char* given = cupsGetOption(vendor.ippName, options->num_vendor, options->vendor)) {
            value = given;
        } else {
            if (driverAttrs == nullptr)
                driverAttrs = papplPrinterGetDriverAttributes(printer);
            value = VendorDefault(driverAttrs, vendor.ippName);
        }
        if (!value.empty())
            choices.vendor[vendor.ippName] = value;
    }
    ippDelete(driverAttrs);
}

// The job's settings: the model's with the job's attributes applied.
// Returns an empty text or the reason.
std::string PrepareSettings(pappl_job_t* job, pappl_pr_options_t* options, const PrinterModel& model, JobState& state,
                            RcInfo& settings)
{
    const Medium* medium = FindJobMedium(model.media, options->media.size_name, options->media.size_width,
                                         options->media.size_length);
    if (medium == nullptr)
        return std::string("The medium ") + options->media.size_name + " is not one of this printer's media.";
    state.leftDots = medium->leftDots;
    state.topDots = medium->topDots;
    state.sheetWidthDots = HmmToDots(options->media.size_width);
    state.sheetLengthDots = HmmToDots(options->media.size_length);

    JobChoices choices;
    choices.mediaKeyword = medium->keyword;
    const char* format = papplJobGetFormat(job);
    const bool imageJob = format != nullptr && (std::strcmp(format, "image/jpeg") == 0 || std::strcmp(format, "image/png") == 0);
    // PAPPL prints an image's copies itself; a raster stream's copies are the filter's.
    choices.copies = imageJob ? 1 : std::max(1, options->copies);
    choices.quality = options->print_quality;
    choices.darkness = options->print_darkness;
    choices.speed = options->print_speed;
    AddVendorChoices(options, papplJobGetPrinter(job), choices);

    const std::string modelRc = ModelRcPath(model.driver->name);
    if (!LoadRcFile(modelRc.c_str(), &settings).Ok())
        return "Unable to read the printer settings " + modelRc + ".";
    CustomTapeList labels;
    std::string error;
    if (ApplyJobChoices(choices, &settings, labels, error) != 0)
        return "The job's settings are refused: " + error + ".";
    if (MediaPageSize(model.driver->name, settings, state.pageWidth, state.pageLength) != 0)
        return "No paper information for the medium " + medium->keyword + ".";
    return {};
}

bool PrepareJob(pappl_job_t* job, pappl_pr_options_t* options)
{
    pappl_printer_t* printer = papplJobGetPrinter(job);
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const auto* model = static_cast<const PrinterModel*>(data.extension);
    if (model == nullptr)
        return FailJob(job, nullptr, "The printer has no driver.");

    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Preparing job \"%s\" for printer %s.", papplJobGetName(job),
                papplPrinterGetName(printer));
    auto state = std::make_unique<JobState>();
    if (state->dir.Create(WorkBaseDirectory()) != 0)
        return FailJob(job, nullptr, "Unable to make a work directory for the job.");
    FilterRunSetup setup;
    if (std::string reason = PrepareSettings(job, options, *model, *state, setup.settings); !reason.empty())
        return FailJob(job, nullptr, reason.c_str());

    state->outputPath = state->dir.File("output");
    state->output = open(state->outputPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (state->output < 0)
        return FailJob(job, nullptr, "Unable to make the job's output file.");
    setup.paperInfPath = ModelPaperInfPath(model->driver->name);
    setup.directory = state->dir.Path();
    setup.tag = state->dir.Path().substr(state->dir.Path().rfind('/') + 1);
    setup.output = state->output;
    // The output is a work file, sent to the device sheet by sheet: no wait.
    setup.endWaitMs = 0;
    setup.streamSheets = true;
    setup.stopRequested = [](void* context) { return papplJobIsCanceled(static_cast<pappl_job_t*>(context)); };
    setup.stopContext = job;
    setup.pageFile = state->pageFile.Take(setup.directory);
    if (setup.pageFile == nullptr || state->printer.Start(setup) != 0)
        return FailJob(job, nullptr, (std::string("Unable to make the job's page file: ") + std::strerror(errno) + ".").c_str());
    // Pages are 8-bit grey (StartPage refuses the rest): the filter gets grey
    // pages of one byte per pixel.
    state->row.assign(static_cast<size_t>(state->pageWidth), 0xFF);
    if (SharpensEdges(options->print_content_optimize))
        state->sharpener = std::make_unique<EdgeSharpener>(state->pageWidth, 1);
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Media page %dx%d dots, model %s, content %s", state->pageWidth,
                state->pageLength, model->driver->name.c_str(),
                std::string(ContentKeyword(options->print_content_optimize)).c_str());
    papplJobSetData(job, state.release());
    return true;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*)
{
    const Clock::time_point started = Clock::now();
    switch (ClaimJobStart(job)) {
    case JobStart::SecondStart:
        // The thread that started it first prints it; the job's state is its.
        return true;
    case JobStart::AlreadyEnded:
        // Cancelled again now that PAPPL has set it processing: PAPPL ends
        // it canceled. A failed start would show it aborted meanwhile.
        papplJobCancel(job);
        LogJobEnd(job, "canceled", options->media.size_name, started, "cancelled before it started");
        return true;
    case JobStart::Interrupted:
        // A failed start: PAPPL ends the job aborted, with the guard's message.
        LogJobEnd(job, "aborted", options->media.size_name, started, JobMessage(job));
        return false;
    case JobStart::First:
        break;
    }
    if (PrepareJob(job, options))
        return true;
    // PAPPL ends a job whose start failed without the end-of-job callback.
    LogJobEnd(job, "aborted", options->media.size_name, started, JobMessage(job));
    return false;
}

// A page larger than the medium's sheet is placed all the same, cut at the
// sheet's edges; the job's message says so.
void WarnIfLargerThanMedium(pappl_job_t* job, JobState& state, const cups_page_header2_t& header, unsigned pageNumber,
                            const char* medium)
{
    constexpr int kSlackDots = 12;  // 1 mm of rounding between client and medium sizes
    if (!state.warning.empty() || (static_cast<int>(header.cupsWidth) <= state.sheetWidthDots + kSlackDots &&
                                   static_cast<int>(header.cupsHeight) <= state.sheetLengthDots + kSlackDots))
        return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Page %u (%ux%u dots) is larger than the medium %s (%dx%d dots): it is cut at the medium's edges.",
                  pageNumber, header.cupsWidth, header.cupsHeight, medium, state.sheetWidthDots,
                  state.sheetLengthDots);
    state.warning = text;
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", text);
    papplJobSetMessage(job, "%s", text);
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned pageNumber)
{
    if (!JobRunsHere(job))
        return true;
    auto* state = static_cast<JobState*>(papplJobGetData(job));
    if (state == nullptr || state->failed)
        return false;
    if (std::string reason = RasterPageRefusal(job, *options, pageNumber); !reason.empty())
        return FailJob(job, state, reason.c_str());
    const cups_page_header2_t& header = options->header;
    char text[256];
    if (header.HWResolution[0] != 300 || header.HWResolution[1] != 300) {
        std::snprintf(text, sizeof text, "Page %u is rendered at %ux%u dpi; the printer prints at 300x300 dpi only.",
                      pageNumber, header.HWResolution[0], header.HWResolution[1]);
        return FailJob(job, state, text);
    }
    if (header.cupsWidth > kHeadWidthDots) {
        std::snprintf(text, sizeof text, "Page %u is %u dots wide; the print head is %u dots wide.", pageNumber,
                      header.cupsWidth, kHeadWidthDots);
        return FailJob(job, state, text);
    }
    WarnIfLargerThanMedium(job, *state, header, pageNumber, options->media.size_name);
    state->page = RasterPageOf(header);
    state->pixels = PixelsOf(state->page);
    if (state->pixels != RasterPixels::White8 && state->pixels != RasterPixels::Black8) {
        std::snprintf(text, sizeof text, "Page %u is not 8-bit grey raster (colour space %u, %u bits).", pageNumber,
                      state->page.colorSpace, header.cupsBitsPerPixel);
        return FailJob(job, state, text);
    }
    // The raster is the whole sheet; the filter's page is its printable area.
    state->placement.dx = -state->leftDots;
    state->placement.dy = -state->topDots;
    state->nextRow = 0;
    state->linesSeen = 0;
    char p5[64];
    int length = std::snprintf(p5, sizeof p5, "P5\n%d %d\n255\n", state->pageWidth, state->pageLength);
    if (!SendToFilter(*state, {reinterpret_cast<const uint8_t*>(p5), static_cast<size_t>(length)}) ||
        !WriteWhiteRowsUntil(*state, state->placement.dy))
        return FailJob(job, state, StoppedReading(errno).c_str());
    return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y, const unsigned char* line)
{
    if (!JobRunsHere(job))
        return true;
    auto* state = static_cast<JobState*>(papplJobGetData(job));
    if (state == nullptr || state->failed)
        return false;
    ++state->linesSeen;
    const int row = static_cast<int>(y) + state->placement.dy;
    if (row < state->nextRow || row >= state->pageLength)
        return true;
    if (!WriteWhiteRowsUntil(*state, row))
        return FailJob(job, state, StoppedReading(errno).c_str());
    FitLine({line, state->page.bytesPerLine}, state->page, state->pixels, state->placement.dx, state->row);
    if (!WriteRow(*state, state->row))
        return FailJob(job, state, StoppedReading(errno).c_str());
    return true;
}

// Bytes the device gets in one write, between two checks for a cancel: at
// least PAPPL's device buffer (8 KiB), so that each piece is written
// through at once and none waits in that buffer when a cancel comes.
constexpr size_t kDeviceChunkBytes = 16 * 1024;
// The output read at once for the device: a few chunks.
constexpr size_t kSendReadBytes = 4 * kDeviceChunkBytes;

// Writes one piece read from the filter's output in device chunks; false
// when the device refuses it or the job is cancelled before a chunk.
bool WriteChunks(pappl_job_t* job, pappl_device_t* device, const char* bytes, size_t size, bool& canceled)
{
    for (size_t done = 0; done < size; done += kDeviceChunkBytes) {
        if (papplJobIsCanceled(job)) {
            canceled = true;
            return false;
        }
        const size_t piece = std::min(kDeviceChunkBytes, size - done);
        if (papplDeviceWrite(device, bytes + done, piece) != static_cast<ssize_t>(piece))
            return false;
        // A piece smaller than PAPPL's buffer would wait there and be
        // written when the device closes, after a cancel: send it now.
        papplDeviceFlush(device);
    }
    return true;
}

void DeviceError(const char* message, void* data);

// The device the job's stream goes to. A file: device gets its own handle:
// PAPPL 1.3.1 can hand a streamed job the previous job's device while that
// job's thread is about to close it (see docs/printer-application.md), and a
// file: device is one file per job anyway. nullptr when it cannot be opened.
pappl_device_t* JobDevice(pappl_job_t* job, JobState& state, pappl_device_t* device)
{
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (uri == nullptr || std::strncmp(uri, "file:", 5) != 0)
        return device;
    if (state.ownDevice == nullptr) {
        state.ownDevice = papplDeviceOpen(uri, papplJobGetName(job), DeviceError, job);
        MarkDeviceReachable(printer, state.ownDevice != nullptr);
    }
    return state.ownDevice;
}

enum class Sent { kAll, kCanceled, kFailed };

// Copies what the printer language has added to its output since the last
// call to the device; a cancel stops it between two chunks.
Sent SendOutputSoFar(pappl_job_t* job, JobState& state, pappl_device_t* given)
{
    pappl_device_t* device = JobDevice(job, state, given);
    if (device == nullptr)
        return Sent::kFailed;
    if (state.sendBuffer == nullptr)
        state.sendBuffer = std::make_unique_for_overwrite<char[]>(kSendReadBytes);
    bool canceled = false;
    for (;;) {
        const ssize_t got = pread(state.output, state.sendBuffer.get(), kSendReadBytes, state.outputSent);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Sent::kFailed;
        if (got == 0)
            return Sent::kAll;
        if (!WriteChunks(job, device, state.sendBuffer.get(), static_cast<size_t>(got), canceled))
            return canceled ? Sent::kCanceled : Sent::kFailed;
        state.outputSent += got;
    }
}

// Sends the rest of the job's stream once the printer language has ended.
bool SendOutput(pappl_job_t* job, JobState& state, pappl_device_t* given)
{
    const Sent result = SendOutputSoFar(job, state, given);
    if (result == Sent::kCanceled) {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Cancelled after %lld bytes were sent to the printer.",
                    static_cast<long long>(state.outputSent));
        return false;
    }
    if (result == Sent::kFailed && JobDevice(job, state, given) == nullptr)
        return FailJob(job, &state, "The printer is not connected: its device cannot be opened.");
    // The filter ends quietly with status 0 when it cannot make its work
    // files: a job of pages that printed nothing has failed.
    if (result == Sent::kAll && state.outputSent == 0)
        return FailJob(job, &state, "The print filter printed nothing; see the log.");
    if (result != Sent::kAll)
        return FailJob(job, &state, "Unable to send the job to the printer.");
    papplDeviceFlush(JobDevice(job, state, given));
    KeepLabelPictures(job, {state.sheetWidthDots, state.sheetLengthDots}, state.outputPath, state.output,
                      state.outputSent);
    return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned pageNumber)
{
    if (!JobRunsHere(job))
        return true;
    auto* state = static_cast<JobState*>(papplJobGetData(job));
    if (state == nullptr || state->failed)
        return false;
    // PAPPL 1.3.1 ends a page quietly when the stream stops inside it.
    if (state->linesSeen < options->header.cupsHeight) {
        char text[160];
        std::snprintf(text, sizeof text, "Page %u ended after %u of its %u lines; the document is cut short.",
                      pageNumber, state->linesSeen, options->header.cupsHeight);
        return FailJob(job, state, text);
    }
    if (!WriteWhiteRowsUntil(*state, state->pageLength) || !FinishRows(*state))
        return FailJob(job, state, StoppedReading(errno).c_str());
    // The page is printed now; the sheets before it are complete and go to
    // the printer while the next pages are made. A failure or a cancel shows
    // at the job's end.
    if (state->printer.PageDone() > 0)
        SendOutputSoFar(job, *state, device);
    return true;
}

void DeviceError(const char* message, void* data)
{
    papplLogJob(static_cast<pappl_job_t*>(data), PAPPL_LOGLEVEL_ERROR, "%s", message);
}

// Passes the filter's messages on to the job's log.
void RelayMessages(pappl_job_t* job, const JobState& state)
{
    ForEachPrinterMessage(state.printer.MessagesPath(), [&](const std::string& line) {
        const std::string out = CupsLogLine(line);
        const bool error = out.starts_with("ERROR:");
        papplLogJob(job, error ? PAPPL_LOGLEVEL_ERROR : PAPPL_LOGLEVEL_DEBUG, "%s", out.c_str());
    });
}

bool FinishJob(pappl_job_t* job, pappl_device_t* device)
{
    std::unique_ptr<JobState> state(static_cast<JobState*>(papplJobGetData(job)));
    papplJobSetData(job, nullptr);
    if (state == nullptr)
        return false;
    if (state->failed || papplJobIsCanceled(job)) {
        state->printer.Stop();
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The job's pages were dropped; the printer gets nothing.");
        return false;
    }
    const Status status = state->printer.Finish();
    RelayMessages(job, *state);
    // A cancel while the filter finished its work: the rest is not sent.
    if (papplJobIsCanceled(job))
        return false;
    if (!status.Ok()) {
        // Sheets that were complete before the failure have gone out.
        std::string text = "The print filter failed (status " + std::to_string(status.code) + "): " +
                           status.message +
                           (state->outputSent > 0 ? " The labels before it were printed." : " Nothing was printed.");
        return FailJob(job, state.get(), text.c_str());
    }
    return SendOutput(job, *state, device);
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)
{
    if (!JobRunsHere(job))
        return true;
    auto* state = static_cast<JobState*>(papplJobGetData(job));
    if (state != nullptr && !state->failed && papplJobGetState(job) == IPP_JSTATE_ABORTED)
        FailJob(job, state, kRefusedPageReason);
    const Clock::time_point started = state != nullptr ? state->started : Clock::now();
    const std::string warning = state != nullptr ? state->warning : "";
    const bool sent = FinishJob(job, device);
    // PAPPL counts an aborted job as canceled too.
    const bool canceled = papplJobIsCanceled(job) && papplJobGetState(job) != IPP_JSTATE_ABORTED;
    if (!sent && !canceled)
        LogJobEnd(job, "aborted", options->media.size_name, started, JobMessage(job));
    else if (canceled)
        LogJobEnd(job, "canceled", options->media.size_name, started, "a cancel request stopped it");
    else
        LogJobEnd(job, "completed", options->media.size_name, started, warning);
    // A cancelled job ends well here: PAPPL then ends it canceled, where a
    // failure would show it aborted until then.
    return sent || canceled;
}

}  // namespace

void LogJobRefused(pappl_job_t* job, const char* medium, Clock::time_point started)
{
    LogJobEnd(job, "aborted", medium, started, JobMessage(job));
}

void AbandonJob(pappl_job_t* job, const char* reason)
{
    FailJob(job, static_cast<JobState*>(papplJobGetData(job)), reason);
}

void SetJobCallbacks(pappl_pr_driver_data_t* data)
{
    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    // Not a job's, but set with them: the device check behind "offline".
    data->status_cb = DeviceStatusCallback;
}
