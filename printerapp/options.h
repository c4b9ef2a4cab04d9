// IPP job attributes onto the settings items of the job's rc file: the
// standard attributes that have a settings item behind them (print-quality,
// print-darkness, print-speed, copies, media) and one vendor attribute for
// each other item.
#pragma once

#include <cups/ipp.h>

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/driveroptions.h"

// IPP print-quality values (draft 3, normal 4, high 5) and the halftone
// method each selects.
constexpr int kQualityDraft = 3;
constexpr int kQualityNormal = 4;
constexpr int kQualityHigh = 5;

// print-speed values in hundredths of millimetres per second: the slower
// one gives priority to print quality, the faster one to print speed.
constexpr int kSpeedQuality = 5080;
constexpr int kSpeedFast = 10160;

// A vendor attribute and the settings item it sets.
struct VendorOption {
    const char* ippName;   // "vd-cut-label"
    DriverOption option;   // item, kind and range (the PPD option's where there is one)
};

// Every vendor attribute, in a fixed order.
std::span<const VendorOption> VendorOptions();

// The values of a vendor attribute of the Keyword kind.
constexpr std::array<const char*, 2> kVendorSwitchValues = {"off", "on"};

// Whether an IPP attribute is one value the job accepts for this vendor
// attribute: a whole number within the option's range, or one of
// kVendorSwitchValues.
bool IsSupportedVendorValue(const VendorOption& vendor, ipp_attribute_t* attr);

// What a job asks for, already resolved against the printer's defaults.
struct JobChoices {
    std::string mediaKeyword;                  // MediaSize keyword or custom label spec id
    int copies = 1;
    int quality = 0;                           // print-quality, 0 for none
    int darkness = -1;                         // print-darkness 0..100, -1 for none
    int speed = 0;                             // print-speed, 0 for none
    std::map<std::string, std::string> vendor; // vendor attribute -> IPP value text
};

// Sets the choices on the settings record. Returns 0, or -1 with error set
// for the first choice the settings refuse (nothing is guessed).
int ApplyJobChoices(const JobChoices& choices, RcInfo* pRcInfo, CustomTapeList& labels, std::string& error);

// The IPP values of a model's own settings, as printer defaults.
int QualityOfSettings(const RcInfo& rcInfo);
int DarknessOfSettings(const RcInfo& rcInfo);
int SpeedOfSettings(const RcInfo& rcInfo);
std::string VendorValueOfSettings(const VendorOption& vendor, const RcInfo& rcInfo);
