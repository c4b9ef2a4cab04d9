// The PDF filter: the document's page sizes first, then one Ghostscript run
// per stretch of pages of one size, each page's pixels placed on the sheet
// and written line by line to the driver while the next page renders. Any
// failure ends the job aborted with the reason as its message; a cancel
// stops Ghostscript.
#include "printerapp/pdffilter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "printerapp/ghostscript.h"
#include "printerapp/job.h"
#include "printerapp/pageplace.h"
#include "printlang/printhead.h"

namespace {

// Set by AddPdfFilter and read by every job: it is the time limit passed to the page-size scan, to
// the wait for each page and to Ghostscript's finish.
int g_pageSeconds = kDefaultPdfPageSeconds;

// Frees the job's options on every return path of FilterPdf once they are made.
struct OptionsDeleter {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using OptionsPtr = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

// Ends a job that fails before rstartjob_cb has run, so no rendjob_cb is owed. Always returns
// false, so that the filter can return its result directly.
bool Refuse(pappl_job_t* job, const std::string& reason)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
    papplJobSetMessage(job, "%s", reason.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
}

// 2540 hundredths of a millimetre make an inch; adding half of that rounds to the nearest dot. A
// 200 hmm margin at 203 dpi is (40600 + 1270) / 2540 = 16 dots, where plain division would give
// 15.
int HmmToDots(int hmm, int dpi)
{
    return (hmm * dpi + 1270) / 2540;
}

// The horizontal resolution serves both axes. Width and length come from the raster header, so the
// placement matches the lines the driver expects.
SheetArea SheetOf(const pappl_pr_options_t& options)
{
    const int dpi = static_cast<int>(options.header.HWResolution[0]);
    SheetArea sheet;
    sheet.dpi = dpi > 0 ? dpi : kHeadDotsPerInch;
    sheet.widthDots = static_cast<int>(options.header.cupsWidth);
    sheet.lengthDots = static_cast<int>(options.header.cupsHeight);
    sheet.leftMarginDots = HmmToDots(options.media.left_margin, sheet.dpi);
    sheet.rightMarginDots = HmmToDots(options.media.right_margin, sheet.dpi);
    sheet.topMarginDots = HmmToDots(options.media.top_margin, sheet.dpi);
    sheet.bottomMarginDots = HmmToDots(options.media.bottom_margin, sheet.dpi);
    return sheet;
}

// Compared exactly, because one placement and one Ghostscript window serve a whole stretch: a page
// that differs by a fraction of a point starts a new one.
bool SameSize(const PageSize& a, const PageSize& b)
{
    return a.widthPt == b.widthPt && a.heightPt == b.heightPt;
}

// A page as the driver receives it: every line of the sheet, the
// rendered window placed within it.
struct PageWriter {
    // Borrowed from FilterPdf, as is the driver reference below: the writer must not outlive that
    // call.
    pappl_job_t* job;
    pappl_pr_options_t* options;
    pappl_device_t* device;
    const pappl_pr_driver_data_t& driver;

    // Takes the window's pixels row by row, one grey byte each with 255 as white. Returns false at
    // the first callback that fails; after a refused line rendpage_cb is not called.
    bool Write(unsigned pageNumber, const PagePlacement& placement, const std::vector<uint8_t>& pixels) const
    {
        const cups_page_header2_t& header = options->header;
        // In the K colour space 0 is no ink and 255 is black, the reverse of the rendered grey: a
        // light 200 goes out as 55.
        const bool inverted = header.cupsColorSpace == CUPS_CSPACE_K;
        const uint8_t white = inverted ? 0x00 : 0xFF;
        if (!driver.rstartpage_cb(job, options, device, pageNumber))
            return false;
        std::vector<uint8_t> line(header.cupsBytesPerLine, white);
        // One byte per dot: the smaller count keeps the loop inside the line buffer if the
        // header's bytes per line are fewer than its width.
        const int width = std::min(static_cast<int>(header.cupsWidth), static_cast<int>(line.size()));
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            // Dots outside the page are skipped below, so without this they would repeat the line
            // before.
            std::fill(line.begin(), line.end(), white);
            for (int x = 0; x < width; ++x) {
                int wx, wy;
                // Undoes centring and quarter turn for this dot, so turned pages need no rotated
                // copy of the pixels.
                if (!WindowPixelOf(placement, x, static_cast<int>(y), wx, wy))
                    continue;
                const uint8_t grey = pixels[static_cast<size_t>(wy) * static_cast<size_t>(placement.windowWidth) +
                                            static_cast<size_t>(wx)];
                line[static_cast<size_t>(x)] = inverted ? static_cast<uint8_t>(255 - grey) : grey;
            }
            if (!driver.rwriteline_cb(job, options, device, y, line.data()))
                return false;
        }
        return driver.rendpage_cb(job, options, device, pageNumber);
    }
};

// Renders and prints pages first..last (1-based, of one size) with one
// Ghostscript. Returns "" or the reason; "stopped" when the job was
// cancelled.
std::string PrintStretch(const PageWriter& writer, const std::string& path, const PageSize& size, int first, int last,
                         unsigned& pageNumber)
{
    const SheetArea sheet = SheetOf(*writer.options);
    const PagePlacement placement =
        PlacePage(size, sheet, writer.options->print_scaling, writer.options->orientation_requested);
    // Checked before Ghostscript starts; a page under one dot wide or high, for instance, ends
    // here.
    if (!placement.visible) {
        char text[200];
        std::snprintf(text, sizeof text, "Page %d (%.0fx%.0f pt) cannot be placed on the medium %s.", first,
                      size.widthPt, size.heightPt, writer.options->media.size_name);
        return text;
    }
    papplLogJob(writer.job, PAPPL_LOGLEVEL_DEBUG,
                "Pages %d-%d: %.0fx%.0f pt at %.2f dpi, turned %d, window %dx%d at %d,%d, on the sheet at %d,%d", first,
                last, size.widthPt, size.heightPt, placement.renderDpi, placement.quarterTurns * 90,
                placement.windowWidth, placement.windowHeight, placement.windowX, placement.windowY, placement.sheetX,
                placement.sheetY);
    RenderRun run;
    run.firstPage = first;
    run.lastPage = last;
    run.dpi = placement.renderDpi;
    run.width = placement.windowWidth;
    run.height = placement.windowHeight;
    run.windowX = placement.windowX;
    run.windowY = placement.windowY;
    run.pageHeightPt = size.heightPt;
    PageRenderer renderer;
    if (std::string reason = renderer.Start(path, run); !reason.empty())
        return reason;
    std::vector<uint8_t> pixels;
    pappl_job_t* job = writer.job;
    std::string reason;
    for (int page = first; page <= last && reason.empty(); ++page) {
        const auto started = std::chrono::steady_clock::now();
        reason = renderer.NextPage(pixels, g_pageSeconds, [job] { return papplJobIsCanceled(job); });
        if (!reason.empty()) {
            // "stopped" stays without a page prefix because FilterPdf compares the exact word.
            reason = reason == "stopped" ? reason : "Page " + std::to_string(page) + ": " + reason;
            break;
        }
        const auto rendered = std::chrono::steady_clock::now();
        if (!writer.Write(pageNumber, placement, pixels)) {
            renderer.Stop();
            // "driver" tells FilterPdf that the callbacks have already reported the failure; a
            // cancel is tested first, since it too can make a callback return false.
            reason = papplJobIsCanceled(job) ? "stopped" : "driver";
            break;
        }
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %d rendered in %.3f s, handed over in %.3f s", page,
                    std::chrono::duration<double>(rendered - started).count(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - rendered).count());
        // PAPPL adds this number to the job's count, so it is 1 for each page and not the running
        // total.
        papplJobSetImpressionsCompleted(job, 1);
        // Counts printed pages across stretches, apart from the document's numbering: with
        // page-ranges 5-7, document page 5 is driver page 1.
        ++pageNumber;
    }
    if (reason.empty())
        reason = renderer.Finish(g_pageSeconds);
    else
        renderer.Stop();
    return reason;
}

bool FilterPdf(pappl_job_t* job, pappl_device_t* device, void*)
{
    const char* path = papplJobGetFilename(job);
    std::vector<PageSize> sizes;
    if (std::string reason = ReadPdfPageSizes(path != nullptr ? path : "", g_pageSeconds, kMaxPdfPages, sizes);
        !reason.empty())
        return Refuse(job, reason);
    OptionsPtr options(papplJobCreatePrintOptions(job, static_cast<unsigned>(sizes.size()), false));
    if (options == nullptr)
        return Refuse(job, "Unable to read the job's options.");
    const int first = static_cast<int>(options->first_page);
    // Bounded while still unsigned, as an open-ended last_page can exceed what an int holds. For
    // 10 pages and a last_page of 4294967295 this gives 10000, then 10.
    const int last = std::min(static_cast<int>(std::min<unsigned>(options->last_page, kMaxPdfPages)),
                              static_cast<int>(sizes.size()));
    if (first < 1 || first > last)
        return Refuse(job, "The page-ranges select no page of the document's " + std::to_string(sizes.size()) + ".");
    papplJobSetImpressions(job, last - first + 1);

    pappl_pr_driver_data_t driver;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
    // A failed start has said why and ended the job.
    if (!driver.rstartjob_cb(job, options.get(), device))
        return false;
    const PageWriter writer{job, options.get(), device, driver};
    std::string reason;
    unsigned pageNumber = 1;
    // Pages count from 1 and sizes from 0, so sizes[end] is the page after end. With sizes A, A, B
    // the first pass grows end to 2 and prints pages 1-2, the next prints page 3 alone.
    for (int page = first; page <= last && reason.empty();) {
        int end = page;
        while (end < last && SameSize(sizes[static_cast<size_t>(end)], sizes[static_cast<size_t>(page - 1)]))
            ++end;
        reason = PrintStretch(writer, path, sizes[static_cast<size_t>(page - 1)], page, end, pageNumber);
        page = end + 1;
    }
    // "driver": the job's callbacks have said why already.
    if (!reason.empty() && reason != "stopped" && reason != "driver") {
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        AbandonJob(job, reason.c_str());
    }
    // Runs after failures and cancels too, pairing every successful rstartjob_cb.
    const bool ended = driver.rendjob_cb(job, options.get(), device);
    // A cancelled job ends well here: PAPPL then ends it canceled, where a
    // failure would show it aborted for a moment before.
    return (reason.empty() && ended) || papplJobIsCanceled(job);
}

}  // namespace

void AddPdfFilter(pappl_system_t* system, int pageSeconds)
{
    g_pageSeconds = pageSeconds > 0 ? pageSeconds : kDefaultPdfPageSeconds;
    // FilterPdf hands its lines to the driver callbacks itself. It gets no callback data, so the
    // time limit reaches it through g_pageSeconds.
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", FilterPdf, nullptr);
}
