// rastertovandrelcups' job: reads the PPD and the job's options into the
// job's settings record, places the pages and prints them through the print
// filter's library in this process.
#include "tools/cupsfilter/cupsjob.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/messages.h"
#include "common/params.h"
#include "common/paths.h"
#include "common/rcfile.h"
#include "common/safefile.h"
#include "printlang/records.h"
#include "filter/settings.h"
#include "jobdriver/edgesharpen.h"
#include "jobdriver/filterrun.h"
#include "jobdriver/jobdir.h"
#include "jobdriver/jobsettings.h"
#include "tools/cupsfilter/joboptions.h"
#include "jobdriver/pagefit.h"
#include "jobdriver/rasterheader.h"
#include "tools/cupsfilter/ppdinfo.h"
#include "jobdriver/filtermessages.h"

namespace {

constexpr int kPrinterDpi = 300;

// The raster stream of the job and the descriptor under it. The stream is
// read in large pieces: the raster library asks for one line at a time, and
// a system call per line costs more than the line's own work.
class RasterInput {
public:
    RasterInput() : buffer_(kBufferBytes) {}
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;
    ~RasterInput()
    {
        if (raster_ != nullptr)
            cupsRasterClose(raster_);
        if (fd_ > STDIN_FILENO)
            close(fd_);
    }

    bool Open(const char* path)
    {
        if (path != nullptr) {
            fd_ = open(path, O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return false;
        }
        raster_ = cupsRasterOpenIO(&RasterInput::ReadFor, this, CUPS_RASTER_READ);
        return raster_ != nullptr;
    }

    bool NextPage(cups_page_header2_t& header) { return cupsRasterReadHeader2(raster_, &header) != 0; }

    bool ReadLine(std::span<uint8_t> line)
    {
        return cupsRasterReadPixels(raster_, line.data(), static_cast<unsigned>(line.size())) == line.size();
    }

private:
    static constexpr size_t kBufferBytes = 256 * 1024;

    static ssize_t ReadFor(void* self, unsigned char* data, size_t length)
    {
        return static_cast<RasterInput*>(self)->Read(data, length);
    }

    // Up to length bytes of the stream: 0 at its end, -1 on a failure.
    ssize_t Read(unsigned char* data, size_t length)
    {
        if (next_ == end_) {
            ssize_t got;
            do
                got = read(fd_, buffer_.data(), buffer_.size());
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                return got;
            next_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t taken = std::min(length, end_ - next_);
        std::memcpy(data, buffer_.data() + next_, taken);
        next_ += taken;
        return static_cast<ssize_t>(taken);
    }

    int fd_ = STDIN_FILENO;
    cups_raster_t* raster_ = nullptr;
    std::vector<unsigned char> buffer_;
    size_t next_ = 0;  // the buffer's unread bytes: [next_, end_)
    size_t end_ = 0;
};

// What a job needs once its settings are made.
struct PreparedJob {
    std::string model;
    std::string pageSize;
    RcInfo settings;         // the model's settings with the job's options
    int pageWidth = 0;       // dots, from the model's paper information
    int pageLength = 0;
    double areaLeft = 0;     // points from the sheet's left and top edges
    double areaTop = 0;
    bool sharpenEdges = true; // pure black and white at strong edges
};

int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One "ERROR:" line for the CUPS log; returns the filter's failure status.
int Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "ERROR: %s\n", text);
    return 1;
}

// The model's settings with the job's options applied and the page size from
// the paper information. Returns 0 or the exit status.
int PrepareJob(const PpdInfo& ppd, const JobOptions& options, int copies, const char* rasterPageSize,
               PreparedJob& job)
{
    job.model = ppd.model;
    job.pageSize = SelectPageSize(options, ppd, rasterPageSize);
    if (job.pageSize.empty())
        return Fail("The PPD lists no media size for this job.");

    const std::string modelRc = ModelRcPath(job.model);
    RcInfo& settings = job.settings;
    if (const Status loaded = LoadRcFile(modelRc.c_str(), &settings); !loaded.Ok()) {
        Say(nullptr, loaded);
        return Fail("Unable to read the printer settings %s.", modelRc.c_str());
    }

    CustomTapeList labels;
    std::vector<std::string> warnings;
    std::string error;
    if (ApplyJobSettings(options, ppd, copies, job.pageSize, &settings, labels, warnings, error) != 0)
        return Fail("%s", error.c_str());
    const PrintContentChoice& content = JobPrintContent(options, ppd, warnings);
    job.sharpenEdges = content.sharpenEdges;
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "WARNING: %s\n", warning.c_str());

    const int sized = MediaPageSize(job.model, settings, job.pageWidth, job.pageLength);
    if (sized == -1) {
        if (IsSpecId(job.pageSize))
            return Fail("The custom label %s is not in the data of model %s; add custom labels with "
                        "vdpapertoollpr_%s, which records them for the driver and the queue alike.",
                        job.pageSize.c_str(), job.model.c_str(), job.model.c_str());
        return Fail("No paper information for media %s in %s.", job.pageSize.c_str(),
                    ModelPaperInfPath(job.model).c_str());
    }
    if (sized != 0)
        return Fail("The paper information gives media %s no size.", job.pageSize.c_str());

    if (const PpdPageSize* size = ppd.FindPageSize(job.pageSize); size && size->hasArea && size->hasDimension) {
        job.areaLeft = size->area[0];
        job.areaTop = size->dimension[1] - size->area[3];
    }

    std::fprintf(stderr, "DEBUG: Media %s, page %dx%d dots, content %s\n", job.pageSize.c_str(), job.pageWidth,
                 job.pageLength, content.pszKeyword);
    return 0;
}

// Checks a page the printer can take as it is: 300 dpi, a supported pixel form.
int CheckPage(const RasterPage& page, int pageNumber, RasterPixels& pixels)
{
    if (page.resolution[0] != kPrinterDpi || page.resolution[1] != kPrinterDpi)
        return Fail("Page %d is rendered at %ux%u dpi; the printer prints at 300x300 dpi only.", pageNumber,
                    page.resolution[0], page.resolution[1]);
    pixels = PixelsOf(page);
    if (pixels == RasterPixels::Unsupported)
        return Fail("Page %d has a raster format the driver cannot read (colour space %u, %u bits).", pageNumber,
                    page.colorSpace, page.bitsPerColor);
    return 0;
}

// Feeds every page to the print filter. Returns 0 or the exit status.
int SendPages(RasterInput& raster, cups_page_header2_t& header, const PreparedJob& job, int copies,
              FilterRun& printer)
{
    int pageNumber = 0;
    // Grey rasters make grey pages, RGB rasters colour pages; each form has
    // its own sharpener.
    EdgeSharpener greySharpener(job.pageWidth, 1);
    EdgeSharpener colourSharpener(job.pageWidth, 3);
    do {
        ++pageNumber;
        const RasterPage page = RasterPageOf(header);
        RasterPixels pixels = RasterPixels::Unsupported;
        if (int status = CheckPage(page, pageNumber, pixels); status != 0)
            return status;
        std::fprintf(stderr, "INFO: Printing page %d\n", pageNumber);
        EdgeSharpener& sharpener = PageBytesPerPixel(pixels) == 3 ? colourSharpener : greySharpener;
        const RasterPlacement placement = PlaceRaster(page, job.areaLeft, job.areaTop);
        std::fprintf(stderr, "DEBUG: Page %d: raster %ux%u placed at %+d%+d on %dx%d\n", pageNumber, page.width,
                     page.height, placement.dx, placement.dy, job.pageWidth, job.pageLength);
        bool writeFailed = false;
        const PageRowWriter toPrinter = [&](std::span<const uint8_t> bytes) {
            writeFailed = !printer.Write(bytes);
            return !writeFailed;
        };
        bool headerWritten = false;  // the page's first write is its header, then one per row
        int result = FitPage(
            page, pixels, placement, job.pageWidth, job.pageLength,
            [&](std::span<uint8_t> line) { return raster.ReadLine(line); },
            [&](std::span<const uint8_t> bytes) {
                if (!job.sharpenEdges || !headerWritten) {
                    headerWritten = true;
                    return toPrinter(bytes);
                }
                return sharpener.PushRow(bytes, toPrinter);
            });
        if (result == 0 && job.sharpenEdges && !sharpener.Finish(toPrinter))
            result = -1;
        if (result == 0 && !printer.Flush()) {
            writeFailed = true;
            result = -1;
        }
        if (result != 0)
            return writeFailed ? Fail("The print filter stopped reading at page %d.", pageNumber)
                               : Fail("The raster data of page %d ended early.", pageNumber);
        // The page is printed now, so that the job keeps one page at a time;
        // a job that stopped (a failure, a cancel) is reported at its end.
        if (printer.PageDone() < 0)
            return 0;
        std::fprintf(stderr, "PAGE: %d %d\n", pageNumber, copies);
    } while (!TerminationRequested() && raster.NextPage(header));
    return 0;
}

}  // namespace

bool ParseCopies(const char* text, int& copies)
{
    if (text == nullptr || *text == '\0' || std::strlen(text) > 4)
        return false;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    if (value < 1)
        return false;
    copies = value;
    return true;
}

int CupsFilterMain(int argc, char** argv)
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    WatchForTermination();
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    int copies = 0;
    if (!ParseCopies(argv[4], copies))
        return Fail("Bad copy count \"%s\".", argv[4]);
    const char* ppdPath = std::getenv("PPD");
    if (ppdPath == nullptr || *ppdPath == '\0')
        return Fail("No PPD for this queue (PPD is not set).");
    PpdInfo ppd;
    if (ReadPpdInfo(ppdPath, ppd) != 0)
        return Fail("Unable to read the PPD %s: %s.", ppdPath, std::strerror(errno));
    if (!IsDriverModelName(ppd.model))
        return Fail("The PPD %s names no printer model (*VdModelName).", ppdPath);

    RasterInput raster;
    if (!raster.Open(argc == 7 ? argv[6] : nullptr))
        return Fail("Unable to read the raster data: %s.", std::strerror(errno));
    cups_page_header2_t header;
    if (!raster.NextPage(header))
        return Fail("The job holds no page.");

    JobDirectory dir;
    if (dir.Create(WorkBaseDirectory()) != 0)
        return Fail("Unable to make a work directory in %s: %s.", WorkBaseDirectory().c_str(), std::strerror(errno));
    RasterPixels firstPixels = RasterPixels::Unsupported;
    if (int status = CheckPage(RasterPageOf(header), 1, firstPixels); status != 0)
        return status;
    PreparedJob job;
    const JobOptions options(argv[5]);
    // The name fills its field without a terminating NUL when it is that long.
    const std::string rasterPageSize(header.cupsPageSizeName,
                                     strnlen(header.cupsPageSizeName, sizeof header.cupsPageSizeName));
    if (int status = PrepareJob(ppd, options, copies, rasterPageSize.c_str(), job); status != 0)
        return status;

    FilterRun printer;
    FilterRunSetup setup;
    setup.settings = job.settings;
    setup.paperInfPath = ModelPaperInfPath(job.model);
    setup.directory = dir.Path();
    setup.tag = std::to_string(getpid());
    // The scheduler's cancel (SIGTERM) stops the job before its next page
    // and before it is sent; once sending it goes out whole, as the filter
    // program sends it.
    setup.stopRequested = [](void*) { return TerminationRequested(); };
    if (printer.Start(setup) != 0)
        return Fail("Unable to make the job's page file in %s: %s.", dir.Path().c_str(), std::strerror(errno));
    const std::string& messages = printer.MessagesPath();

    int status = SendPages(raster, header, job, copies, printer);
    if (status != 0)
        printer.Stop();
    const Status printed = status != 0 ? Status{} : printer.Finish();
    RelayPrinterMessages(messages);
    if (status != 0)
        return status;
    if (TerminationRequested())
        return Fail("The job was stopped.");
    // Its own message says what it sent: nothing when a step before the
    // send failed, a start of the job when the send failed.
    // A job that could not run has no message of the filter's: its own.
    if (printed.code < 0)
        return Fail("%s", printed.message.c_str());
    if (!printed.Ok())
        return Fail("The print filter failed (status %d).", printed.code);
    std::fprintf(stderr, "INFO: Sent to the printer\n");
    return 0;
}
