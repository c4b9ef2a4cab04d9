// The mapping of IPP attributes onto settings items.
#include "printerapp/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "jobdriver/jobsettings.h"

namespace {

// The PPD options that a standard IPP attribute covers.
bool CoveredByStandardAttribute(int rcIndex)
{
    // ApplyJobChoices sets these three from quality, darkness and speed. Offered as vendor options
    // as well, they would be applied last and override those choices.
    return rcIndex == kParamHalftone || rcIndex == kParamBrightness || rcIndex == kParamQuality;
}

// "VdCutAtEnd" -> "vd-cut-at-end".
std::string IppNameOf(std::string_view ppdName)
{
    std::string name;
    for (size_t i = 0; i < ppdName.size(); ++i) {
        char c = ppdName[i];
        // Each capital after the first character gets its own dash, so two in a row, as in "VdQR",
        // give "vd-q-r".
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (i > 0)
                name.push_back('-');
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        name.push_back(c);
    }
    return name;
}

// Meant to run once, from VendorOptions: a second run would append to the same names and could
// move strings that the first list still points to.
std::vector<VendorOption> BuildVendorOptions()
{
    static std::vector<std::string> names;  // keeps the names' storage
    std::vector<VendorOption> options;
    // The options keep c_str() pointers into these strings. Growing the vector would move the
    // strings and leave earlier pointers dangling, so the room is reserved first.
    names.reserve(DriverOptions().size() + 2);
    for (const DriverOption& option : DriverOptions()) {
        if (CoveredByStandardAttribute(option.nRcIndex))
            continue;
        names.push_back(IppNameOf(option.pszPpdName));
        options.push_back({names.back().c_str(), option});
    }
    // Settings items the PPD does not offer.
    options.push_back({"vd-peeler", {"VdPeeler", "Peeler", kParamPeeler, DriverOptionKind::Keyword, 0, 0, 0, 0, ""}});
    options.push_back(
        {"vd-line-adjust", {"VdLineAdjust", "Line Adjust", kParamVladst, DriverOptionKind::Keyword, 0, 0, 0, 0, ""}});
    return options;
}

std::string UpperCase(std::string_view text)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 127 can be in a plain char.
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// QualityOfSettings maps back the other way, so the two must change together. nullptr makes
// ApplyJobChoices refuse the job.
const char* HalftoneOfQuality(int quality)
{
    switch (quality) {
    case kQualityDraft:
        return "BINARY";
    case kQualityNormal:
        return "DITHER";
    case kQualityHigh:
        return "ERROR";
    default:
        return nullptr;
    }
}

// The keyword of an item's current value, or "".
std::string CurrentKeyword(int index, const RcInfo& rcInfo)
{
    const ParamItem& item = rcInfo.items[index];
    // An item without a keyword table or with a selection out of range gives "", which the callers
    // below turn into their fallback value.
    if (item.ppszRcValue == nullptr || item.nSelect < 0 || item.nSelect >= item.nItemCount)
        return {};
    return item.ppszRcValue[item.nSelect];
}

}  // namespace

std::span<const VendorOption> VendorOptions()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const std::vector<VendorOption> options = BuildVendorOptions();
    return options;
}

bool IsSupportedVendorValue(const VendorOption& vendor, ipp_attribute_t* attr)
{
    if (ippGetCount(attr) != 1)
        return false;
    if (vendor.option.kind == DriverOptionKind::Number) {
        const int value = ippGetInteger(attr, 0);
        // The tag has to be checked as well: ippGetInteger returns 0 for an attribute of another
        // type, and 0 may lie within the limits.
        return ippGetValueTag(attr) == IPP_TAG_INTEGER && value >= vendor.option.nMin && value <= vendor.option.nMax;
    }
    const ipp_tag_t tag = ippGetValueTag(attr);
    // Must come before ippGetString, which returns NULL for other types; a string_view must not be
    // made from that.
    if (tag != IPP_TAG_KEYWORD && tag != IPP_TAG_NAME && tag != IPP_TAG_TEXT)
        return false;
    const std::string_view value = ippGetString(attr, 0, nullptr);
    return std::any_of(kVendorSwitchValues.begin(), kVendorSwitchValues.end(),
                       [&](const char* known) { return value == known; });
}

// Stops at the first choice that fails, with the reason in error. Items set before it stay changed
// in pRcInfo, so after -1 the settings are only partly applied. Quality 0, a negative darkness and
// speed 0 mean that the job did not ask, and the setting stays.
int ApplyJobChoices(const JobChoices& choices, RcInfo* pRcInfo, CustomTapeList& labels, std::string& error)
{
    if (!SetJobMedia(choices.mediaKeyword, pRcInfo, labels)) {
        error = "media \"" + choices.mediaKeyword + "\" is unknown to the driver";
        return -1;
    }
    if (choices.copies < 1 || choices.copies > 9999) {
        error = "copies " + std::to_string(choices.copies) + " is not between 1 and 9999";
        return -1;
    }
    SetNumericalParam(kParamCopies, std::to_string(choices.copies).c_str(), pRcInfo, 0);
    if (choices.quality != 0) {
        const char* halftone = HalftoneOfQuality(choices.quality);
        if (halftone == nullptr || SetSelectionParam(kParamHalftone, halftone, pRcInfo, 0) != 0) {
            error = "print-quality " + std::to_string(choices.quality) + " is not supported";
            return -1;
        }
    }
    // 0 is a real darkness, so only negative values mean unset. Darkness 70 is stored as
    // brightness -20, 0 as 50 and 100 as -50.
    if (choices.darkness >= 0) {
        if (choices.darkness > 100) {
            error = "print-darkness " + std::to_string(choices.darkness) + " is not between 0 and 100";
            return -1;
        }
        // Darkness 50 leaves the tone alone; each step darker lowers the
        // brightness by one.
        SetNumericalParam(kParamBrightness, std::to_string(50 - choices.darkness).c_str(), pRcInfo, 0);
    }
    if (choices.speed != 0)
        SetSelectionParam(kParamQuality, choices.speed < kSpeedFast ? "QUALITY" : "SPEED", pRcInfo, 0);
    // Goes through the known options, not the job's: a name in choices.vendor that matches none of
    // them is passed over without an error.
    for (const VendorOption& vendor : VendorOptions()) {
        auto found = choices.vendor.find(vendor.ippName);
        if (found == choices.vendor.end())
            continue;
        // Keywords are upper-cased for the settings, the reverse of VendorValueOfSettings; numbers
        // pass as they came. The error message quotes the client's own spelling.
        const std::string value =
            vendor.option.kind == DriverOptionKind::Keyword ? UpperCase(found->second) : found->second;
        if (value.empty() || ApplyDriverOption(vendor.option, value, pRcInfo) != 0) {
            error = std::string(vendor.ippName) + " \"" + found->second + "\" is not a valid value";
            return -1;
        }
    }
    return 0;
}

int QualityOfSettings(const RcInfo& rcInfo)
{
    const std::string halftone = CurrentKeyword(kParamHalftone, rcInfo);
    if (halftone == "BINARY")
        return kQualityDraft;
    if (halftone == "DITHER")
        return kQualityNormal;
    // "ERROR" ends here, and so does any other or missing halftone.
    return kQualityHigh;
}

int DarknessOfSettings(const RcInfo& rcInfo)
{
    const int brightness = rcInfo.items[kParamBrightness].nValue;
    // Reverses the sum in ApplyJobChoices: brightness -20 gives 70 again. A brightness beyond 50
    // either way, say -80, would give 130 and is held at 100.
    return std::clamp(50 - brightness, 0, 100);
}

int SpeedOfSettings(const RcInfo& rcInfo)
{
    // A missing or unknown keyword counts as fast.
    return CurrentKeyword(kParamQuality, rcInfo) == "QUALITY" ? kSpeedQuality : kSpeedFast;
}

std::string VendorValueOfSettings(const VendorOption& vendor, const RcInfo& rcInfo)
{
    if (vendor.option.kind == DriverOptionKind::Number)
        return std::to_string(rcInfo.items[vendor.option.nRcIndex].nValue);
    return LowerCase(CurrentKeyword(vendor.option.nRcIndex, rcInfo));
}
