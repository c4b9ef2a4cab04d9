// Tests of the lines that describe a custom label: the model data file
// entries, the PPD entries and the range of forbidden margin choices.
#include <gtest/gtest.h>

#include <string>

#include "papertool/labelentries.h"

namespace {

// The id encodes the label used below: 09 is the length of "New Label", 1E the width of 30 mm and
// 01E the length of 30 mm, all in hex.
constexpr const char* kId = "VdL091E01E73A5C";

LabelGeometry Label(double width, double length, double top, double bottom, double left, double right)
{
    // Fields without a parameter here, such as the gap and the dpi, stay zero. The dot counts
    // expected below therefore follow a fixed 300 dots per inch, not the geometry's dpi.
    LabelGeometry geometry{};
    geometry.width = width;
    geometry.length = length;
    geometry.top = top;
    geometry.bottom = bottom;
    geometry.left = left;
    geometry.right = right;
    return geometry;
}

TEST(DataFileEntries, ThirtyByThirtyLabelWithMargins)
{
    LabelGeometry geometry = Label(30, 30, 3, 3, 1.5, 1.5);
    EXPECT_EQ(DefinitionEntry(kId, "New Label"), "VdL091E01E73A5C/New Label\n");
    // Dots are cut, not rounded: 30 - 1.5 - 1.5 = 27 mm is 318.9 dots and gives 318, and 24 mm is
    // 283.46 and gives 283. The custom label record has 284 for the same label because it rounds
    // each size first.
    EXPECT_EQ(PaperInfEntry(kId, "New Label", 30, 30, geometry), "VdL091E01E73A5C/New Label:\t318\t283\n");
    // The four numbers are left, top, right and bottom in points from the top left corner: 1.5 mm
    // is 4.25, 3 mm is 8.50, 28.5 mm is 80.79 and 27 mm is 76.54.
    EXPECT_EQ(ImagingAreaEntry(kId, geometry), "VdL091E01E73A5C:\t4.25\t8.50\t80.79\t76.54\n");
    EXPECT_EQ(PaperDimensionEntry(kId, geometry), "VdL091E01E73A5C:\t85.04\t85.04\n");
    EXPECT_EQ(RcMediaSizeFallback(), "MediaSize=102x152\n");
}

struct SizeCase {
    const char* what;
    LabelGeometry geometry;
    long long wholeWidth;
    long long wholeLength;
    const char* paperInf;
    const char* imagingArea;
    const char* paperDimension;
};

TEST(DataFileEntries, PaperInfUsesTheWholeSizeTheAreasTheDecimalOne)
{
    // With a width of 30.9 and margins of 2, the dots come from 30 - 4 = 26 mm, giving 307, while
    // the right edge in points comes from 30.9 - 2 = 28.9 mm, giving 81.92. Margins that overlap
    // are not rejected: 10 - 12 = -2 mm is -23.6 dots, cut towards zero to -23.
    const SizeCase cases[] = {
        {"decimal sizes: margins come off the whole millimetres", Label(30.9, 40.5, 0, 0, 2, 2), 30, 40,
         "S/N:\t307\t472\n", "S:\t5.67\t0.00\t81.92\t114.80\n", "S:\t87.59\t114.80\n"},
        {"no margins", Label(62, 100, 0, 0, 0, 0), 62, 100, "S/N:\t732\t1181\n", "S:\t0.00\t0.00\t175.75\t283.46\n",
         "S:\t175.75\t283.46\n"},
        {"margins wider than the label give a negative printable width", Label(10, 20, 1, 1, 6, 6), 10, 20,
         "S/N:\t-23\t212\n", "S:\t17.01\t2.83\t11.34\t53.86\n", "S:\t28.35\t56.69\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaperInfEntry("S", "N", c.wholeWidth, c.wholeLength, c.geometry), c.paperInf) << c.what;
        EXPECT_EQ(ImagingAreaEntry("S", c.geometry), c.imagingArea) << c.what;
        EXPECT_EQ(PaperDimensionEntry("S", c.geometry), c.paperDimension) << c.what;
    }
}

TEST(PpdEntries, TwentyNineBySeventyWithoutMargins)
{
    LabelGeometry geometry = Label(29, 70, 0, 0, 0, 0);
    EXPECT_EQ(PpdPageSizeEntry(kId, "New Label"), "*PageSize VdL091E01E73A5C/New Label:\t\t\"          \"\n");
    EXPECT_EQ(PpdPageRegionEntry(kId, "New Label"), "*PageRegion VdL091E01E73A5C/New Label:\t\t\"          \"\n");
    EXPECT_EQ(PpdImageableAreaEntry(kId, "New Label", geometry),
              "*ImageableArea VdL091E01E73A5C/New Label:\t\"0.00 0.00 82.20 198.43\"\n");
    EXPECT_EQ(PpdPaperDimensionEntry(kId, "New Label", 29, 70),
              "*PaperDimension VdL091E01E73A5C/New Label:\t\"82.20 198.43\"\n");
    EXPECT_EQ(PpdMarginConstraint(15, kId), "*UIConstraints:\t*VdMargin 15\t*PageSize VdL091E01E73A5C\n");
}

TEST(PpdEntries, ImageableAreaCountsFromTheBottomWithTheDecimalSize)
{
    // 29.5 mm wide: the paper dimension has the whole 29 mm, the area the decimal width.
    LabelGeometry geometry = Label(29.5, 40, 3, 2, 1, 1.5);
    // The box is left, bottom, right and top: 1 mm is 2.83, the bottom margin of 2 mm is 5.67,
    // 29.5 - 1.5 = 28 mm is 79.37 and 40 - 3 = 37 mm is 104.88.
    EXPECT_EQ(PpdImageableAreaEntry("S", "N", geometry), "*ImageableArea S/N:\t\"2.83 5.67 79.37 104.88\"\n");
    EXPECT_EQ(PpdPaperDimensionEntry("S", "N", 29, 40), "*PaperDimension S/N:\t\"82.20 113.39\"\n");
}

struct MarginCase {
    long long length;
    long long first;
    long long last;
};

TEST(ConstrainedMargins, ForbidsTheMarginsOfAtLeastHalfTheLength)
{
    // The first forbidden margin is half the length rounded up, held between 3 and 31, and the
    // last is 30. A length of 29 gives 15, and 1 gives 3. From 61 on, first is 31 and lies past
    // last, which is how an empty range is told. The length of 4000000000 does not fit in 32 bits
    // and must still end at 31.
    const MarginCase cases[] = {
        {29, 15, 30},  // 16 lines
        {30, 15, 30},
        {31, 16, 30},
        {6, 3, 30},  // 28 lines
        {1, 3, 30},
        {59, 30, 30},
        {60, 30, 30},
        {61, 31, 30},  // none
        {70, 31, 30},
        {4000000000LL, 31, 30},
    };
    for (const auto& c : cases) {
        MarginRange range = ConstrainedMargins(c.length);
        EXPECT_EQ(range.first, c.first) << "length " << c.length;
        EXPECT_EQ(range.last, c.last) << "length " << c.length;
    }
}

}  // namespace
