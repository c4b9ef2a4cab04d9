// What a job's page holds (text, graphics, photos) and whether its edges are
// sharpened before halftoning: the job-driver setting behind the PPD option
// VdPrintContent and IPP's print-content-optimize. It is not one of the
// printer's settings items; the PPD generator and the front ends read it
// from here.
#pragma once

#include <span>
#include <string_view>

// The PPD option, and the IPP job attribute it mirrors.
constexpr std::string_view kPrintContentOption = "VdPrintContent";
constexpr std::string_view kPrintContentAttribute = "print-content-optimize";

struct PrintContentChoice {
    const char* pszKeyword;      // as print-content-optimize spells it
    const char* pszTranslation;  // choice text shown to users
    bool sharpenEdges;
};

// The choices, the default first.
std::span<const PrintContentChoice> PrintContentChoices();

// The default: "auto", which sharpens. Labels are mostly barcodes and text,
// which must scan; the sharpening leaves smooth areas to the halftone, so
// pictures keep their tone and only "photo" turns it off entirely.
std::string_view DefaultPrintContent();

// The choice with this keyword, or nullptr.
const PrintContentChoice* FindPrintContent(std::string_view keyword);
