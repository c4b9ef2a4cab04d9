// The driver's PPD options and the settings items they set: one table that
// both the PPD generator and the CUPS filter read.
#pragma once

#include <span>
#include <string_view>

// A choice that leaves the model's own default (its rc file) in force.
constexpr std::string_view kPrinterDefaultChoice = "PrinterDefault";

enum class DriverOptionKind {
    Keyword,  // the choices are the settings item's value keywords
    Number,   // whole numbers from nMin to nMax
};

struct DriverOption {
    const char* pszPpdName;      // option keyword in the PPD and on the lp command line
    const char* pszTranslation;  // option text shown to users
    int nRcIndex;                // settings item (ParamIndex) the option sets
    DriverOptionKind kind;
    int nMin;                    // numbers: accepted range
    int nMax;
    int nListMax;                // numbers: the PPD lists nMin, nMin + nStep, ... up to this
    int nStep;
    const char* pszUnit;         // numbers: unit shown after each choice, or ""
};

// Every option the PPD offers besides media, resolution, colour and collation.
std::span<const DriverOption> DriverOptions();

// The option with this PPD keyword, or nullptr.
const DriverOption* FindDriverOption(std::string_view ppdName);

// The PPD option of the tape margin. Its choices are the millimetre values
// that the paper size tool's constraints name ("*VdMargin 15").
constexpr std::string_view kMarginOption = "VdMargin";

// The form of a model name as the PPD's *VdModelName gives it and as it
// names /opt/vandrel/Quilby/<model>/: 1 to 31 lower-case letters and digits.
bool IsDriverModelName(std::string_view model);
