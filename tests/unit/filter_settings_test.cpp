// Tests of the job settings: the media search in the paper information, the
// job parameters derived from the settings items, and the loading order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/params.h"
#include "filter/records.h"
#include "filter/settings.h"
#include "testkit/cli.h"

using namespace vdtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The settings record in its starting state, a paper information file and a
// model directory below a private VD_SYSROOT.
class JobSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned. Whether it was set is kept apart, because an unset variable is not the
        // same as an empty one.
        const char* old = std::getenv("VD_SYSROOT");
        hadRoot_ = old != nullptr;
        if (hadRoot_)
            oldRoot_ = old;
        setenv("VD_SYSROOT", root_.Path().c_str(), 1);
        std::snprintf(settings_.szPrinterName, sizeof settings_.szPrinterName, "%s", "qm1");
        params_ = PrintJobParams{};
        args_ = FilterArgs{};
        paperInf_ = root_ / "paperinfqm1qb1";
        // The arguments hold a pointer into paperInf_, so that string must stay unchanged while a
        // test uses args_.
        args_.pszPaperInfPath = paperInf_.c_str();
    }
    void TearDown() override
    {
        if (hadRoot_)
            setenv("VD_SYSROOT", oldRoot_.c_str(), 1);
        else
            unsetenv("VD_SYSROOT");
    }

    ParamItem& Item(int index) { return settings_.items[index]; }

    // Selection goes by keyword, so the tests do not depend on the order of an item's values. FAIL
    // leaves just this helper: the calling test runs on with the old selection, but is reported as
    // failed.
    void Select(int index, const char* keyword)
    {
        ParamItem& item = Item(index);
        for (int i = 0; i < item.nItemCount; ++i) {
            if (std::strcmp(item.ppszRcValue[i], keyword) == 0) {
                item.nSelect = static_cast<int16_t>(i);
                return;
            }
        }
        FAIL() << keyword << " is no value of item " << index;
    }
    void SelectCustom(const char* key)
    {
        // An index of -1 means that no listed size is selected; the medium is then looked up by
        // the key in szCustomMedia.
        Item(kParamMediaSize).nSelect = -1;
        std::snprintf(settings_.szCustomMedia, sizeof settings_.szCustomMedia, "%s", key);
    }
    void PaperInf(const std::string& content) { WriteFile(paperInf_, content); }

    // Selects a listed size and gives it a paperinf line of width x length.
    void Medium(const char* keyword, const char* caption, int width, int length)
    {
        Select(kParamMediaSize, keyword);
        // The width comes before the length, as in "102X1/102mm:", tab, 1164, tab, 1800.
        PaperInf(std::string(keyword) + "/" + caption + ":\t" + std::to_string(width) + "\t" + std::to_string(length) +
                 "\n");
    }

    // BuildJobParams' code; the message of its failure in messages_ (it
    // says nothing itself).
    int Build()
    {
        // The capture checks that BuildJobParams leaves reporting to its caller: the failure text
        // may come back in the Status but not appear on standard error.
        CaptureStderr();
        const Status built = BuildJobParams(params_, settings_, args_);
        EXPECT_EQ(GetCapturedStderr(), "");
        messages_ = built.message;
        return built.code;
    }

    TempRoot root_;
    std::string paperInf_;
    RcInfo settings_;
    PrintJobParams params_{};
    FilterArgs args_{};
    std::string messages_;

private:
    bool hadRoot_ = false;
    std::string oldRoot_;
};

const char* const kLabelKey = "102x152/102mm x 152mm";

// A search and its outcome: 0 for a usable line, 6 for a line of the medium without two tabs, 7
// when no line matches.
struct SearchCase {
    const char* name;
    std::string paperInf;
    int result;
    int width;
    int length;
    std::string message;
};

// No size is selected here, so the search uses the one a fresh RcInfo starts with, 102x152.
TEST_F(JobSettings, FindsTheListedMediumLineByKeyAndColon)
{
    const std::string key = kLabelKey;
    const std::string notFound = "Error: " + key + ": paper info not found in paperinf !!!!\n";
    const std::string badFormat = "Error: " + key + " :invalid format found in paperinf !!\n";
    // The first line with the key and its colon decides: in the case with fewer than two tabs a
    // good line follows, yet the result is 6. Numbers wrap at 16 bits, so 70000 - 65536 leaves
    // 4464 and 65536 leaves 0.
    const SearchCase cases[] = {
        {"the line of the medium", "102x50/102mm x 50mm:\t1164\t589\n" + key + ":\t1164\t1800\n", 0, 1164, 1800, ""},
        {"a blank instead of the colon is passed over", key + " \t1\t1\n" + key + ":\t1164\t1800\n", 0, 1164, 1800, ""},
        {"a longer entry name is passed over", key + " PP:\t1\t1\n" + key + ":\t1164\t1800\n", 0, 1164, 1800, ""},
        {"numbers end at the first non-digit", key + ":\t1164 dots\t1800\r\n", 0, 1164, 1800, ""},
        {"numbers are kept in 16 bits", key + ":\t70000\t65536\n", 0, 4464, 0, ""},
        {"a missing number reads as 0", key + ":\t\t-5\n", 0, 0, 0, ""},
        {"fewer than two tabs", key + ":\t1164 1800\n" + key + ":\t1164\t1800\n", 6, 0, 0, badFormat},
        {"no tab at all", key + ":1164\n", 6, 0, 0, badFormat},
        {"no line for the medium", "102x50/102mm x 50mm:\t1164\t589\n", 7, 0, 0, notFound},
        {"empty file", "", 7, 0, 0, notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaperInf(c.paperInf);
        // Starting from zero keeps the width and length of the case before from passing as a
        // result of this one.
        params_ = PrintJobParams{};
        const Status media = SelectMedia(paperInf_.c_str(), params_, settings_);
        EXPECT_EQ(media.code, c.result);
        EXPECT_EQ(media.message, c.message);
        EXPECT_EQ(params_.nWidth, c.width);
        EXPECT_EQ(params_.nLength, c.length);
        // The medium is chosen whatever the search gave.
        ASSERT_NE(params_.pMedia, nullptr);
        EXPECT_STREQ(params_.pMedia->szMediaName, "102x152");
    }
}

TEST_F(JobSettings, AMissingPaperInformationFileLeavesTheMediumUnset)
{
    const std::string missing = root_ / "no-such-paperinf";
    const Status media = SelectMedia(missing.c_str(), params_, settings_);
    EXPECT_EQ(media.code, 1);
    EXPECT_EQ(media.message, "Error: " + missing + " :cannot open file !!\n");
    // An unreadable file ends SelectMedia before it chooses a medium, whereas a search that finds
    // nothing still leaves pMedia set.
    EXPECT_EQ(params_.pMedia, nullptr);
}

TEST_F(JobSettings, FindsACustomLabelLineByItsIdAndNameLength)
{
    // The id's characters 4 and 5 give the name length (9 for "New Label"):
    // the colon must follow the id, a slash and that many characters.
    const std::string id = "VdL091E01E73A5C";
    struct Case {
        const char* name;
        std::string paperInf;
        int result;
        int width;
    };
    // The id has 15 characters, so with the slash and 9 name characters the colon must stand at
    // offset 25. "New Labe" puts it at 24 and "New Labels" at 26, and neither matches. The text of
    // the name is not what rules them out, but the place of the colon.
    const Case cases[] = {
        {"full key with the name", "102x152/102mm x 152mm:\t1164\t1800\n" + id + "/New Label:\t318\t283\n", 0, 318},
        {"a shorter name is passed over", id + "/New Labe:\t1\t1\n" + id + "/New Label:\t318\t283\n", 0, 318},
        {"a longer name is passed over", id + "/New Labels:\t1\t1\n", 7, 0},
        {"the short key is not the paperinf entry", id + ":\t318\t283\n", 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectCustom(id.c_str());
        PaperInf(c.paperInf);
        params_ = PrintJobParams{};
        // The reset above clears the model name, and SelectMedia is called directly here, without
        // BuildJobParams to fill it in.
        std::snprintf(params_.szModelName, sizeof params_.szModelName, "%s", "qm1");
        const Status media = SelectMedia(paperInf_.c_str(), params_, settings_);
        EXPECT_EQ(media.code, c.result);
        const std::string& message = media.message;
        if (c.result == 7) {
            // The message names the id alone, without the label's name, unlike the full key shown
            // for a listed size.
            EXPECT_EQ(message, "Error: " + id + ": paper info not found in paperinf !!!!\n");
        }
        EXPECT_EQ(params_.nWidth, c.width);
        // The medium points into params_ itself, even after a failed search, so a plain copy of
        // the record would still point at the original's customMedia.
        EXPECT_EQ(params_.pMedia, &params_.customMedia);
    }
}

TEST_F(JobSettings, ACustomLabelTakesItsMediumFromTheModelFiles)
{
    const std::string id = "VdL091E01E73A5C";
    SelectCustom(id.c_str());
    PaperInf(id + "/New Label:\t318\t283\n");
    WriteFile(root_ / "opt/vandrel/Quilby/qm1/inf/PaperDimension", "*PaperDimension\n" + id + ":\t85.04\t85.04\n");
    WriteFile(root_ / "opt/vandrel/Quilby/qm1/inf/ImagingArea", "*ImagingArea\n" + id + ":\t4.25\t8.50\t80.79\t76.54\n");
    ASSERT_EQ(Build(), 0);
    EXPECT_STREQ(params_.szModelName, "qm1");
    ASSERT_EQ(params_.pMedia, &params_.customMedia);
    EXPECT_STREQ(params_.customMedia.szMediaName, id.c_str());
    // The imaging area runs from 4.25 to 80.79 points, which is 76.54 points or 318.9 dots at 300
    // per inch, rounded to 319. The paperinf width of 318 is smaller and so becomes the print
    // width below.
    EXPECT_EQ(params_.customMedia.nPrintWidthDots, 319);
    // A custom label is fed as continuous tape cut to the page length.
    EXPECT_EQ(params_.nWidth, 318);
    EXPECT_EQ(params_.nPrintWidth, 318);
    EXPECT_EQ(params_.nTapeLength, 283);
    EXPECT_EQ(params_.nPrintLength, 283);
}

// A page length with the number of blocks it needs and the lines in the last of them, which lies
// between 1 and 512.
struct BlockCase {
    int length;
    int blockCount;
    int lastBlockLines;
};

TEST_F(JobSettings, SplitsThePageIntoBlocksOf512Lines)
{
    // 1800 lines are three full blocks and 264 more. An exact multiple such as 1024 ends in a full
    // block of 512, not an empty one. 65535 is 127 * 512 + 511, and rounding it up by adding 511
    // in 16 bits would wrap to 510 and give no blocks at all.
    const BlockCase cases[] = {
        {1800, 4, 264}, {1024, 2, 512}, {512, 1, 512}, {513, 2, 1}, {1, 1, 1}, {65535, 128, 511},
    };
    for (const auto& c : cases) {
        Medium("102X1", "102mm", 1164, c.length);
        ASSERT_EQ(Build(), 0) << messages_;
        EXPECT_EQ(params_.nLength, c.length);
        EXPECT_EQ(params_.nBlockCount, c.blockCount) << "length " << c.length;
        EXPECT_EQ(params_.nLastBlockLines, c.lastBlockLines) << "length " << c.length;
    }
}

struct TapeCase {
    int feedMm;
    int length;
    int feedDots;
    int tapeLength;
    int printLength;
};

TEST_F(JobSettings, ClampsFeedAndTapeLengthOnContinuousTape)
{
    // Feed is converted at 300 dots per inch and held within 35 to 1500: 10 mm is 118.1 dots,
    // giving 118. Tape length is held within 141 to 35433. The print length shares the upper limit
    // but is not raised, so a 100-line page prints 100 lines on 141 dots of tape. Taken as signed,
    // 40000 would be negative and end up at 141.
    const TapeCase cases[] = {
        {3, 1800, 35, 1800, 1800},        // trunc(35.93 + 0.5)
        {1, 1800, 35, 1800, 1800},        // 12 dots, raised to 35
        {200, 1800, 1500, 1800, 1800},    // 2362 dots, lowered to 1500
        {10, 1800, 118, 1800, 1800},
        {-5, 1800, 35, 1800, 1800},
        {0, 100, 35, 141, 100},           // short page: the tape is at least 141 dots
        {0, 140, 35, 141, 140},
        {0, 141, 35, 141, 141},
        {0, 40000, 35, 35433, 35433},     // 16-bit unsigned comparison
    };
    for (const auto& c : cases) {
        Item(kParamFeed).nValue = static_cast<int16_t>(c.feedMm);
        Medium("102X1", "102mm", 1164, c.length);
        ASSERT_EQ(Build(), 0) << messages_;
        EXPECT_EQ(params_.nFeedDots, c.feedDots) << "feed " << c.feedMm;
        EXPECT_EQ(params_.nTapeLength, c.tapeLength) << "length " << c.length;
        EXPECT_EQ(params_.nPrintLength, c.printLength) << "length " << c.length;
    }
}

TEST_F(JobSettings, LabelsNeitherFeedNorTrimAndPrintWithinTheLabel)
{
    Item(kParamFeed).nValue = 50;
    Select(kParamTrimtape, "ON");
    Medium("102x152", "102mm x 152mm", 1200, 1800);
    ASSERT_EQ(Build(), 0) << messages_;
    EXPECT_EQ(params_.nTapeLength, 0);
    EXPECT_EQ(params_.nFeedDots, 0);
    EXPECT_EQ(params_.nTrimTape, 0);
    // The print area is the smaller of page and label: 1200 against 1164 dots across, 1800 against
    // 1728 lines down.
    EXPECT_EQ(params_.nPrintWidth, 1164);    // the label's printable width
    EXPECT_EQ(params_.nPrintLength, 1728);   // the label's printable length
    // The line stride stays at the page width of 1200, because the page data still holds the
    // pixels that are not printed; using 1164 would slant the image.
    EXPECT_EQ(params_.nLineBytes, 1200);

    // The same setting on tape trims.
    Medium("102X1", "102mm", 1164, 1800);
    ASSERT_EQ(Build(), 0) << messages_;
    EXPECT_EQ(params_.nTrimTape, 1);
}

struct ToneCase {
    int brightness;
    int contrast;
    int expectedBrightness;
    int expectedContrast;
};

TEST_F(JobSettings, NegatesBrightnessAndClampsBothToneSettings)
{
    // Brightness changes sign and contrast does not: 20 becomes -20, and -80 becomes 80, then 50.
    // The tone tables need the turned sign, since for them a negative brightness lightens. Both
    // results stay within -50 to 50.
    const ToneCase cases[] = {
        {20, 70, -20, 50},
        {-80, -70, 50, -50},
        {80, 10, -50, 10},
        {50, -50, -50, -50},
        {-50, 50, 50, 50},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Item(kParamBrightness).nValue = static_cast<int16_t>(c.brightness);
        Item(kParamContrast).nValue = static_cast<int16_t>(c.contrast);
        Medium("102X1", "102mm", 1164, 1800);
        ASSERT_EQ(Build(), 0) << messages_;
        EXPECT_EQ(params_.nBrightness, c.expectedBrightness) << "brightness " << c.brightness;
        EXPECT_EQ(params_.nContrast, c.expectedContrast) << "contrast " << c.contrast;
    }
}

TEST_F(JobSettings, MapsHalftoneToThePrinterModes)
{
    struct Case {
        const char* keyword;   // nullptr: nothing selected
        int mode;
    };
    // With nothing selected the mode is 3, the same as for ERROR.
    const Case cases[] = {{"DITHER", 2}, {"BINARY", 4}, {"ERROR", 3}, {nullptr, 3}};
    for (const auto& c : cases) {
        if (c.keyword != nullptr)
            Select(kParamHalftone, c.keyword);
        else
            Item(kParamHalftone).nSelect = -1;
        Medium("102X1", "102mm", 1164, 1800);
        ASSERT_EQ(Build(), 0) << messages_;
        EXPECT_EQ(params_.nHalftone, c.mode) << (c.keyword ? c.keyword : "(none)");
    }
}

TEST_F(JobSettings, TakesTheSwitchesFromTheirOwnItems)
{
    // Each switch ON alone, so that a mixed-up item shows.
    struct Case {
        int index;
        // A pointer to member ties an item to the field it must set, so one loop can check all the
        // pairs.
        int16_t PrintJobParams::*field;
    };
    const Case cases[] = {
        {kParamCutAtEnd, &PrintJobParams::nCutAtEnd}, {kParamTrimtape, &PrintJobParams::nTrimTape},
        {kParamCompress, &PrintJobParams::nCompress}, {kParamVladst, &PrintJobParams::nVladst},
        {kParamMirror, &PrintJobParams::nMirror},     {kParamRotate, &PrintJobParams::nRotate},
        {kParamPeeler, &PrintJobParams::nPeeler},
    };
    for (const auto& on : cases) {
        // A fresh record switches off the item turned on in the round before, which would
        // otherwise show up as a second 1.
        settings_ = RcInfo{};
        Select(on.index, "ON");
        Medium("102X1", "102mm", 1164, 1800);
        ASSERT_EQ(Build(), 0) << messages_;
        // All seven fields are read for the one item that is on, so a switch stored in a
        // neighbour's field fails twice: a 0 where 1 is due and a 1 where 0 is due.
        for (const auto& c : cases)
            EXPECT_EQ(params_.*(c.field), c.index == on.index ? 1 : 0) << "item " << on.index << " on, item " << c.index;
    }
    settings_ = RcInfo{};
    Select(kParamQuality, "QUALITY");
    Item(kParamCutLabel).nValue = 300;
    Medium("102X1", "102mm", 1164, 1800);
    ASSERT_EQ(Build(), 0) << messages_;
    EXPECT_EQ(params_.nQuality, 1);
    // The low 8 bits are kept: 300 - 256 = 44.
    EXPECT_EQ(params_.nCutLabel, 300 & 0xFF);
    EXPECT_EQ(params_.nReserved, 1);
    EXPECT_EQ(params_.nOrientation, 1);
}

TEST_F(JobSettings, AMediaFailureStopsBeforeTheJobParameters)
{
    Select(kParamMediaSize, "102x152");
    PaperInf("");
    EXPECT_EQ(Build(), 7);
    // These two fields are 1 after a successful build, so 0 shows that BuildJobParams returned
    // before the job parameters. The model name is already there, as it is filled in before the
    // media search.
    EXPECT_EQ(params_.nReserved, 0);
    EXPECT_EQ(params_.nOrientation, 0);
    EXPECT_STREQ(params_.szModelName, "qm1");
}

TEST_F(JobSettings, TakesCopiesAndCollateEvenWhenTheRcFileFails)
{
    struct Case {
        const char* name;
        const char* rc;   // nullptr: no file
        int result;
        int copies;
        int collate;
    };
    // Reading stops with 5 at the second section line, but what stood before it is kept. A missing
    // file leaves one copy, uncollated. The count is a signed 16-bit value, so -3 must not arrive
    // as 65533.
    const Case cases[] = {
        {"missing rc file", nullptr, 1, 1, 0},
        {"second section line", "[qm1]\nCopies=4\nCollate=ON\n[qm2]\n", 5, 4, 1},
        {"negative copies are sign-extended", "[qm1]\nCopies=-3\n[qm2]\n", 5, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rc = root_ / "vdqm1rc";
        std::remove(rc.c_str());
        if (c.rc != nullptr)
            WriteFile(rc, c.rc);
        args_.pszRcPath = rc.c_str();
        // No case expects 99, so a value left unwritten after a failure would show.
        args_.nCopies = 99;
        args_.nCollate = 99;
        CaptureStderr();
        EXPECT_EQ(LoadJobSettings(params_, args_), c.result);
        // The text itself is not checked, but the capture has to be ended before the next round
        // can start another.
        GetCapturedStderr();
        EXPECT_EQ(args_.nCopies, c.copies);
        EXPECT_EQ(args_.nCollate, c.collate);
    }
}

TEST_F(JobSettings, LoadsTheRcFileAndTheModelsPaperInformation)
{
    const std::string rc = root_ / "vdqm1rc";
    // The section name becomes the model name: qm7 replaces the qm1 used elsewhere. The paper
    // information is still read from the path in args_, whatever model the section names.
    WriteFile(rc, "[qm7]\nCopies=2\nMediaSize=102X1\nFeed=3\nBrightness=20\n");
    PaperInf("102X1/102mm:\t1164\t600\n");
    args_.pszRcPath = rc.c_str();
    ASSERT_EQ(LoadJobSettings(params_, args_), 0);
    EXPECT_EQ(args_.nCopies, 2);
    EXPECT_STREQ(params_.szModelName, "qm7");
    EXPECT_STREQ(params_.pMedia->szMediaName, "102X1");
    EXPECT_EQ(params_.nLength, 600);
    // The values have gone through BuildJobParams: 3 mm of feed is 35.4 dots, giving 35, and
    // brightness 20 is negated.
    EXPECT_EQ(params_.nFeedDots, 35);
    EXPECT_EQ(params_.nBrightness, -20);
}

}  // namespace
