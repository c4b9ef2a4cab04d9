// Tests of the settings record: item types, reading current settings by id,
// setting items with and without validation, look-ups and list membership.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/params.h"

namespace {

// gtest builds a new fixture for each test, so settings_ starts from the defaults of RcInfo. Tests
// that walk a table within one fixture have to reset it themselves.
class Params : public testing::Test {
protected:
    RcInfo settings_;
    ParamItem& Item(int index) { return settings_.items[index]; }
};

// With no flags set and a range of 0 to 0, checked setters refuse nearly everything until the
// allowed values are filled in. Copies differs from the rest: its value starts at 1 and its
// selection at -1.
TEST_F(Params, InitialStateDefaultsToTheFirstValueWithNothingAllowedButLanguage)
{
    for (int index = 0; index < kParamCount; ++index) {
        const ParamItem& item = Item(index);
        // Language has its first three flags set; its other flags, and those of the other items,
        // are 0.
        for (int i = 0; i < kMaxItemValues; ++i)
            EXPECT_EQ(item.nEnable[i], index == kParamLanguage && i < 3 ? 1 : 0) << item.pszRcKey << " flag " << i;
        EXPECT_EQ(item.nMin, 0) << item.pszRcKey;
        EXPECT_EQ(item.nMax, 0) << item.pszRcKey;
        EXPECT_EQ(item.nValue, index == kParamCopies ? 1 : 0) << item.pszRcKey;
        EXPECT_EQ(item.nSelect, index == kParamCopies ? -1 : 0) << item.pszRcKey;
    }
    EXPECT_STREQ(settings_.szPrinterName, "");
    EXPECT_STREQ(settings_.szCustomMedia, "");
    EXPECT_EQ(settings_.nParamCount, 18);
}

// Type 0 is chosen by keyword, 1 is a number, 2 is the language at position 1. Type 3 stands both
// for the fixed item at position 14 and for positions outside 0 to 17, so it does not prove that
// an item exists.
TEST_F(Params, GetParamTypeAnswersByTablePositionAndThreeOutsideTheTable)
{
    const struct {
        int index;
        int type;
    } cases[] = {
        {-1, 3}, {18, 3}, {100, 3}, {14, 3}, {1, 2}, {0, 1}, {2, 1}, {7, 1}, {8, 1},
        {15, 1}, {3, 0}, {5, 0}, {6, 0}, {13, 0}, {16, 0}, {17, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParamType(c.index, &settings_), c.type) << "index " << c.index;
}

// Each row sets one item from its rc text (no validation) and reads an id.
struct ValueCase {
    const char* what;
    int index;
    const char* setting;  // nullptr: item left at its initial setting
    int id;
    int expected;
};

// Ids and table positions are not the same thing: Vladst is at position 6 with id 5, Compress at
// position 5 with id 6. A lookup by position would swap the two.
TEST_F(Params, GetParamValueGivesTheNumericMeaningOfTheItemWithThatId)
{
    // A stored -2 is read as 65536 - 2 = 65534. Negative settings thus stay apart from -1, which
    // is the answer for an item without a value.
    const ValueCase cases[] = {
        {"id 5 is Vladst, not the fifth item", kParamVladst, "ON", 5, 1},
        {"id 6 is Compress, not the sixth item", kParamVladst, "ON", 6, 0},
        {"Compress by its id", kParamCompress, "ON", 6, 1},
        {"halftone meaning", kParamHalftone, "DITHER", 9, 2},
        {"quality meaning", kParamQuality, "QUALITY", 13, 1},
        {"media meaning is its position", kParamMediaSize, "58X1", 16, 20},
        {"media with a small x", kParamMediaSize, "50x35ALC", 16, 10},
        {"negative number read as unsigned 16 bits", kParamFeed, "-2", 15, 65534},
        {"copies initial value", kParamCopies, nullptr, 0, 1},
        {"cut label number", kParamCutLabel, "3", 2, 3},
        {"language has no value by id", kParamLanguage, nullptr, 1, -1},
        {"resolution has no value by id", kParamResolution, nullptr, 14, -1},
        {"unknown id", kParamCopies, nullptr, 18, -1},
        {"negative id", kParamCopies, nullptr, -1, -1},
    };
    for (const auto& c : cases) {
        // Without the reset, a setting made by one row would still be there when the next row
        // reads its id.
        settings_ = RcInfo{};
        if (c.setting != nullptr) {
            // The item's type picks the setter, as each setter handles one kind of item. The last
            // argument 0 turns validation off, which is needed because the initial ranges and
            // flags would refuse these settings.
            int result = GetParamType(c.index, &settings_) == kTypeNumerical
                             ? SetNumericalParam(c.index, c.setting, &settings_, 0)
                             : SetSelectionParam(c.index, c.setting, &settings_, 0);
            ASSERT_EQ(result, 0) << c.what;
        }
        EXPECT_EQ(GetParamValue(c.id, &settings_), c.expected) << c.what;
    }
}

TEST_F(Params, GetParamValueOfMediaSizeWhileACustomLabelIsSelectedIsMinusOne)
{
    // A selection of -1 marks a custom label and is no position in the media table, so it must not
    // be used as an index.
    Item(kParamMediaSize).nSelect = -1;
    EXPECT_EQ(GetParamValue(16, &settings_), -1);
}

struct NumericalCase {
    const char* text;
    int check;
    int result;
    int16_t value;  // Brightness afterwards; it holds 5 before each row
};

// Text is read as strtol would: leading blanks and a sign are taken, reading stops at the first
// other character, and "abc" is 0. Without the check the number is cut to 16 bits, so 70000
// becomes 70000 - 65536 = 4464. A refused number returns -3 and leaves the old value.
TEST_F(Params, SetNumericalParamChecksTheRangeOnlyWhenAsked)
{
    const NumericalCase cases[] = {
        {"10", 1, 0, 10},
        {"-10", 1, 0, -10},
        {"11", 1, -3, 5},
        {"-11", 1, -3, 5},
        {"abc", 1, 0, 0},
        {" +7x", 1, 0, 7},
        {"99999999999", 1, -3, 5},
        {"70000", 1, -3, 5},
        {"70000", 0, 0, 4464},
        {"-70000", 0, 0, -4464},
        {"99", 0, 0, 99},
    };
    for (const auto& c : cases) {
        Item(kParamBrightness).nMin = -10;
        Item(kParamBrightness).nMax = 10;
        // No accepted row yields 5, so finding 5 afterwards means that nothing was stored.
        Item(kParamBrightness).nValue = 5;
        EXPECT_EQ(SetNumericalParam(kParamBrightness, c.text, &settings_, c.check), c.result)
            << c.text << " check " << c.check;
        EXPECT_EQ(Item(kParamBrightness).nValue, c.value) << c.text << " check " << c.check;
    }
}

// The initial range runs from 0 to 0, so it is a real range with one member and not a sign for "no
// limit".
TEST_F(Params, SetNumericalParamWithoutARangeAcceptsOnlyZero)
{
    EXPECT_EQ(SetNumericalParam(kParamContrast, "1", &settings_, 1), -3);
    EXPECT_EQ(SetNumericalParam(kParamContrast, "0", &settings_, 1), 0);
}

// select is the position expected in nSelect after the call, where -1 means that nothing is
// selected.
struct SelectionCase {
    const char* what;
    int index;
    const char* text;
    int check;
    int result;
    int16_t select;
};

// The two refusals leave different states. An unknown keyword returns -1 and keeps the selection;
// a known but disallowed one returns -2 and sets the selection to -1. A caller that goes on after
// -2 therefore no longer has the earlier choice.
TEST_F(Params, SetSelectionParamMatchesKeywordsExactlyAndHonoursTheAllowedFlags)
{
    // Only OFF of CutAtEnd and 102x152 of MediaSize are allowed.
    const SelectionCase cases[] = {
        {"small letters are no keyword", kParamCutAtEnd, "on", 1, -1, 1},
        {"trailing carriage return", kParamCutAtEnd, "OFF\r", 0, -1, 1},
        {"disallowed value is refused and deselects", kParamCutAtEnd, "ON", 1, -2, -1},
        {"allowed value", kParamCutAtEnd, "OFF", 1, 0, 0},
        {"without check the flags do not matter", kParamCutAtEnd, "ON", 0, 0, 1},
        {"capital X media keyword", kParamMediaSize, "102X1", 0, 0, 16},
        {"media keyword case matters", kParamMediaSize, "102x1", 0, -1, 1},
        {"allowed media", kParamMediaSize, "102x152", 1, 0, 0},
        {"fixed resolution is never allowed", kParamResolution, "300", 1, -2, -1},
        {"numerical item has no keywords", kParamCopies, "1", 0, -1, -1},
    };
    for (const auto& c : cases) {
        settings_ = RcInfo{};
        // These flags have to be set after the reset, which clears them. Position 0 is OFF for
        // CutAtEnd and 102x152 for MediaSize.
        Item(kParamCutAtEnd).nEnable[0] = 1;
        Item(kParamMediaSize).nEnable[0] = 1;
        // Starting from 1 keeps an untouched selection apart from the 0 and -1 that a call may
        // store. Copies stays at its initial -1.
        if (c.index != kParamCopies)
            Item(c.index).nSelect = 1;
        EXPECT_EQ(SetSelectionParam(c.index, c.text, &settings_, c.check), c.result) << c.what;
        EXPECT_EQ(Item(c.index).nSelect, c.select) << c.what;
    }
}

// The hyphen and the case are part of the match. Position 1, the language, has no switch, so
// "-language" gives -1 just like an unknown option.
TEST_F(Params, FindParamByOptionFindsTheSwitchExactly)
{
    const struct {
        const char* option;
        int index;
    } cases[] = {
        {"-copy", 0},     {"-cutlabel", 2}, {"-cutend", 3}, {"-trimtape", 4}, {"-compress", 5}, {"-vladst", 6},
        {"-brit", 7},     {"-cont", 8},     {"-half", 9},   {"-mirro", 10},   {"-rotate", 11},  {"-peeler", 12},
        {"-quality", 13}, {"-reso", 14},    {"-feed", 15},  {"-media", 16},   {"-collate", 17}, {"-Media", -1},
        {"Language", -1}, {"-language", -1}, {"", -1},      {"-rcfile", -1},  {"media", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindParamByOption(c.option), c.index) << c.option;
}

// -1 means an unknown key, yet the value is still copied out; -2 means a line without an equals
// sign, and then the buffer is not written. Later equals signs belong to the value, so
// "MediaSize=a=b" gives "a=b".
TEST_F(Params, ParseParamLineSplitsAtTheFirstEqualsSign)
{
    const struct {
        const char* line;
        int index;
        const char* value;  // nullptr: buffer untouched
    } cases[] = {
        {"Copies=3", 0, "3"},
        {"Collate=ON", 17, "ON"},
        {"MediaSize=a=b", 16, "a=b"},
        {"NoSuchKey=abc", -1, "abc"},
        {"copies=3", -1, "3"},
        {"=x", -1, "x"},
        {"Copies=", 0, ""},
        {"Copies", -2, nullptr},
    };
    for (const auto& c : cases) {
        char value[kParamValueSize];
        // The marker text tells a buffer that was left alone from one that was given an empty
        // value.
        std::strcpy(value, "untouched");
        EXPECT_EQ(ParseParamLine(c.line, value), c.index) << c.line;
        EXPECT_STREQ(value, c.value != nullptr ? c.value : "untouched") << c.line;
    }
}

TEST_F(Params, ParseParamLineCutsAValueThatDoesNotFitTheBuffer)
{
    const std::string line = "MediaSize=" + std::string(3000, 'v');
    // The 8 extra bytes are a guard behind the size the function may use. Filled with # below,
    // they show a write past the end without leaving the array.
    char value[kParamValueSize + 8];
    std::memset(value, '#', sizeof value);
    EXPECT_EQ(ParseParamLine(line.c_str(), value), 16);
    // One byte of the buffer goes to the terminator, so one character less than its size remains
    // of the value.
    EXPECT_EQ(std::strlen(value), static_cast<size_t>(kParamValueSize - 1));
    EXPECT_EQ(value[kParamValueSize], '#') << "written beyond the value buffer";
}

struct ItemValueCase {
    const char* what;
    int index;
    int size;
    int result;
    const char* text;  // expected buffer content when result is 0
};

// "Error Diffusion" has 15 characters. With its terminator it would fit 16 bytes, but the function
// asks for one more, so 17 is the smallest size that works. Numbers are given only inside their
// range: Copies at 1 fails against 0 to 0, and a range of 5 to 1 holds nothing.
TEST_F(Params, GetParamItemValueGivesCaptionsAndNumbersThatFit)
{
    const ItemValueCase cases[] = {
        {"halftone caption fits with a spare byte", kParamHalftone, 17, 0, "Error Diffusion"},
        {"halftone caption needs two bytes beyond its text", kParamHalftone, 16, -1, nullptr},
        {"language caption", kParamLanguage, 32, 0, "LANG_USA"},
        {"media caption", kParamMediaSize, 32, 0, "102mm x 152mm"},
        {"number inside its range", kParamBrightness, 8, 0, "-7"},
        {"number outside its range", kParamContrast, 8, -1, nullptr},
        {"copies 1 outside the empty range", kParamCopies, 8, -1, nullptr},
        {"inverted range", kParamFeed, 8, -1, nullptr},
        {"fixed item", kParamResolution, 32, -1, nullptr},
        {"index outside the table", 18, 32, -1, nullptr},
    };
    for (const auto& c : cases) {
        settings_ = RcInfo{};
        Item(kParamBrightness).nMin = -10;
        Item(kParamBrightness).nMax = 10;
        Item(kParamBrightness).nValue = -7;
        Item(kParamContrast).nValue = 3;
        Item(kParamFeed).nMin = 5;
        Item(kParamFeed).nMax = 1;
        Item(kParamFeed).nValue = 3;
        // Larger than the sizes passed in the table, so the limit under test is the size argument
        // and not the array.
        char buffer[64];
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(GetParamItemValue(c.index, &settings_, buffer, c.size), c.result) << c.what;
        // A failed call must leave the buffer as it was, so callers can keep a default text in it.
        EXPECT_STREQ(buffer, c.result == 0 ? c.text : "untouched") << c.what;
    }
}

TEST_F(Params, GetParamItemValueOfACustomMediaSelectionFails)
{
    Item(kParamMediaSize).nSelect = -1;
    char buffer[32];
    EXPECT_EQ(GetParamItemValue(kParamMediaSize, &settings_, buffer, sizeof buffer), -1);
}

// EXPECT_DEATH runs its statement in a child process and matches the pattern against what that
// prints to stderr, so the test itself goes on after each stop.
TEST(ParamsDeathTest, ProgrammingErrorsStopWithTheParameterAndFunctionNamed)
{
    RcInfo settings;
    char buffer[16];
    EXPECT_DEATH(GetParamType(0, nullptr), "GetParamType.*pRcInfo");
    // The message names GetParamType, not GetParamValue: the null pointer is caught there.
    EXPECT_DEATH(GetParamValue(0, nullptr), "GetParamType.*pRcInfo");
    EXPECT_DEATH(GetParamItemValue(0, nullptr, buffer, 16), "GetParamItemValue.*pRcInfo");
    EXPECT_DEATH(GetParamItemValue(0, &settings, nullptr, 16), "GetParamItemValue.*pszBuf");
    // A size of 0 stops the program, while a size that is merely too small returns -1.
    EXPECT_DEATH(GetParamItemValue(0, &settings, buffer, 0), "GetParamItemValue.*nSize");
    EXPECT_DEATH(SetNumericalParam(0, "1", nullptr, 0), "SetNumericalParam.*pRcInfo");
    // The same index 18 only gives -1 from GetParamItemValue, but here it stops the program.
    EXPECT_DEATH(SetSelectionParam(18, "ON", &settings, 0), "SetSelectionParam.*index");
}

// type uses the numbers that GetParamType returns; value and list may be null, which counts as not
// found.
struct ListCase {
    int type;
    const char* value;
    const char* list;
    int expected;
};

// The list ends at its closing brace, and both braces must be there in the right order. Keywords
// match whole, so "O" is not found in "OFF,ON". Number ranges may be written from either end, and
// "{3~}" matches 3 alone.
TEST(IsValueInList, FindsKeywordsAndNumbersInABracedList)
{
    // Numbers are compared in 16 bits, so 65541 - 65536 = 5 is found in "{5}". An empty list does
    // not count as 0, and type 3 matches nothing.
    const ListCase cases[] = {
        {0, "ON", "{OFF,ON}", 1},
        {0, "O", "{OFF,ON}", 0},
        {0, "OFF", "{OFF,ON}", 1},
        {0, "ONE", "{OFF,ON}", 0},
        {2, "us", "{us,canada}", 1},
        {0, "ON", "{OFF},ON", 0},
        {0, "ON", "{OFF,ON", 0},
        {0, "ON", "OFF,ON}", 0},
        {0, "ON", "}{OFF,ON}", 0},
        {0, nullptr, "{ON}", 0},
        {0, "ON", nullptr, 0},
        {1, "5", "{9~1}", 1},
        {1, "1", "{9~1}", 1},
        {1, "9", "{1~9}", 1},
        {1, "10", "{9~1}", 0},
        {1, "-3", "{-5~-1}", 1},
        {1, "3", "{3~}", 1},
        {1, "4", "{3~}", 0},
        {1, "7", "{1,4,7}", 1},
        {1, "5", "{1,4,7}", 0},
        {1, "65541", "{5}", 1},
        {1, "0", "{}", 0},
        {3, "300", "{300}", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValueInList(c.type, c.value, c.list), c.expected)
            << "type " << c.type << " value " << (c.value ? c.value : "(none)") << " list "
            << (c.list ? c.list : "(none)");
    }
}

}  // namespace
