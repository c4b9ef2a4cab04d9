// The lines that describe a custom label in a model's data files and in a
// CUPS queue's PPD, with their conversions from millimetres.
#pragma once

#include <string>
#include <string_view>

#include "printlang/labelrecord.h"

// The medium a queue or model falls back to when its custom label goes.
constexpr const char* kFallbackMediaSize = "102x152";

// Millimetres in points (1/72 inch).
double MillimetresToPoints(double millimetres);

// Printable dots at 300 dots per inch of a whole-millimetre size less its two
// margins, truncated toward zero.
int PrintableDots(long long wholeMillimetres, double margins);

// Model data files. The definition file and paperinf carry the full key
// (spec id, "/", name), ImagingArea and PaperDimension the spec id alone.
std::string DefinitionEntry(std::string_view specId, std::string_view name);
std::string PaperInfEntry(std::string_view specId, std::string_view name, long long wholeWidth,
                          long long wholeLength, const LabelGeometry& geometry);
std::string ImagingAreaEntry(std::string_view specId, const LabelGeometry& geometry);
std::string PaperDimensionEntry(std::string_view specId, const LabelGeometry& geometry);
std::string RcMediaSizeFallback();

// PPD entries: the choices of the PageSize and PageRegion groups, the
// imageable area (decimal size), the paper dimension (whole-millimetre
// size) and one margin constraint.
std::string PpdPageSizeEntry(std::string_view specId, std::string_view name);
std::string PpdPageRegionEntry(std::string_view specId, std::string_view name);
std::string PpdImageableAreaEntry(std::string_view specId, std::string_view name, const LabelGeometry& geometry);
std::string PpdPaperDimensionEntry(std::string_view specId, std::string_view name, long long wholeWidth,
                                   long long wholeLength);
std::string PpdMarginConstraint(int margin, std::string_view specId);

// The VdMargin choices forbidden with a label of this whole-millimetre
// length: from half the length (rounded up, at least 3) to 30. first > last
// when none is.
struct MarginRange {
    long long first;
    long long last;
};
MarginRange ConstrainedMargins(long long wholeLength);
