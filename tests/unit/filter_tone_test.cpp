// Tests of tone adjustment: the brightness and contrast tables and their
// application to ink values, where no ink and full ink keep their brightness.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "printlang/tone.h"

namespace {

// One table entry to check. value is the brightness or the contrast, depending on the test, and
// index is the ink value that is looked up.
struct TableCase {
    int16_t value;
    int index;
    int expected;
};

// The shift is value * 255 / 128, truncated toward zero. For -20 that is -5100 / 128 = -39, so
// entry 100 becomes 61, and entry 30 would fall below zero and is held at 0.
TEST(BuildToneTables, BrightnessShiftsEveryEntryAndClamps)
{
    const TableCase cases[] = {
        {-20, 100, 61},  // Brightness 20 fades light inks toward white
        {-20, 0, 0},     {-20, 30, 0},   {-20, 255, 216},
        {-50, 100, 1},   {-50, 98, 0},   // Brightness 50: 99 less ink
        {50, 100, 199},  {50, 0, 99},    {50, 157, 255}, {50, 255, 255},
        {0, 77, 77},     {1, 77, 78},    // (1 * 255) / 128 is 1
        {-1, 77, 76},    // the quotient truncates toward zero
    };
    for (const auto& c : cases) {
        ToneTables tables;
        BuildToneTables(tables, c.value, 0);
        EXPECT_EQ(tables.brightness[c.index], c.expected) << "brightness " << c.value << " entry " << c.index;
    }
}

// Each entry moves by value * (entry - 128) / 100. For 50, entry 200 gains 36 and becomes 236,
// while entry 255 would reach 318 and is held at 255.
TEST(BuildToneTables, ContrastStretchesAboutTheMiddleAndClamps)
{
    const TableCase cases[] = {
        {50, 0, 0},     {50, 64, 32},   {50, 128, 128}, {50, 200, 236}, {50, 255, 255},
        {50, 127, 127},  // 50 * -1 / 100 truncates to 0
        {-50, 0, 64},   {-50, 255, 192}, {-50, 128, 128},
        {0, 10, 10},
    };
    for (const auto& c : cases) {
        ToneTables tables;
        BuildToneTables(tables, 0, c.value);
        EXPECT_EQ(tables.contrast[c.index], c.expected) << "contrast " << c.value << " entry " << c.index;
    }
}

struct ApplyCase {
    const char* what;
    int16_t brightness;
    int16_t contrast;
    std::vector<uint8_t> values;
    std::vector<uint8_t> expected;
};

// In the last case 100 first becomes 61 by brightness, then 61 + 50 * -67 / 100 = 28 by contrast.
// Brightness turns 254 into 215 yet leaves 255 alone.
TEST(ApplyTone, BrightnessSparesNoAndFullInkThenContrastAppliesToAll)
{
    const ApplyCase cases[] = {
        {"neither setting changes nothing", 0, 0, {0, 1, 100, 128, 254, 255}, {0, 1, 100, 128, 254, 255}},
        {"brightness keeps 0 and 255", -20, 0, {0, 100, 255, 254}, {0, 61, 255, 215}},
        {"brightness toward black keeps 0 white", 50, 0, {0, 1, 255}, {0, 100, 255}},
        {"contrast reaches 0 and 255 too", 0, -50, {0, 255, 128}, {64, 192, 128}},
        {"brightness first, then contrast", -20, 50, {100, 0, 255}, {28, 0, 255}},
    };
    for (const auto& c : cases) {
        ToneTables tables;
        BuildToneTables(tables, c.brightness, c.contrast);
        // ApplyTone changes the values in place, so it works on a copy of the case's input.
        std::vector<uint8_t> values = c.values;
        ApplyTone(tables, values.data(), static_cast<int>(values.size()), c.brightness, c.contrast);
        EXPECT_EQ(values, c.expected) << c.what;
    }
}

TEST(ApplyTone, ASettingOfZeroSkipsItsTableWhateverTheTableHolds)
{
    ToneTables tables;
    BuildToneTables(tables, 50, 50);
    std::vector<uint8_t> values = {10, 64, 200};
    ApplyTone(tables, values.data(), 3, 0, 0);
    EXPECT_EQ(values, (std::vector<uint8_t>{10, 64, 200}));
    // Contrast 50 takes 10 to 0 and 64 to 32. The third value would become 236, but the count of 2
    // excludes it.
    ApplyTone(tables, values.data(), 2, 0, 50);
    EXPECT_EQ(values, (std::vector<uint8_t>{0, 32, 200})) << "only count values change";
}

}  // namespace
