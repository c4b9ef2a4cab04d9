// The driver's PPD options: keyword, text, the settings item behind each and
// the values a job may give.
#include "jobdriver/driveroptions.h"

#include <array>
#include <cctype>

#include "common/params.h"

namespace {

// Options are named with the driver's prefix so that they never meet the
// generic CUPS options that other filters in the chain read (an image filter
// takes "brightness" as a percentage, for example).
constexpr std::array<DriverOption, 11> kOptions = {{
    {"VdHalftone", "Halftone", kParamHalftone, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdBrightness", "Brightness", kParamBrightness, DriverOptionKind::Number, -50, 50, 50, 10, ""},
    {"VdContrast", "Contrast", kParamContrast, DriverOptionKind::Number, -50, 50, 50, 10, ""},
    {"VdCutLabel", "Cut Every N Labels", kParamCutLabel, DriverOptionKind::Number, 0, 255, 10, 1, ""},
    {"VdCutAtEnd", "Cut at End of Job", kParamCutAtEnd, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdMirrorPrinting", "Mirror Printing", kParamMirror, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdRotatePrinting", "Rotate Printing", kParamRotate, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdQuality", "Print Priority", kParamQuality, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdTrimtape", "Trim Blank Tape", kParamTrimtape, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    {"VdCompress", "Start Printing", kParamCompress, DriverOptionKind::Keyword, 0, 0, 0, 0, ""},
    // The tape margin is the feed in millimetres that the printer leaves
    // before and after each printed length of continuous tape (and of custom
    // labels, which the driver prints as tape); the rc item is Feed.
    {"VdMargin", "Tape Margin", kParamFeed, DriverOptionKind::Number, 3, 30, 30, 1, " mm"},
}};

}  // namespace

std::span<const DriverOption> DriverOptions()
{
    return kOptions;
}

const DriverOption* FindDriverOption(std::string_view ppdName)
{
    for (const DriverOption& option : kOptions) {
        if (ppdName == option.pszPpdName)
            return &option;
    }
    return nullptr;
}

bool IsDriverModelName(std::string_view model)
{
    if (model.empty() || model.size() > 31)
        return false;
    for (char c : model) {
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
