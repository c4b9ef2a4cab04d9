// Tests of halftoning: placement of pixels on the head line, the binary
// threshold, the ordered dither on long tapes, and error diffusion with its
// rows carried from line to line and cleared for each sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "printlang/halftone.h"

namespace {

using HeadLine = std::array<uint8_t, 160>;

// The diffusion rows of the job these tests halftone for, carried from call
// to call as a job carries them from line to line.
DiffusionState& State()
{
    static const std::unique_ptr<DiffusionState> state = std::make_unique<DiffusionState>();
    return *state;
}

bool DotSet(const HeadLine& line, int dot)
{
    return (line[dot / 8] & (0x80 >> (dot % 8))) != 0;
}

std::vector<int> SetDots(const HeadLine& line)
{
    std::vector<int> dots;
    for (int d = 0; d < 1280; ++d) {
        if (DotSet(line, d))
            dots.push_back(d);
    }
    return dots;
}

HeadLine Halftone(const std::vector<uint8_t>& values, int32_t lineNumber, uint16_t rightOffset, int16_t method)
{
    HeadLine line{};
    HalftoneLine(State(), values.data(), line.data(), lineNumber, rightOffset, static_cast<uint16_t>(values.size()), method);
    return line;
}

struct PlacementCase {
    const char* what;
    uint16_t rightOffset;
    uint16_t width;
    int pixel;
    int byte;        // -1: the pixel sets nothing
    uint8_t mask;
};

TEST(HalftoneLine, PlacesPixelZeroOnTheHighestDotOfThePrintableArea)
{
    const PlacementCase cases[] = {
        {"102 mm tape, first pixel", 58, 1164, 0, 152, 0x04},   // dot 1221
        {"102 mm tape, last pixel", 58, 1164, 1163, 7, 0x20},   // dot 58
        {"full head, first pixel", 0, 1280, 0, 159, 0x01},
        {"full head, last pixel", 0, 1280, 1279, 0, 0x80},
        {"area past the head's end: off the head", 200, 1164, 83, -1, 0},
        {"area past the head's end: last dot", 200, 1164, 84, 159, 0x01},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> values(c.width, 0);
        values[c.pixel] = 255;
        const HeadLine line = Halftone(values, 0, c.rightOffset, kHalftoneBinary);
        HeadLine expected{};
        if (c.byte >= 0)
            expected[c.byte] = c.mask;
        EXPECT_EQ(line, expected) << c.what;
    }
}

TEST(HalftoneLine, AFullWidthLineFillsEveryDotAndWiderLinesStayOnTheHead)
{
    const HeadLine full = Halftone(std::vector<uint8_t>(1280, 255), 0, 0, kHalftoneBinary);
    EXPECT_EQ(SetDots(full).size(), 1280u);
    for (int16_t method : {kHalftoneBinary, kHalftoneDither, kHalftoneErrorDiffusion}) {
        // Not produced by any medium; must neither overrun nor misplace.
        const HeadLine wide = Halftone(std::vector<uint8_t>(1400, 255), 3, 0, method);
        EXPECT_FALSE(DotSet(wide, 0)) << "pixel 1399 would lie at dot 0 but is past the head's 1280th pixel";
        EXPECT_TRUE(DotSet(wide, 1279)) << "pixel 120";
        EXPECT_TRUE(DotSet(wide, 120)) << "pixel 1279";
    }
}

struct ThresholdCase {
    const char* what;
    int16_t method;
    int32_t lineNumber;
    int pixel;
    uint8_t value;
    bool dot;
};

TEST(HalftoneLine, BinaryAndDitherThresholds)
{
    const ThresholdCase cases[] = {
        {"binary below", kHalftoneBinary, 0, 0, 127, false},
        {"binary at", kHalftoneBinary, 7, 3, 128, true},
        {"dither row 1 column 2 below", kHalftoneDither, 5, 6, 167, false},
        {"dither row 1 column 2 at", kHalftoneDither, 5, 6, 168, true},
        {"dither row 0 column 0", kHalftoneDither, 0, 4, 8, true},
        {"dither row 0 column 3 below", kHalftoneDither, 0, 3, 231, false},
        {"dither row 2 column 1 below", kHalftoneDither, 2, 1, 247, false},
        {"dither row 3 column 3 at", kHalftoneDither, 3, 7, 88, true},
        // Lines beyond 32767 on long continuous tape keep their true row.
        {"dither line 32769 is row 1 below", kHalftoneDither, 32769, 6, 167, false},
        {"dither line 32769 is row 1 at", kHalftoneDither, 32769, 6, 168, true},
        {"dither line 35432 is row 0", kHalftoneDither, 35432, 2, 135, false},
        {"dither line 35431 is row 3", kHalftoneDither, 35431, 2, 120, true},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> values(16, 0);
        values[c.pixel] = c.value;
        const HeadLine line = Halftone(values, c.lineNumber, 0, c.method);
        EXPECT_EQ(DotSet(line, 15 - c.pixel), c.dot) << c.what;
        EXPECT_EQ(SetDots(line).size(), c.dot ? 1u : 0u) << c.what;
    }
}

std::vector<int> PixelsWithDots(const HeadLine& line, int width)
{
    std::vector<int> pixels;
    for (int i = 0; i < width; ++i) {
        if (DotSet(line, width - 1 - i))
            pixels.push_back(i);
    }
    return pixels;
}

TEST(HalftoneLine, ErrorDiffusionOnTheFirstLineOfASheet)
{
    const HeadLine mid = Halftone(std::vector<uint8_t>(8, 128), 0, 0, kHalftoneErrorDiffusion);
    EXPECT_EQ(PixelsWithDots(mid, 8), (std::vector<int>{1, 3, 5, 7}));
    const HeadLine light = Halftone(std::vector<uint8_t>(1164, 64), 0, 58, kHalftoneErrorDiffusion);
    EXPECT_TRUE(SetDots(light).empty()) << "a 64 field prints nothing on its first line";
    const HeadLine full = Halftone(std::vector<uint8_t>(8, 255), 0, 0, kHalftoneErrorDiffusion);
    EXPECT_EQ(PixelsWithDots(full, 8).size(), 8u);
}

struct DiffusionCase {
    const char* what;
    std::vector<std::vector<uint8_t>> lines;  // from line 0 of a sheet
    std::vector<std::vector<int>> dots;       // pixels with a dot, per line
};

TEST(HalftoneLine, ErrorDiffusionSequencesWorkedByHand)
{
    const DiffusionCase cases[] = {
        // Line 0 leaves 427 and -227 (sixteenths) below; 427 / 16 = 26 lifts
        // pixel 0 to 154, whose error -101 pushes pixel 1 down to 70.
        {"error moves to the next line", {{128, 128}, {128, 128}}, {{1}, {0}}},
        // -630 / 16 is -39 (toward zero, not -40): 168 - 39 = 129 prints.
        {"stored error divides toward zero", {{129}, {168}}, {{0}, {0}}},
        {"one less stays white", {{129}, {167}}, {{0}, {}}},
        // 20 - 39 is below zero: no dot and no error, so line 2 starts clean.
        {"a negative sum carries no error", {{129}, {20}, {129}}, {{0}, {}, {0}}},
    };
    for (const auto& c : cases) {
        for (size_t line = 0; line < c.lines.size(); ++line) {
            const auto& values = c.lines[line];
            const HeadLine out = Halftone(values, static_cast<int32_t>(line), 0, kHalftoneErrorDiffusion);
            EXPECT_EQ(PixelsWithDots(out, static_cast<int>(values.size())), c.dots[line])
                << c.what << ", line " << line;
        }
    }
}

TEST(HalftoneLine, ErrorDiffusionCarriesErrorsDownTheSheet)
{
    const std::vector<uint8_t> field(1164, 64);
    size_t dots = 0;
    for (int32_t line = 0; line < 40; ++line)
        dots += SetDots(Halftone(field, line, 58, kHalftoneErrorDiffusion)).size();
    const double share = static_cast<double>(dots) / (40.0 * 1164.0);
    EXPECT_NEAR(share, 0.25, 0.005) << dots << " dots: about one in four";
}

TEST(HalftoneLine, ErrorDiffusionStartsEachSheetFromClearedRows)
{
    // A previous sheet leaves large errors behind.
    const std::vector<uint8_t> dark(1164, 200);
    for (int32_t line = 0; line < 7; ++line)
        Halftone(dark, line, 58, kHalftoneErrorDiffusion);
    const HeadLine mid = Halftone(std::vector<uint8_t>(8, 128), 0, 0, kHalftoneErrorDiffusion);
    EXPECT_EQ(PixelsWithDots(mid, 8), (std::vector<int>{1, 3, 5, 7}));
}

TEST(HalftoneLine, MethodsOtherThanDitherAndBinaryDiffuseTheError)
{
    std::vector<std::vector<uint8_t>> lines;
    for (int line = 0; line < 6; ++line) {
        std::vector<uint8_t> values(300);
        for (int i = 0; i < 300; ++i)
            values[i] = static_cast<uint8_t>((i * 7 + line * 31) % 256);
        lines.push_back(values);
    }
    auto run = [&lines](int16_t method) {
        std::vector<HeadLine> out;
        for (int32_t line = 0; line < static_cast<int32_t>(lines.size()); ++line)
            out.push_back(Halftone(lines[line], line, 40, method));
        return out;
    };
    const auto diffused = run(kHalftoneErrorDiffusion);
    for (int16_t method : {0, 1, 5, -1})
        EXPECT_EQ(run(method), diffused) << "method " << method;
    EXPECT_NE(run(kHalftoneDither), diffused);
}

}  // namespace

// Many lines halftoned together (as the raster encoder does, sixteen or
// thirty-two at a time where the processor allows) must give the dots of the
// same lines halftoned one by one, and leave the same errors for the lines
// after them.
struct GroupCase {
    const char* what;
    uint16_t width;
    uint16_t rightOffset;
    int count;
    int32_t firstLine;
};

std::vector<std::vector<uint8_t>> NoisyLines(int count, int width, uint32_t seed)
{
    std::vector<std::vector<uint8_t>> lines(static_cast<size_t>(count), std::vector<uint8_t>(width));
    uint32_t state = seed;
    for (int line = 0; line < count; ++line) {
        for (int i = 0; i < width; ++i) {
            state = state * 1664525u + 1013904223u;
            const uint32_t r = state >> 24;
            // Noise (also at both ends of the line, where the lanes of the
            // grouped diffusion start and stop), runs of no ink and full ink
            // (errors clipped at both ends), a ramp, and values close to
            // the threshold.
            uint8_t v = static_cast<uint8_t>(r);
            const int run = (i / 37 + 4 * line + 1) % 9;
            if (run == 3)
                v = 0;
            else if (run == 6)
                v = 255;
            else if ((i / 29) % 5 == 2)
                v = static_cast<uint8_t>(60 + (i * 150) / std::max(1, width - 1));
            else if ((i / 23) % 7 == 4)
                v = static_cast<uint8_t>(120 + r % 17);
            // Mid inks at the line's start leave the largest errors there,
            // where each lane of the grouped diffusion begins.
            if (i < 3)
                v = static_cast<uint8_t>(128 - i);
            lines[static_cast<size_t>(line)][static_cast<size_t>(i)] = v;
        }
    }
    return lines;
}

TEST(HalftoneLines, LinesDoneTogetherEqualLinesDoneOneByOne)
{
    const GroupCase cases[] = {
        {"102 mm tape, one block of 32 from the sheet's first line", 1164, 58, 32, 0},
        {"102 mm tape, 100 lines mid-sheet: 32, 32, 32 and 4 single lines", 1164, 58, 100, 512},
        {"16 lines and one more", 1164, 58, 17, 3},
        {"48 lines: 32 then 16", 1164, 58, 48, 7},
        {"full head", 1280, 0, 33, 0},
        {"area past the head's end", 1164, 200, 32, 9},
        {"narrow label", 318, 481, 64, 0},
        {"lines narrower than the lag of the last lane", 5, 40, 32, 0},
        {"single pixel", 1, 0, 32, 1},
        {"width one below a multiple of 64", 63, 0, 32, 0},
        {"width one above a multiple of 64", 65, 0, 16, 0},
        {"wider than the head", 1400, 0, 32, 0},
        {"long tape past 32767 lines", 1164, 58, 40, 35000},
    };
    for (const auto& c : cases) {
        const int after = 8;  // lines diffused one by one on the errors left behind
        const auto lines = NoisyLines(c.count + after, c.width, static_cast<uint32_t>(c.width * 31 + c.count));
        std::vector<uint8_t> block;
        for (int j = 0; j < c.count; ++j)
            block.insert(block.end(), lines[static_cast<size_t>(j)].begin(), lines[static_cast<size_t>(j)].end());

        // One by one, then more lines on the errors left behind. A
        // previous sheet's line 0 and some lines clear and set the rows first.
        auto prime = [&c]() {
            for (int32_t line = 0; line < 3; ++line)
                Halftone(std::vector<uint8_t>(c.width, 150), line, c.rightOffset, kHalftoneErrorDiffusion);
        };
        prime();
        std::vector<HeadLine> single;
        for (int j = 0; j < c.count + after; ++j)
            single.push_back(Halftone(lines[static_cast<size_t>(j)], c.firstLine + j, c.rightOffset,
                                      kHalftoneErrorDiffusion));

        prime();
        std::vector<HeadLine> together(static_cast<size_t>(c.count));
        for (auto& line : together)
            line.fill(0xEE);  // cleared by the call
        HalftoneLines(State(), block.data(), c.width, reinterpret_cast<uint8_t(*)[160]>(together.data()), c.count, c.firstLine,
                      c.rightOffset, c.width, kHalftoneErrorDiffusion);
        for (int j = 0; j < after; ++j)
            together.push_back(Halftone(lines[static_cast<size_t>(c.count + j)], c.firstLine + c.count + j,
                                        c.rightOffset, kHalftoneErrorDiffusion));

        for (size_t j = 0; j < single.size(); ++j)
            ASSERT_EQ(together[j], single[j]) << c.what << ", line " << j;
    }
}

TEST(HalftoneLines, ThresholdMethodsDoneTogetherEqualLinesDoneOneByOne)
{
    for (int16_t method : {kHalftoneBinary, kHalftoneDither}) {
        const int count = 37;
        const uint16_t width = 1164;
        const auto lines = NoisyLines(count, width, 7);
        std::vector<uint8_t> block;
        for (const auto& line : lines)
            block.insert(block.end(), line.begin(), line.end());
        std::vector<HeadLine> together(count);
        HalftoneLines(State(), block.data(), width, reinterpret_cast<uint8_t(*)[160]>(together.data()), count, 5, 58, width,
                      method);
        for (int j = 0; j < count; ++j)
            ASSERT_EQ(together[static_cast<size_t>(j)], Halftone(lines[static_cast<size_t>(j)], 5 + j, 58, method))
                << "method " << method << ", line " << j;
    }
}

// Black and white lines: bars, frames and text without grey. Lines done
// together must still equal lines done one by one, whether errors come in
// from grey lines above or not, and a single grey pixel anywhere in a group
// of lines (first pixel, a pixel after a whole group of 32, the last one)
// must bring its error into the lines below.
struct PureCase {
    const char* what;
    uint16_t width;
    int greyLine;    // the line with one grey pixel, -1 none
    int greyPixel;
    bool greyAbove;  // grey lines diffused just before, leaving errors
};

std::vector<std::vector<uint8_t>> BarLines(int count, int width, const PureCase& c)
{
    std::vector<std::vector<uint8_t>> lines(static_cast<size_t>(count), std::vector<uint8_t>(width, 0));
    for (int line = 0; line < count; ++line) {
        for (int i = 0; i < width; ++i) {
            // Bars of changing widths, a frame line every 20 lines.
            const bool bar = ((i / 3) * (i / 7 + 1)) % 5 < 2 || line % 20 == 0;
            lines[static_cast<size_t>(line)][static_cast<size_t>(i)] = bar ? 255 : 0;
        }
    }
    if (c.greyLine >= 0)
        lines[static_cast<size_t>(c.greyLine)][static_cast<size_t>(c.greyPixel)] = 200;
    return lines;
}

TEST(HalftoneLines, BlackAndWhiteLinesDoneTogetherEqualLinesDoneOneByOne)
{
    const PureCase cases[] = {
        {"bars from the sheet's first line", 1164, -1, 0, false},
        {"bars below grey lines that leave errors", 1164, -1, 0, true},
        {"one grey first pixel in the first group", 1164, 5, 0, false},
        {"one grey pixel after a whole group of 32", 1164, 40, 32, false},
        {"one grey last pixel in the last line of a group", 1164, 31, 1163, false},
        {"one grey pixel in the 16-line group", 1164, 40, 700, false},
        {"width not a multiple of 32, grey last pixel", 45, 10, 44, false},
        {"full head, no grey", 1280, -1, 0, false},
        {"wider than the head, grey beyond it", 1400, 3, 1350, false},
    };
    const int count = 48;  // a group of 32 and one of 16
    for (const auto& c : cases) {
        const uint16_t rightOffset = c.width < kHeadDots ? 58 : 0;
        const int32_t firstLine = c.greyAbove ? 3 : 0;
        const auto lines = BarLines(count, c.width, c);
        std::vector<uint8_t> block;
        for (const auto& line : lines)
            block.insert(block.end(), line.begin(), line.end());

        // Grey lines before the first, on a sheet begun at line 0.
        auto prime = [&c, rightOffset]() {
            for (int32_t line = 0; line < 3; ++line)
                Halftone(std::vector<uint8_t>(c.width, 150), line, rightOffset, kHalftoneErrorDiffusion);
        };
        prime();
        std::vector<HeadLine> single;
        for (int j = 0; j < count; ++j)
            single.push_back(
                Halftone(lines[static_cast<size_t>(j)], firstLine + j, rightOffset, kHalftoneErrorDiffusion));
        // A grey line after the group shows the errors the group left.
        single.push_back(Halftone(std::vector<uint8_t>(c.width, 100), firstLine + count, rightOffset,
                                  kHalftoneErrorDiffusion));

        prime();
        std::vector<HeadLine> together(static_cast<size_t>(count));
        HalftoneLines(State(), block.data(), c.width, reinterpret_cast<uint8_t(*)[160]>(together.data()), count, firstLine,
                      rightOffset, c.width, kHalftoneErrorDiffusion);
        together.push_back(Halftone(std::vector<uint8_t>(c.width, 100), firstLine + count, rightOffset,
                                    kHalftoneErrorDiffusion));

        for (size_t j = 0; j < single.size(); ++j)
            ASSERT_EQ(together[j], single[j]) << c.what << ", line " << j;
    }
}
