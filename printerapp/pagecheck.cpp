// Raster page checks. PAPPL passes a client's page header on to the driver
// only when it is of 8 or more bits per pixel; for any other page (a 1-bit
// black page, say) the driver is handed the job's own header while PAPPL
// feeds it the client's lines, which would print garbled. Such a page is
// recognised by its header being exactly the one PAPPL makes for the job.
// A page also may not declare far more lines than any medium holds: PAPPL
// would read every missing line before the page ends.
#include "printerapp/pagecheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "printerapp/driver.h"

namespace {

// Pages longer than this many of the printer's longest medium are refused.
constexpr int64_t kLongestPageInMedia = 2;

struct OptionsDeleter {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};

bool IsStreamedRaster(pappl_job_t* job)
{
    const char* format = papplJobGetFormat(job);
    return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

// True when the page's header is the job's own, not the client's.
bool HeaderIsTheJobsOwn(pappl_job_t* job, const pappl_pr_options_t& options)
{
    const unsigned pages = static_cast<unsigned>(std::max(0, papplJobGetImpressions(job)));
    std::unique_ptr<pappl_pr_options_t, OptionsDeleter> own(papplJobCreatePrintOptions(job, pages, false));
    return own != nullptr && std::memcmp(&own->header, &options.header, sizeof options.header) == 0;
}

// The longest medium of the job's printer in dots at the page's resolution.
int64_t LongestMediumDots(pappl_job_t* job, unsigned resolution)
{
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    const auto* model = static_cast<const PrinterModel*>(data.extension);
    int64_t longestHmm = kTapeMaxLengthHmm;
    if (model != nullptr) {
        for (const Medium& medium : model->media)
            longestHmm = std::max<int64_t>(longestHmm, medium.lengthHmm);
    }
    return longestHmm * resolution / 2540;
}

}  // namespace

std::string RasterPageRefusal(pappl_job_t* job, const pappl_pr_options_t& options, unsigned pageNumber)
{
    const std::string page = "Page " + std::to_string(pageNumber);
    if (IsStreamedRaster(job) && HeaderIsTheJobsOwn(job, options))
        return page + " is not 8-bit raster (a 1-bit page, say); the printer prints 8-bit grey pages only.";
    const int64_t longest = LongestMediumDots(job, std::max(1u, options.header.HWResolution[1]));
    if (options.header.cupsHeight > kLongestPageInMedia * longest)
        return page + " declares " + std::to_string(options.header.cupsHeight) + " lines; the longest medium has " +
               std::to_string(longest) + ".";
    return {};
}
