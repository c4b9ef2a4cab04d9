// Tests of the mapping of a CUPS job's options onto the driver's settings:
// each option's values, the choice of the medium, collation, and the job's
// rc file as the print filter will read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "testkit/cli.h"
#include "tools/cupsfilter/joboptions.h"

using namespace vdtest;

namespace {

// Checks the option mapping one function at a time on small tables of cases, then end to end
// through rc files on a temporary root. PPD information is built here by feeding PPD text lines to
// ReadPpdLine, so these tests also depend on that parser; an empty defaultSize leaves the default
// line out. The end-to-end tests load a model's rc file into the fixture's settings_, let
// ApplyJobSettings change them, and compare the text that SaveRcFile writes. Loading has to come
// first, since the job's values go on top of the model's.
PpdInfo PpdWith(std::vector<std::string> sizes, std::string defaultSize)
{
    PpdInfo ppd;
    for (const std::string& size : sizes)
        ReadPpdLine("*PageSize " + size + "/" + size + ": \"\"", ppd);
    if (!defaultSize.empty())
        ReadPpdLine("*DefaultPageSize: " + defaultSize, ppd);
    return ppd;
}

class SettingsFixture : public ::testing::Test {
protected:
    RcInfo settings_;

    const ParamItem& Item(int index) const { return settings_.items[index]; }
};

// The result is 0 when the value was taken, 1 when the option asks for no change (PrinterDefault
// or an empty value) and -1 when the value is refused. In the last two cases the item keeps what
// it had.
struct OptionCase {
    const char* option;
    const char* value;
    int result;
    int index;
    int expected;  // nSelect for keywords, nValue for numbers, after the call
};

TEST_F(SettingsFixture, DriverOptionsSetTheirItemOrLeaveItAlone)
{
    // Numbers are tried at their limits: a margin of 3 or 30 is taken and 2 is refused, a cut
    // count of 255 is taken and 256 is refused. Keywords must match in case, so "dither" is
    // refused where "DITHER" selects entry 2.
    const OptionCase cases[] = {
        {"VdHalftone", "DITHER", 0, kParamHalftone, 2},
        {"VdHalftone", "dither", -1, kParamHalftone, 0},
        {"VdHalftone", "PrinterDefault", 1, kParamHalftone, 0},
        {"VdHalftone", "", 1, kParamHalftone, 0},
        {"VdCompress", "ON", 0, kParamCompress, 1},
        {"VdQuality", "QUALITY", 0, kParamQuality, 1},
        {"VdBrightness", "-30", 0, kParamBrightness, -30},
        {"VdBrightness", "+50", 0, kParamBrightness, 50},
        {"VdBrightness", "51", -1, kParamBrightness, 0},
        {"VdBrightness", "20x", -1, kParamBrightness, 0},
        {"VdBrightness", "-", -1, kParamBrightness, 0},
        {"VdContrast", "-50", 0, kParamContrast, -50},
        {"VdCutLabel", "255", 0, kParamCutLabel, 255},
        {"VdCutLabel", "256", -1, kParamCutLabel, 0},
        {"VdMargin", "3", 0, kParamFeed, 3},
        {"VdMargin", "30", 0, kParamFeed, 30},
        {"VdMargin", "2", -1, kParamFeed, 0},
        {"VdMargin", "1000000000", -1, kParamFeed, 0},
    };
    for (const auto& c : cases) {
        // Each case needs fresh settings: brightness 51 is refused and must leave 0, which the 50
        // set by an earlier case would hide.
        settings_ = RcInfo{};
        const DriverOption* option = FindDriverOption(c.option);
        ASSERT_NE(option, nullptr) << c.option;
        EXPECT_EQ(ApplyDriverOption(*option, c.value, &settings_), c.result) << c.option << "=" << c.value;
        const ParamItem& item = Item(c.index);
        // An item with a list of keywords holds its choice as an index in nSelect; one without a
        // list holds a number in nValue.
        EXPECT_EQ(item.nItemCount > 0 ? item.nSelect : item.nValue, c.expected) << c.option << "=" << c.value;
    }
}

// A name counts only if the PPD lists it; otherwise the next source is asked. With raster size
// Custom.4x6in, which is not listed, PageSize=60x60 decides. In the media list, Custom.4x6in and
// Roll are passed over and the VdL name is taken before 60x60.
TEST(SelectPageSize, PrefersTheRastersSizeThenTheJobsOptionsThenThePpdDefault)
{
    const PpdInfo ppd = PpdWith({"102x152", "60x60", "VdL091E01E73A5C"}, "102x152");
    struct Case {
        const char* name;
        const char* options;
        const char* raster;
        const char* expected;
    } cases[] = {
        {"the raster's size", "PageSize=60x60", "VdL091E01E73A5C", "VdL091E01E73A5C"},
        {"raster size unknown to the PPD", "PageSize=60x60", "Custom.4x6in", "60x60"},
        {"PageRegion", "PageRegion=60x60", "", "60x60"},
        {"first listed entry of the media list", "media=Custom.4x6in,Roll,VdL091E01E73A5C,60x60", "",
         "VdL091E01E73A5C"},
        {"unlisted PageSize falls through to media", "PageSize=A4 media=60x60", "", "60x60"},
        {"nothing given", "", "", "102x152"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectPageSize(JobOptions(c.options), ppd, c.raster), c.expected) << c.name;

    EXPECT_EQ(SelectPageSize(JobOptions(""), PpdWith({"60x60"}, "A4"), ""), "")
        << "a default that is no choice gives no medium";
}

// The answer is 1 for collated, 0 for uncollated and -1 for undecided. A Collate value that is not
// understood gives -1 even though the PPD's default is True: it does not fall through to the PPD.
TEST(JobCollation, FollowsCollateThenDocumentHandlingThenThePpd)
{
    PpdInfo collatedPpd;
    ReadPpdLine("*DefaultCollate: True", collatedPpd);
    struct Case {
        const char* options;
        const PpdInfo* ppd;
        int expected;
    } cases[] = {
        {"Collate=True", nullptr, 1},
        {"collate=false", &collatedPpd, 0},
        {"multiple-document-handling=separate-documents-uncollated-copies", &collatedPpd, 0},
        {"multiple-document-handling=separate-documents-collated-copies", nullptr, 1},
        {"multiple-document-handling=single-document", nullptr, 1},
        {"", &collatedPpd, 1},
        {"", nullptr, -1},
        {"Collate=maybe", &collatedPpd, -1},
    };
    const PpdInfo none;
    for (const auto& c : cases)
        EXPECT_EQ(JobCollation(JobOptions(c.options), c.ppd ? *c.ppd : none), c.expected) << c.options;
}

// "VdL../../etc/pw" has exactly twelve characters after the prefix, so a check of length alone
// would let it pass. The digits may be in either case, the prefix may not.
TEST(IsSpecId, TakesVdLAndTwelveHexadecimalDigitsOnly)
{
    EXPECT_TRUE(IsSpecId("VdL091E01E73A5C"));
    EXPECT_TRUE(IsSpecId("VdL091e01e73a5c"));
    for (const char* bad : {"VdL091E01E73A5", "VdL091E01E73A5CD", "VdL091E01E73A5G", "vdL091E01E73A5C",
                            "VdL../../etc/pw", "102x152"})
        EXPECT_FALSE(IsSpecId(bad)) << bad;
}

// The whole mapping as the print filter sees it: the model's rc file, the
// job's options, the rc file written for the job.
class JobRcFixture : public SettingsFixture {
protected:
    // Returns the text of the job's rc file, or an empty string when ApplyJobSettings refuses the
    // job; result_, warnings_ and error_ then tell about the last call only.
    std::string WriteJobRc(const char* options, int copies, const char* pageSize, const PpdInfo& ppd)
    {
        // Brightness 5 and Feed 7 differ from the 0 of fresh settings, so a kept model value can
        // be told from one never loaded.
        WriteFile(root_ / "model.rc",
                  "[kx7620em]\nCopies=1\nCutLabel=1\nCutAtEnd=ON\nTrimtape=OFF\nCompress=OFF\nVladst=ON\n"
                  "Brightness=5\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=ON\n"
                  "Quality=SPEED\nResolution=300\nFeed=7\nMediaSize=102x152\nCollate=OFF\n");
        EXPECT_EQ(LoadRcFile((root_ / "model.rc").c_str(), &settings_).code, 0);
        CustomTapeList labels;
        warnings_.clear();
        error_.clear();
        result_ = ApplyJobSettings(JobOptions(options), ppd, copies, pageSize, &settings_, labels, warnings_, error_);
        if (result_ != 0)
            return {};
        // Emptied first, so that text from an earlier call in the same test cannot pass for this
        // call's output.
        WriteFile(root_ / "job.rc", "");
        EXPECT_EQ(SaveRcFile((root_ / "job.rc").c_str(), &settings_, labels).code, 0);
        return ReadFile(root_ / "job.rc");
    }

    TempRoot root_;
    std::vector<std::string> warnings_;
    std::string error_;
    int result_ = -1;
};

// Quality shows the PPD's default replacing the model's SPEED where the job names none.
// PrinterDefault, from the PPD for mirroring or from the job for CutAtEnd, keeps the model's
// value. The bad rotation value costs one warning, not the job.
TEST_F(JobRcFixture, JobOptionsReachTheRcFileAndTheRestKeepsTheModelsSettings)
{
    PpdInfo ppd = PpdWith({"102x152", "VdL091E01E73A5C"}, "102x152");
    ReadPpdLine("*DefaultVdQuality: QUALITY", ppd);
    ReadPpdLine("*DefaultVdMirrorPrinting: PrinterDefault", ppd);
    const std::string rc = WriteJobRc(
        "VdHalftone=BINARY VdBrightness=-20 VdMargin=12 VdTrimtape=ON VdCutAtEnd=PrinterDefault Collate=True "
        "VdRotatePrinting=sideways",
        3, "VdL091E01E73A5C", ppd);
    EXPECT_EQ(rc,
              "[kx7620em]\nCopies=3\nCutLabel=1\nCutAtEnd=ON\nTrimtape=ON\nCompress=OFF\nVladst=ON\n"
              "Brightness=-20\nContrast=0\nHalftone=BINARY\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=ON\n"
              "Quality=QUALITY\nResolution=300\nFeed=12\nMediaSize=VdL091E01E73A5C\nCollate=ON\n");
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("VdRotatePrinting=sideways"), std::string::npos) << warnings_[0];
}

// The constraint names 15 on this label only. As 14 passes on the same label, and 15 lies within
// the option's range of 3 to 30, it is the constraint that refuses it; Feed then stays at the
// model's 7.
TEST_F(JobRcFixture, AMarginTheMediumForbidsIsLeftOut)
{
    PpdInfo ppd = PpdWith({"VdL091E01E73A5C"}, "");
    ReadPpdLine("*UIConstraints: *VdMargin 15 *PageSize VdL091E01E73A5C", ppd);
    std::string rc = WriteJobRc("VdMargin=15", 1, "VdL091E01E73A5C", ppd);
    EXPECT_NE(rc.find("\nFeed=7\n"), std::string::npos) << rc;
    EXPECT_EQ(warnings_.size(), 1u);
    rc = WriteJobRc("VdMargin=14", 1, "VdL091E01E73A5C", ppd);
    EXPECT_NE(rc.find("\nFeed=14\n"), std::string::npos) << rc;
    EXPECT_TRUE(warnings_.empty());
}

// Being listed in the PPD is not enough: Letter is a choice there and is still refused, while
// 102x50 is taken below without being listed. Copy counts run from 1 to 9999.
TEST_F(JobRcFixture, UnknownMediaAndBadCopyCountsStopTheJob)
{
    const PpdInfo ppd = PpdWith({"102x152", "Letter"}, "102x152");
    struct Case {
        const char* pageSize;
        int copies;
    } cases[] = {{"Letter", 1}, {"VdLxyz", 1}, {"", 1}, {"102x152", 0}, {"102x152", 10000}};
    for (const auto& c : cases) {
        WriteJobRc("", c.copies, c.pageSize, ppd);
        EXPECT_EQ(result_, -1) << c.pageSize << " x" << c.copies;
        EXPECT_FALSE(error_.empty());
    }
    EXPECT_NE(WriteJobRc("", 9999, "102x50", ppd).find("\nMediaSize=102x50\n"), std::string::npos)
        << "the highest copy count is taken";
}

}  // namespace
