// Tests of the PPD reading of the CUPS filter: model, media with printable
// areas, defaults and margin constraints, also as the paper size tool writes
// them for a custom label.
#include <gtest/gtest.h>

#include <string>

#include "tools/cupsfilter/ppdinfo.h"

namespace {

PpdInfo Read(const std::string& text)
{
    PpdInfo info;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ReadPpdLine(std::string_view(text).substr(start, end - start), info);
        start = end + 1;
    }
    return info;
}

// A PPD cut down to the lines the filter reads, with a custom label whose
// name holds blanks and a colon, lines ending in CR LF, and the margin
// constraints in both orders.
const char* const kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*% *VdModelName: \"commented\"\n"
    "*VdModelName: \"kx7620em\"\r\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: 102x152\n"
    "*PageSize 102x152/102mm x 152mm: \"<</PageSize[288.00 432.00]>>setpagedevice\"\n"
    "*PageSize VdL0A1D028A1B2C/My: Label 2:\t\t\"          \"\r\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n"
    "*PageRegion 58X1/58mm: \"\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: 102x152\n"
    "*ImageableArea VdL0A1D028A1B2C/My: Label 2:\t\"4.25 0.00 82.20 113.39\"\n"
    "*ImageableArea 102x152/102mm x 152mm: \"4.32 8.88 283.68 423.60\"\n"
    "*ImageableArea 58X1/58mm: \"4.32 0.00 160.32 432.00\"\n"
    "*PaperDimension 102x152/102mm x 152mm: \"288.00 432.00\"\n"
    "*PaperDimension VdL0A1D028A1B2C/My: Label 2:\t\"82.20 113.39\"\n"
    "*DefaultVdMargin: PrinterDefault\n"
    "*DefaultVdHalftone:  DITHER \n"
    "*UIConstraints:\t*VdMargin 20\t*PageSize VdL0A1D028A1B2C\n"
    "*UIConstraints: *PageSize VdL0A1D028A1B2C *VdMargin 30\n"
    "*UIConstraints: *VdMargin 3 *Collate True\n";

TEST(ReadPpdLine, TakesModelMediaDefaultsAndConstraints)
{
    const PpdInfo info = Read(kPpd);
    EXPECT_EQ(info.model, "kx7620em");
    EXPECT_EQ(info.DefaultOf("PageSize"), "102x152");
    EXPECT_EQ(info.DefaultOf("VdHalftone"), "DITHER");
    EXPECT_EQ(info.DefaultOf("Halftone"), "");

    const PpdPageSize* label = info.FindPageSize("VdL0A1D028A1B2C");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->hasArea && label->hasDimension);
    EXPECT_DOUBLE_EQ(label->area[0], 4.25);
    EXPECT_DOUBLE_EQ(label->area[3], 113.39);
    EXPECT_DOUBLE_EQ(label->dimension[0], 82.20);

    const PpdPageSize* standard = info.FindPageSize("102x152");
    ASSERT_NE(standard, nullptr);
    EXPECT_DOUBLE_EQ(standard->area[1], 8.88);
    EXPECT_DOUBLE_EQ(standard->dimension[1], 432.0);

    EXPECT_EQ(info.FindPageSize("58X1"), nullptr) << "a size that is no PageSize choice";
    EXPECT_EQ(info.FindPageSize("VdL0A1D028A1B2"), nullptr);
}

TEST(ReadPpdLine, KnowsWhichMarginsAMediumForbids)
{
    const PpdInfo info = Read(kPpd);
    struct Case {
        const char* margin;
        const char* size;
        bool forbidden;
    } cases[] = {
        {"20", "VdL0A1D028A1B2C", true},
        {"30", "VdL0A1D028A1B2C", true},
        {"19", "VdL0A1D028A1B2C", false},
        {"20", "102x152", false},
        {"3", "True", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info.MarginForbidden(c.margin, c.size), c.forbidden) << c.margin << " with " << c.size;
}

}  // namespace
