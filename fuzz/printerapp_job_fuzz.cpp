// Fuzz target: the Printer Application's side of a job's options. The input
// is a model's ImagingArea, a line "=====", its PaperDimension, a line
// "=====", then the job's attributes as PAPPL hands them over ("name=value
// ..."): media (the media-col's size name), media-width and media-length
// (its size in hundredths of millimetres), copies, print-quality,
// print-darkness, print-speed and the vendor attributes. The media files
// become the model's media, the job's size picks one of them, and the
// choices go onto the model's settings, and the job runs through the print
// filter's library in this process on a small page.
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "fuzz/fuzz_support.h"
#include "jobdriver/filterrun.h"
#include "jobdriver/jobsettings.h"
#include "printerapp/media.h"
#include "printerapp/options.h"

namespace {

const char* const kModel = fuzz::kJobModel;
// An IPP integer attribute's value: any 32-bit number; missing or
// unreadable ones are PAPPL's zero.
int IppInteger(const char* name, int count, cups_option_t* options)
{
    const char* text = cupsGetOption(name, count, options);
    if (text == nullptr)
        return 0;
    const std::string_view view(text);
    int value = 0;
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

// The job's choices as the job callbacks build them from PAPPL's options.
JobChoices ChoicesOf(const Medium& medium, int count, cups_option_t* options)
{
    JobChoices choices;
    choices.mediaKeyword = medium.keyword;
    choices.copies = std::max(1, IppInteger("copies", count, options));
    choices.quality = IppInteger("print-quality", count, options);
    choices.darkness = cupsGetOption("print-darkness", count, options) != nullptr
                           ? IppInteger("print-darkness", count, options)
                           : -1;
    choices.speed = IppInteger("print-speed", count, options);
    for (const VendorOption& vendor : VendorOptions()) {
        const char* value = cupsGetOption(vendor.ippName, count, options);
        if (value != nullptr && *value != '\0')
            choices.vendor[vendor.ippName] = value;
    }
    return choices;
}

void RunJob(const std::vector<Medium>& media, int count, cups_option_t* options)
{
    const char* sizeName = cupsGetOption("media", count, options);
    const int width = IppInteger("media-width", count, options);
    const int length = IppInteger("media-length", count, options);
    // Any size makes a name; a medium's own name finds that medium.
    const std::string name = PwgMediaName(sizeName != nullptr ? sizeName : "", width, length);
    if (name.rfind("om_", 0) != 0)
        __builtin_trap();
    for (const Medium& medium : media) {
        if (FindJobMedium(media, medium.pwgName, 0, 0) == nullptr)
            __builtin_trap();
    }
    const Medium* medium = FindJobMedium(media, sizeName != nullptr ? sizeName : "", width, length);
    if (medium == nullptr)
        return;

    RcInfo settings;
    if (!LoadRcFile(ModelRcPath(kModel).c_str(), &settings).Ok())
        __builtin_trap();
    CustomTapeList labels;
    std::string error;
    if (ApplyJobChoices(ChoicesOf(*medium, count, options), &settings, labels, error) != 0) {
        if (error.empty())
            __builtin_trap();
        return;
    }
    int pageWidth = 0;
    int pageLength = 0;
    if (MediaPageSize(kModel, settings, pageWidth, pageLength) != 0)
        return;
    // The job runs in-process as the Printer Application runs it: the
    // settings record straight into the printer language, one small grey
    // page, the stream to nowhere.
    FilterRunSetup setup;
    setup.settings = settings;
    setup.paperInfPath = ModelPaperInfPath(kModel);
    setup.tag = "fuzz";
    setup.endWaitMs = 0;
    static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setup.output = devNull;
    static char page[] = "P5\n16 8\n255\n"
                         "\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff"
                         "\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff"
                         "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"
                         "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"
                         "\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00"
                         "\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00"
                         "\x40\x40\x40\x40\x40\x40\x40\x40\xc0\xc0\xc0\xc0\xc0\xc0\xc0\xc0"
                         "\x40\x40\x40\x40\x40\x40\x40\x40\xc0\xc0\xc0\xc0\xc0\xc0\xc0\xc0";
    FILE* pages = fmemopen(page, sizeof page - 1, "rb");
    static FILE* messages = std::fopen("/dev/null", "we");
    if (pages == nullptr || messages == nullptr)
        __builtin_trap();
    // Any outcome will do: a job that fails says why in its status; only a
    // crash or a sanitizer's finding counts.
    (void)RunFilterJob(setup, pages, messages);
    std::fclose(pages);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    fuzz::PutJobModelData();
    fuzz::ResetDirectory(fuzz::RootPath("job"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 3);
    const std::vector<Medium> media = ParseMedia(parts[0], parts[1]);
    const std::string optionText(parts[2].substr(0, parts[2].find('\0')));
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(optionText.c_str(), 0, &options);
    RunJob(media, count, options);
    cupsFreeOptions(count, options);
    return 0;
}
