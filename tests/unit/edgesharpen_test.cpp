// Tests of the sharpening of strong edges before halftoning: which pixels
// become pure black or white on small pictures of barcode edges, ramps,
// lines and noise, in grey rows and in colour rows alike, and the order and
// count of the rows that come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "jobdriver/edgesharpen.h"

namespace {

// Pictures are rows of digits, one per pixel: 0 white to 9 black in even
// steps of ink (1 is near-white, 8 near-black); '|' ends a row.
uint8_t GreyOf(char digit)
{
    return static_cast<uint8_t>(255 - ((digit - '0') * 255 + 4) / 9);
}

std::vector<std::string> RowsOf(const std::string& picture)
{
    std::vector<std::string> rows(1);
    for (char c : picture) {
        if (c == '|')
            rows.emplace_back();
        else
            rows.back() += c;
    }
    return rows;
}

// A row of digits as pixels of bytesPerPixel equal samples (1 grey, 3 colour).
std::vector<uint8_t> PixelRow(const std::string& row, int bytesPerPixel)
{
    std::vector<uint8_t> pixels;
    for (char c : row)
        pixels.insert(pixels.end(), static_cast<size_t>(bytesPerPixel), GreyOf(c));
    return pixels;
}

// A written row back in digits; a pixel whose grey is no digit's, or whose
// samples differ, shows '?'.
std::string DigitsOf(std::span<const uint8_t> pixels, int bytesPerPixel)
{
    const size_t step = static_cast<size_t>(bytesPerPixel);
    std::string row;
    for (size_t i = 0; i + step <= pixels.size(); i += step) {
        char digit = '?';
        for (char d = '0'; d <= '9'; ++d) {
            if (std::all_of(pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i + step),
                            [&](uint8_t sample) { return sample == GreyOf(d); }))
                digit = d;
        }
        row += digit;
    }
    return row;
}

std::string Sharpen(const std::string& picture, int bytesPerPixel)
{
    const std::vector<std::string> rows = RowsOf(picture);
    EdgeSharpener sharpener(static_cast<int>(rows[0].size()), bytesPerPixel);
    std::string out;
    const PageRowWriter collect = [&](std::span<const uint8_t> row) {
        EXPECT_EQ(row.size(), rows[0].size() * static_cast<size_t>(bytesPerPixel));
        if (!out.empty())
            out += '|';
        out += DigitsOf(row, bytesPerPixel);
        return true;
    };
    for (const std::string& row : rows)
        EXPECT_TRUE(sharpener.PushRow(PixelRow(row, bytesPerPixel), collect));
    EXPECT_TRUE(sharpener.Finish(collect));
    return out;
}

struct PictureCase {
    const char* name;
    const char* picture;
    const char* expected;
};

TEST(EdgeSharpener, MakesStrongEdgesPureAndLeavesTonesToTheHalftone)
{
    const PictureCase cases[] = {
        {"1-pixel grey edge between black and white, darker than half: black",
         "99995000|99995000|99995000", "99999000|99999000|99999000"},
        {"1-pixel grey edge between black and white, lighter than half: white",
         "99994000|99994000|99994000", "99990000|99990000|99990000"},
        {"2-pixel grey edge, each side to its nearer end", "999640000|999640000", "999900000|999900000"},
        {"grey edge across rows", "0000|0000|5555|9999|9999", "0000|0000|9999|9999|9999"},
        {"near-black and near-white at an edge keep their tone", "888881111|888881111", "888881111|888881111"},
        {"light tint beside a black bar keeps its dots", "99991111|99991111", "99991111|99991111"},
        {"smooth ramp along the row keeps every tone", "0123456789|0123456789|0123456789",
         "0123456789|0123456789|0123456789"},
        {"smooth ramp down the page keeps every tone", "000|111|222|333|444|555|666|777|888|999",
         "000|111|222|333|444|555|666|777|888|999"},
        {"thin grey line on white keeps its tone", "0005000|0005000|0005000", "0005000|0005000|0005000"},
        {"thin grey gap between black bars keeps its tone", "9995999|9995999", "9995999|9995999"},
        {"thin dark grey line on white keeps its tone: nothing near-black", "0007000|0007000", "0007000|0007000"},
        {"thin light grey line beside black becomes white", "9992000|9992000", "9990000|9990000"},
        {"grey three pixels from the edge keeps its tone", "99900500|99900500", "99900500|99900500"},
        {"isolated grey speck on white keeps its tone", "00000|00000|00500|00000|00000",
         "00000|00000|00500|00000|00000"},
        {"isolated grey speck in a grey field keeps its tone", "55555|55555|55455|55555|55555",
         "55555|55555|55455|55555|55555"},
        {"isolated grey speck in black keeps its tone: nothing near-white", "99999|99999|99499|99999|99999",
         "99999|99999|99499|99999|99999"},
        {"isolated grey speck between black and white follows half ink", "99900|99400|99900", "99900|99000|99900"},
        {"page of one row", "9950", "9990"},
        {"page of one pixel", "5", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sharpen(c.picture, 3), c.expected) << c.name << ", colour rows";
        EXPECT_EQ(Sharpen(c.picture, 1), c.expected) << c.name << ", grey rows";
    }
}

// Noise over every grey level with black bars and white gaps: a grey page
// must come out as its colour widening does, pixel for pixel, since the
// print filter gives both the same ink.
TEST(EdgeSharpener, SharpensAGreyRowAsItsColourWidening)
{
    constexpr int kWidth = 67;   // not a whole number of the sharpener's blocks
    constexpr int kRows = 40;
    EdgeSharpener grey(kWidth, 1);
    EdgeSharpener colour(kWidth, 3);
    std::vector<uint8_t> fromGrey;
    std::vector<uint8_t> fromColour;
    const PageRowWriter keepGrey = [&](std::span<const uint8_t> row) {
        fromGrey.insert(fromGrey.end(), row.begin(), row.end());
        return true;
    };
    const PageRowWriter keepColour = [&](std::span<const uint8_t> row) {
        for (size_t i = 0; i < row.size(); i += 3) {
            EXPECT_TRUE(row[i] == row[i + 1] && row[i] == row[i + 2]) << "colour pixel " << i / 3;
            fromColour.push_back(row[i]);
        }
        return true;
    };
    uint32_t state = 12345;
    long changed = 0;
    std::vector<uint8_t> input;
    for (int y = 0; y < kRows; ++y) {
        std::vector<uint8_t> row(kWidth);
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int band = (x / 6 + y / 9) % 4;   // bars, gaps and noise
            row[static_cast<size_t>(x)] = band == 0 ? 0 : band == 1 ? 255 : static_cast<uint8_t>(state >> 24);
        }
        input.insert(input.end(), row.begin(), row.end());
        std::vector<uint8_t> widened;
        for (uint8_t g : row)
            widened.insert(widened.end(), 3, g);
        ASSERT_TRUE(grey.PushRow(row, keepGrey));
        ASSERT_TRUE(colour.PushRow(widened, keepColour));
    }
    ASSERT_TRUE(grey.Finish(keepGrey));
    ASSERT_TRUE(colour.Finish(keepColour));
    ASSERT_EQ(fromGrey.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
        changed += fromGrey[i] != input[i];
    EXPECT_GT(changed, 50) << "the picture must have edges that change";
    EXPECT_TRUE(fromGrey == fromColour);
}

struct DecisionCase {
    const char* name;
    int ink, least, most;
    int expected;  // -1 left alone, 0 white, 255 black
};

TEST(EdgeDecision, NeedsNearBlackBesideNearWhiteAndSplitsAtHalfInk)
{
    const DecisionCase cases[] = {
        {"half ink becomes black, as the binary method prints it", 128, 0, 255, 255},
        {"just under half ink becomes white", 127, 0, 255, 0},
        {"the window's own extremes do not move the split", 128, 40, 210, 255},
        {"lightest near-white and darkest near-black still an edge", 127, kEdgeNearWhite, kEdgeNearBlack, 0},
        {"lightest grey becomes white", kEdgeNearWhite + 1, 0, 255, 0},
        {"darkest grey becomes black", kEdgeNearBlack - 1, 0, 255, 255},
        {"a near-white pixel keeps its tone", kEdgeNearWhite, 0, 255, -1},
        {"a near-black pixel keeps its tone", kEdgeNearBlack, 0, 255, -1},
        {"window not reaching near-white", 128, kEdgeNearWhite + 1, 255, -1},
        {"window not reaching near-black", 128, 0, kEdgeNearBlack - 1, -1},
        {"flat white", 0, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EdgeDecision(static_cast<uint8_t>(c.ink), static_cast<uint8_t>(c.least),
                               static_cast<uint8_t>(c.most)),
                  c.expected)
            << c.name;
}

TEST(EdgeSharpener, WritesEveryRowOnceInOrderPageAfterPage)
{
    // Each row carries its number in a pixel that no edge reaches.
    constexpr int kWidth = 40;
    EdgeSharpener sharpener(kWidth, 3);
    for (int rows : {7, 1, 2, 3}) {
        std::vector<int> seen;
        const PageRowWriter collect = [&](std::span<const uint8_t> row) {
            EXPECT_EQ(row.size(), static_cast<size_t>(kWidth) * 3);
            seen.push_back(row[(kWidth - 1) * 3]);
            return true;
        };
        for (int y = 0; y < rows; ++y) {
            std::vector<uint8_t> row(kWidth * 3, 255);
            for (int x = 0; x < 10; ++x)  // a black bar beside white on every row
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 0;
            std::fill(row.end() - 3, row.end(), static_cast<uint8_t>(100 + y));
            ASSERT_TRUE(sharpener.PushRow(row, collect));
            EXPECT_EQ(seen.size(), static_cast<size_t>(y >= 2 ? y - 1 : 0)) << "two rows held, page of " << rows;
        }
        ASSERT_TRUE(sharpener.Finish(collect));
        std::vector<int> expected;
        for (int y = 0; y < rows; ++y)
            expected.push_back(100 + y);
        EXPECT_EQ(seen, expected) << "page of " << rows << " rows";
    }
}

TEST(EdgeSharpener, ReportsAFailedWrite)
{
    EdgeSharpener sharpener(4, 3);
    const PageRowWriter refuse = [](std::span<const uint8_t>) { return false; };
    const std::vector<uint8_t> row(12, 255);
    EXPECT_TRUE(sharpener.PushRow(row, refuse));  // nothing written yet
    EXPECT_TRUE(sharpener.PushRow(row, refuse));
    EXPECT_FALSE(sharpener.PushRow(row, refuse));
    EXPECT_FALSE(sharpener.Finish(refuse));
}

}  // namespace

namespace {

// The edge decision done plainly: every pixel's 5 x 5 window, cut by the
// page's edges, on grey rows.
std::vector<std::vector<uint8_t>> SharpenPlainly(const std::vector<std::vector<uint8_t>>& page)
{
    const long height = static_cast<long>(page.size());
    const long width = static_cast<long>(page[0].size());
    auto inkAt = [&](long y, long x) {
        return static_cast<uint8_t>(255 - page[static_cast<size_t>(std::clamp(y, 0L, height - 1))]
                                              [static_cast<size_t>(std::clamp(x, 0L, width - 1))]);
    };
    std::vector<std::vector<uint8_t>> out = page;
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x) {
            uint8_t least = 255;
            uint8_t most = 0;
            for (long dy = -2; dy <= 2; ++dy) {
                for (long dx = -2; dx <= 2; ++dx) {
                    least = std::min(least, inkAt(y + dy, x + dx));
                    most = std::max(most, inkAt(y + dy, x + dx));
                }
            }
            const int decision = EdgeDecision(inkAt(y, x), least, most);
            if (decision >= 0)
                out[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(255 - decision);
        }
    }
    return out;
}

}  // namespace

// Black and white pages (bars, text) with a few grey pixels: rows without
// grey pass through untouched, and a grey pixel still sees the black and
// white of the rows and columns around it, at the page's edges too.
TEST(EdgeSharpener, BlackAndWhitePagesWithFewGreyPixelsAsThePlainWindow)
{
    struct Spot {
        int y, x;
        uint8_t grey;
    };
    struct Case {
        const char* name;
        int width, height;
        std::vector<Spot> spots;
    };
    const std::vector<Case> cases = {
        {"no grey pixel", 1164, 12, {}},
        {"grey first pixel of the first row", 1164, 12, {{0, 0, 100}}},
        {"grey last pixel of the last row", 1164, 12, {{11, 1163, 160}}},
        {"grey pixel after a whole block of 32", 1164, 12, {{6, 32, 90}}},
        {"grey pixels two rows apart, over white and black", 1164, 12, {{3, 500, 120}, {5, 501, 140}}},
        {"width not a whole number of blocks, grey at its end", 45, 9, {{4, 44, 128}, {4, 43, 127}}},
        {"one row", 70, 1, {{0, 69, 100}}},
        {"two rows", 70, 2, {{1, 2, 150}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> page(static_cast<size_t>(c.height),
                                               std::vector<uint8_t>(static_cast<size_t>(c.width)));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Bars down the page, broken by a white band on rows 7 and 8.
                const bool black = ((x / 3) * (x / 11 + 1)) % 5 < 2 && (y < 7 || y > 8);
                page[static_cast<size_t>(y)][static_cast<size_t>(x)] = black ? 0 : 255;
            }
        }
        for (const Spot& spot : c.spots)
            page[static_cast<size_t>(spot.y)][static_cast<size_t>(spot.x)] = spot.grey;

        // The same page twice: the second must not see the first's rows.
        EdgeSharpener sharpener(c.width, 1);
        const auto expected = SharpenPlainly(page);
        for (int pass = 1; pass <= 2; ++pass) {
            std::vector<std::vector<uint8_t>> out;
            const PageRowWriter collect = [&](std::span<const uint8_t> row) {
                out.emplace_back(row.begin(), row.end());
                return true;
            };
            for (const auto& row : page)
                ASSERT_TRUE(sharpener.PushRow(row, collect));
            ASSERT_TRUE(sharpener.Finish(collect));
            ASSERT_EQ(out.size(), expected.size()) << c.name;
            for (size_t y = 0; y < out.size(); ++y)
                EXPECT_EQ(out[y], expected[y]) << c.name << ", page " << pass << ", row " << y;
        }
    }
}
