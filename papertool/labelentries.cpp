// The lines that describe a custom label in a model's data files and in a
// CUPS queue's PPD, with their conversions from millimetres.
#include "papertool/labelentries.h"

#include <climits>
#include <cmath>

#include "papertool/linefile.h"
#include "printlang/printhead.h"

namespace {

// Turns a label's spec id, name and millimetre measurements into finished text lines, each ending
// in a newline; nothing here opens or writes a file. Data file lines and PPD lines share the
// conversion to points, while the paperinf line counts print head dots instead. The PPD edits
// insert these strings as they are and later drop a label by searching lines for its spec id, so
// every entry for a label must carry that id.
constexpr double kMillimetresPerInch = 25.4;
constexpr double kPointsPerInch = 72;
constexpr long long kLowestConstrainedMargin = 3;
constexpr long long kHighestMargin = 30;

// The ".*" precision in a printf format takes an int, and it bounds the read because a string_view
// need not end in NUL.
int SpecIdWidth(std::string_view specId)
{
    return static_cast<int>(specId.size());
}

int NameWidth(std::string_view name)
{
    return static_cast<int>(name.size());
}

}  // namespace

double MillimetresToPoints(double millimetres)
{
    return millimetres / kMillimetresPerInch * kPointsPerInch;
}

int PrintableDots(long long wholeMillimetres, double margins)
{
    // A 102 mm size with margins totalling 4 mm gives 98 / 25.4 * 300 = 1157.48, so 1157. Margins
    // larger than the size give a negative count. The negated comparison below also catches NaN,
    // which would otherwise reach an undefined cast to int.
    double dots = std::trunc((static_cast<double>(wholeMillimetres) - margins) / kMillimetresPerInch * kHeadDotsPerInch);
    // Sizes far beyond any label must still give a defined number.
    if (!(dots > INT_MIN))
        return INT_MIN;
    if (!(dots < INT_MAX))
        return INT_MAX;
    return static_cast<int>(dots);
}

std::string DefinitionEntry(std::string_view specId, std::string_view name)
{
    return FormatText("%.*s/%.*s\n", SpecIdWidth(specId), specId.data(), NameWidth(name), name.data());
}

std::string PaperInfEntry(std::string_view specId, std::string_view name, long long wholeWidth,
                          long long wholeLength, const LabelGeometry& geometry)
{
    return FormatText("%.*s/%.*s:\t%d\t%d\n", SpecIdWidth(specId), specId.data(), NameWidth(name), name.data(),
                      PrintableDots(wholeWidth, geometry.left + geometry.right),
                      PrintableDots(wholeLength, geometry.top + geometry.bottom));
}

// Vertical positions count from the top here: length 152 with top 3 and bottom 5 gives 3 and 147
// mm, where the PPD's imageable area gives 5 and 149.
std::string ImagingAreaEntry(std::string_view specId, const LabelGeometry& geometry)
{
    return FormatText("%.*s:\t%.2f\t%.2f\t%.2f\t%.2f\n", SpecIdWidth(specId), specId.data(),
                      MillimetresToPoints(geometry.left), MillimetresToPoints(geometry.top),
                      MillimetresToPoints(geometry.width - geometry.right),
                      MillimetresToPoints(geometry.length - geometry.bottom));
}

std::string PaperDimensionEntry(std::string_view specId, const LabelGeometry& geometry)
{
    return FormatText("%.*s:\t%.2f\t%.2f\n", SpecIdWidth(specId), specId.data(), MillimetresToPoints(geometry.width),
                      MillimetresToPoints(geometry.length));
}

std::string RcMediaSizeFallback()
{
    return FormatText("MediaSize=%s\n", kFallbackMediaSize);
}

std::string PpdPageSizeEntry(std::string_view specId, std::string_view name)
{
    return FormatText("*PageSize %.*s/%.*s:\t\t\"          \"\n", SpecIdWidth(specId), specId.data(),
                      NameWidth(name), name.data());
}

std::string PpdPageRegionEntry(std::string_view specId, std::string_view name)
{
    return FormatText("*PageRegion %.*s/%.*s:\t\t\"          \"\n", SpecIdWidth(specId), specId.data(),
                      NameWidth(name), name.data());
}

std::string PpdImageableAreaEntry(std::string_view specId, std::string_view name, const LabelGeometry& geometry)
{
    // Lower left and upper right corner, counted from the bottom.
    return FormatText("*ImageableArea %.*s/%.*s:\t\"%.2f %.2f %.2f %.2f\"\n", SpecIdWidth(specId), specId.data(),
                      NameWidth(name), name.data(), MillimetresToPoints(geometry.left),
                      MillimetresToPoints(geometry.bottom), MillimetresToPoints(geometry.width - geometry.right),
                      MillimetresToPoints(geometry.length - geometry.top));
}

// Uses the whole-millimetre size, so 102 becomes 289.13 points; the data file's dimension line
// converts the decimal size instead.
std::string PpdPaperDimensionEntry(std::string_view specId, std::string_view name, long long wholeWidth,
                                   long long wholeLength)
{
    return FormatText("*PaperDimension %.*s/%.*s:\t\"%.2f %.2f\"\n", SpecIdWidth(specId), specId.data(),
                      NameWidth(name), name.data(), MillimetresToPoints(static_cast<double>(wholeWidth)),
                      MillimetresToPoints(static_cast<double>(wholeLength)));
}

std::string PpdMarginConstraint(int margin, std::string_view specId)
{
    return FormatText("*UIConstraints:\t*VdMargin %d\t*PageSize %.*s\n", margin, SpecIdWidth(specId),
                      specId.data());
}

MarginRange ConstrainedMargins(long long wholeLength)
{
    // Adding 1 before halving rounds odd lengths up: 25 gives 13, 24 gives 12. The sum is made in
    // double, so the largest length cannot overflow.
    double half = std::trunc((static_cast<double>(wholeLength) + 1) * 0.5);
    // Compared before the cast, so huge values are never converted. Length 61 gives 31, above the
    // last margin of 30, and the caller's loop then writes no constraint.
    long long first = half > static_cast<double>(kHighestMargin) ? kHighestMargin + 1 : static_cast<long long>(half);
    if (first < kLowestConstrainedMargin)
        first = kLowestConstrainedMargin;
    return MarginRange{first, kHighestMargin};
}
