// The PNG and JPEG filters: the document is decoded (printerapp/imagedecode)
// to no more pixels than the label can show, the media-col margins are
// checked, and the image is placed as PAPPL places it (printerapp/imageplace)
// through the job's raster callbacks. A document that cannot be printed ends the job with
// its reason.
#include "printerapp/imagefilter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "printerapp/driver.h"
#include "printerapp/imagedecode.h"
#include "printerapp/imageplace.h"
#include "printerapp/job.h"

namespace {

struct OptionsDeleter {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};
using JobOptions = std::unique_ptr<pappl_pr_options_t, OptionsDeleter>;

using Decoder = std::string (*)(const char*, const ImageLimits&, const StopCheck&, GreyImage&);

// Margins in hundredths of millimetres as a length in dots, as PAPPL's
// placement reckons them.
int64_t MarginDots(int64_t hmm, int resolution)
{
    return hmm * resolution / 2540;
}

// The image margins of media-col must leave room for the image on the page.
std::string CheckMargins(const pappl_pr_options_t& options)
{
    const pappl_media_col_t& media = options.media;
    const int margins[] = {media.left_margin, media.right_margin, media.top_margin, media.bottom_margin};
    if (std::any_of(std::begin(margins), std::end(margins), [](int m) { return m < 0; }))
        return "A margin of the job's media-col is negative (left " + std::to_string(media.left_margin) + ", right " +
               std::to_string(media.right_margin) + ", top " + std::to_string(media.top_margin) + ", bottom " +
               std::to_string(media.bottom_margin) + " hundredths of a millimetre).";
    const int64_t width = static_cast<int64_t>(options.header.cupsWidth) -
                          MarginDots(int64_t{media.left_margin} + media.right_margin, options.printer_resolution[0]);
    const int64_t height = static_cast<int64_t>(options.header.cupsHeight) -
                           MarginDots(int64_t{media.top_margin} + media.bottom_margin, options.printer_resolution[1]);
    if (options.print_scaling != PAPPL_SCALING_FILL && (width <= 0 || height <= 0))
        return "The margins of the job's media-col (left " + std::to_string(media.left_margin) + ", right " +
               std::to_string(media.right_margin) + ", top " + std::to_string(media.top_margin) + ", bottom " +
               std::to_string(media.bottom_margin) + " hundredths of a millimetre) leave no room on the medium.";
    return {};
}

ImageLimits LimitsFor(pappl_job_t* job, const pappl_pr_options_t& options)
{
    ImageLimits limits;
    papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(job)), &limits.maxWidth, &limits.maxHeight);
    limits.pageSide = static_cast<int>(std::max(options.header.cupsWidth, options.header.cupsHeight));
    return limits;
}

// The resolution handed to PAPPL's placement: the image's, else PAPPL's
// default for an image printed at its own size, scaled as the decoded image
// was; never so fine that the image would be less than a dot.
int PlacementPpi(const GreyImage& image, const pappl_pr_options_t& options)
{
    int ppi = image.ppi;
    if (ppi == 0 && options.print_scaling == PAPPL_SCALING_NONE)
        ppi = std::max(1, static_cast<int>(int64_t{kDefaultImagePpi} * image.width / image.sourceWidth));
    if (ppi == 0)
        return 0;
    const int64_t finest = int64_t{options.printer_resolution[0]} * std::min(image.width, image.height);
    return static_cast<int>(std::min<int64_t>(ppi, finest));
}

bool RefuseDocument(pappl_job_t* job, const pappl_pr_options_t& options, const std::string& reason,
                    std::chrono::steady_clock::time_point started)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
    papplJobSetMessage(job, "%s", reason.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
    LogJobRefused(job, options.media.size_name, started);
    return false;
}

bool PrintImage(pappl_job_t* job, pappl_device_t* device, Decoder decode, bool smoothing)
{
    const auto started = std::chrono::steady_clock::now();
    JobOptions options(papplJobCreatePrintOptions(job, 1, false));
    if (options == nullptr) {
        papplJobSetMessage(job, "Not enough memory for the job's options.");
        return false;
    }
    if (std::string reason = CheckMargins(*options); !reason.empty())
        return RefuseDocument(job, *options, reason, started);
    const ImageLimits limits = LimitsFor(job, *options);
    GreyImage image;
    const std::string reason =
        decode(papplJobGetFilename(job), limits, [job] { return papplJobIsCanceled(job); }, image);
    if (papplJobIsCanceled(job))
        return false;
    if (!reason.empty())
        return RefuseDocument(job, *options, reason, started);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Image decoded to %dx%d grey pixels at %d ppi.", image.width, image.height,
                image.ppi);
    return PrintGreyImage(job, device, options.get(), image.pixels.data(), image.width, image.height,
                          PlacementPpi(image, *options), smoothing);
}

// PAPPL's own filters smooth JPEG images and sample PNG images. A cancelled
// job ends well here: PAPPL then ends it canceled, where a failure would
// show it aborted for a moment before.
bool FilterPng(pappl_job_t* job, pappl_device_t* device, void*)
{
    return PrintImage(job, device, DecodePng, false) || papplJobIsCanceled(job);
}

bool FilterJpeg(pappl_job_t* job, pappl_device_t* device, void*)
{
    return PrintImage(job, device, DecodeJpeg, true) || papplJobIsCanceled(job);
}

}  // namespace

void AddImageFilters(pappl_system_t* system)
{
    papplSystemAddMIMEFilter(system, "image/png", kDriverFormat, FilterPng, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", kDriverFormat, FilterJpeg, nullptr);
}
