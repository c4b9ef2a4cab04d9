// Tests of the placement of CUPS raster pages on the medium's page: pixel
// forms, where the raster lies, and crop and pad into grey (P5) rows, or
// colour (P6) rows for RGB rasters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobdriver/pagefit.h"

namespace {

// Builds a page with tightly packed 8-bit grey lines: one byte per pixel, so bytesPerLine equals
// width. Tests that change the form afterwards must set bitsPerPixel and bytesPerLine to match it,
// because PixelsOf checks these fields against each other.
RasterPage GreyPage(unsigned width, unsigned height)
{
    RasterPage page;
    page.width = width;
    page.height = height;
    page.bytesPerLine = width;
    page.bitsPerColor = 8;
    page.bitsPerPixel = 8;
    page.colorSpace = 0;  // W
    page.resolution[0] = page.resolution[1] = 300;
    return page;
}

// The grey levels of a P5 row, one byte per pixel.
std::vector<int> Greys(const std::vector<uint8_t>& row)
{
    // Widening to int makes a failed comparison print numbers instead of characters.
    return std::vector<int>(row.begin(), row.end());
}

struct PixelsCase {
    const char* name;
    unsigned colorSpace, bitsPerColor, bitsPerPixel, bytesPerLine, colorOrder;
    RasterPixels expected;
};

TEST(PixelsOf, AcceptsTheGreyAndRgbFormsAndRefusesTheRest)
{
    // The pages are 10 pixels wide, so the shortest valid line is 10 bytes for 8-bit grey, 30 for
    // RGB and 2 for one-bit forms (10 bits rounded up to whole bytes). The last case has 9 bytes
    // for 10 pixels and must be refused.
    const PixelsCase cases[] = {
        {"8-bit W", 0, 8, 8, 10, 0, RasterPixels::White8},
        {"8-bit SW", 18, 8, 8, 10, 0, RasterPixels::White8},
        {"8-bit K", 3, 8, 8, 10, 0, RasterPixels::Black8},
        {"8-bit sRGB", 19, 8, 24, 30, 0, RasterPixels::Rgb8},
        {"1-bit W", 0, 1, 1, 2, 0, RasterPixels::White1},
        {"1-bit K", 3, 1, 1, 2, 0, RasterPixels::Black1},
        {"16-bit grey", 0, 16, 16, 20, 0, RasterPixels::Unsupported},
        {"CMYK", 6, 8, 32, 40, 0, RasterPixels::Unsupported},
        {"banded RGB", 1, 8, 8, 30, 1, RasterPixels::Unsupported},
        {"bits per pixel not of the colour space", 1, 8, 8, 30, 0, RasterPixels::Unsupported},
        {"line shorter than its pixels", 0, 8, 8, 9, 0, RasterPixels::Unsupported},
    };
    for (const auto& c : cases) {
        RasterPage page = GreyPage(10, 1);
        page.colorSpace = c.colorSpace;
        page.bitsPerColor = c.bitsPerColor;
        page.bitsPerPixel = c.bitsPerPixel;
        page.bytesPerLine = c.bytesPerLine;
        page.colorOrder = c.colorOrder;
        EXPECT_EQ(PixelsOf(page), c.expected) << c.name;
    }
}

// The box is left, bottom, right, top in points, measured from the sheet's lower left corner,
// while areaTop is measured down from the top edge. The expected dx and dy are pixels at the 300
// dpi set by GreyPage.
struct PlaceCase {
    const char* name;
    float pageSize[2];
    float box[4];
    double areaLeft, areaTop;
    int dx, dy;
};

// The 102 x 152 label: sheet 288 x 432 points, printable area from 4.32 to
// 283.68 across and 8.40 points below the top edge.
TEST(PlaceRaster, PutsTheRasterWhereItsImagingBoxLiesOnTheSheet)
{
    // Offsets are the box's left and top edges relative to the area, times 300 / 72. The whole
    // sheet gives (0 - 4.32) * 300 / 72 = -18 across and (0 - 8.40) * 300 / 72 = -35 down. The
    // filter box gives (4.96 - 4.32) * 300 / 72 = 2.67, rounded to 3. In the last case the box top
    // of 432 exceeds the sheet height of 100, so the result is the same as without a box.
    const PlaceCase cases[] = {
        {"raster of the printable area", {288, 432}, {4.32f, 8.88f, 283.68f, 423.6f}, 4.32, 8.40, 0, 0},
        {"raster of the whole sheet starts above and left of the area", {288, 432}, {0, 0, 288, 432}, 4.32, 8.40,
         -18, -35},
        {"image filter box a little inside the area", {288, 432}, {4.96f, 8.88f, 283.04f, 423.6f}, 4.32, 8.40, 3, 0},
        {"no imaging box: the origins are one", {288, 432}, {0, 0, 0, 0}, 4.32, 8.40, 0, 0},
        {"box above the sheet is not trusted", {288, 100}, {0, 0, 288, 432}, 4.32, 8.40, 0, 0},
    };
    for (const auto& c : cases) {
        RasterPage page = GreyPage(10, 10);
        page.pageSize[0] = c.pageSize[0];
        page.pageSize[1] = c.pageSize[1];
        for (int i = 0; i < 4; ++i)
            page.imagingBox[i] = c.box[i];
        RasterPlacement p = PlaceRaster(page, c.areaLeft, c.areaTop);
        EXPECT_EQ(p.dx, c.dx) << c.name;
        EXPECT_EQ(p.dy, c.dy) << c.name;
    }
}

// dx is the page column that receives the first raster pixel; a negative dx drops that many pixels
// from the start of the line.
struct LineCase {
    const char* name;
    unsigned colorSpace, bitsPerColor;
    std::vector<uint8_t> line;
    int dx;
    int pageWidth;
    std::vector<int> expected;
};

TEST(FitLine, CropsAndPadsWithWhiteAndNeverScales)
{
    // Page column x shows raster pixel x - dx, or white where the raster has none. K rasters count
    // ink, so 64 becomes 255 - 64 = 191. One-bit lines are read from the highest bit down:
    // 0b01000000 gives 0, 1, 0, which is black, white, black for W and the reverse for K.
    const LineCase cases[] = {
        {"same width", 0, 8, {10, 20, 30, 40}, 0, 4, {10, 20, 30, 40}},
        {"shifted right: white on the left, the end cropped", 0, 8, {10, 20, 30, 40}, 2, 4, {255, 255, 10, 20}},
        {"shifted left: the start cropped, white at the end", 0, 8, {10, 20, 30, 40}, -1, 5, {20, 30, 40, 255, 255}},
        {"narrow raster on a wide page", 0, 8, {0, 0}, 0, 4, {0, 0, 255, 255}},
        {"shifted past the page", 0, 8, {0, 0}, 9, 3, {255, 255, 255}},
        {"black raster inverted", 3, 8, {0, 255, 64}, 0, 3, {255, 0, 191}},
        {"one bit white", 0, 1, {0b01000000}, 0, 3, {0, 255, 0}},
        {"one bit black", 3, 1, {0b01000000}, 1, 3, {255, 255, 0}},
    };
    for (const auto& c : cases) {
        // For one-bit lines the width can't be taken from the byte count, since one byte holds up
        // to 8 pixels; those cases use 3 pixels.
        RasterPage page = GreyPage(c.bitsPerColor == 1 ? 3 : static_cast<unsigned>(c.line.size()), 1);
        page.colorSpace = c.colorSpace;
        page.bitsPerColor = page.bitsPerPixel = c.bitsPerColor;
        page.bytesPerLine = static_cast<unsigned>(c.line.size());
        // The row starts filled with 7, a value in none of the expected rows, so a pixel that
        // FitLine leaves unwritten fails the comparison.
        std::vector<uint8_t> row(static_cast<size_t>(c.pageWidth), 7);
        FitLine(c.line, page, PixelsOf(page), c.dx, row);
        EXPECT_EQ(Greys(row), c.expected) << c.name;
    }
}

TEST(FitLine, CopiesRgbPixelsSampleForSample)
{
    // dx counts pixels, not bytes: with dx 1 the two RGB pixels start at byte 3 of the 9-byte row,
    // and the first three bytes must become white.
    RasterPage page = GreyPage(2, 1);
    page.colorSpace = 19;
    page.bitsPerPixel = 24;
    page.bytesPerLine = 6;
    const std::vector<uint8_t> line = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> row(9);
    FitLine(line, page, PixelsOf(page), 1, row);
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 255, 255, 1, 2, 3, 4, 5, 6}));
}

// A raster of height lines whose line y holds the grey value 10 * (y + 1).
class FitPageFixture : public ::testing::Test {
protected:
    // Runs FitPage on a fresh grey page and resets the line counter. failReadAt is the number of
    // lines delivered before reading fails; the default of 1000 lies beyond the rasters used here,
    // so nothing fails.
    std::string Run(unsigned width, unsigned height, RasterPlacement placement, int pageWidth, int pageLength,
                    size_t failReadAt = 1000)
    {
        page_ = GreyPage(width, height);
        linesRead_ = 0;
        return RunPage(placement, pageWidth, pageLength, failReadAt);
    }

    // Uses page_ and linesRead_ as they stand, so a caller that doesn't come through Run must set
    // both first. The written bytes are returned and FitPage's own result is left in result_.
    std::string RunPage(RasterPlacement placement, int pageWidth, int pageLength, size_t failReadAt)
    {
        std::string out;
        result_ = FitPage(
            page_, PixelsOf(page_), placement, pageWidth, pageLength,
            [&](std::span<uint8_t> line) {
                if (linesRead_ == failReadAt)
                    return false;
                // The byte value identifies the raster line in the output. It stays distinct for
                // up to 25 lines; the 26th would wrap from 260 to 4.
                std::fill(line.begin(), line.end(), static_cast<uint8_t>(10 * (linesRead_ + 1)));
                ++linesRead_;
                return true;
            },
            [&](std::span<const uint8_t> bytes) {
                out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                return true;
            });
        return out;
    }

    // The first grey value of each P5 row after the header.
    static std::vector<int> RowGreys(const std::string& p5, size_t header, int pageWidth)
    {
        // Steps one page width per row, which fits one byte per pixel and so not P6 pages. The
        // cast to uint8_t keeps white at 255 where char is signed.
        std::vector<int> greys;
        for (size_t at = header; at < p5.size(); at += static_cast<size_t>(pageWidth))
            greys.push_back(static_cast<uint8_t>(p5[at]));
        return greys;
    }

    RasterPage page_;
    size_t linesRead_ = 0;
    int result_ = -1;
};

TEST_F(FitPageFixture, WritesTheMediumsPageAndReadsEveryRasterLineOnce)
{
    struct Case {
        const char* name;
        unsigned height;
        int dy;
        int pageLength;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"same length", 3, 0, 3, {10, 20, 30}},
        {"raster lower on the page: white rows first, its end cropped", 3, 1, 3, {255, 10, 20}},
        {"raster higher: its first line cropped, white at the end", 3, -1, 3, {20, 30, 255}},
        {"short raster padded to the page length", 2, 0, 4, {10, 20, 255, 255}},
        {"long raster cropped to the page length", 5, 0, 2, {10, 20}},
    };
    for (const auto& c : cases) {
        std::string p5 = Run(2, c.height, {0, c.dy}, 2, c.pageLength);
        const std::string header = "P5\n2 " + std::to_string(c.pageLength) + "\n255\n";
        EXPECT_EQ(result_, 0) << c.name;
        // An assertion, because the row checks below index from the end of this header.
        ASSERT_EQ(p5.substr(0, header.size()), header) << c.name;
        EXPECT_EQ(p5.size(), header.size() + 2 * static_cast<size_t>(c.pageLength)) << c.name;
        EXPECT_EQ(RowGreys(p5, header.size(), 2), c.rows) << c.name;
        // Cropped lines must be read too: the last case writes 2 rows but has to consume all 5
        // raster lines.
        EXPECT_EQ(linesRead_, c.height) << c.name << ": the next page would start in the wrong place";
    }
}

// Every grey or black form makes a grey page of one byte per pixel; only RGB
// rasters make a colour page.
TEST_F(FitPageFixture, WritesAGreyPageForEveryFormButRgb)
{
    struct FormCase {
        const char* name;
        unsigned colorSpace, bitsPerColor, bitsPerPixel;
        const char* header;
        size_t bytesPerPixel;
        int firstSample;  // of the first row, whose raster line is filled with 10
    };
    const FormCase cases[] = {
        {"8-bit white (W)", 0, 8, 8, "P5\n3 2\n255\n", 1, 10},
        {"8-bit grey (SW)", 18, 8, 8, "P5\n3 2\n255\n", 1, 10},
        {"8-bit black (K) inverted", 3, 8, 8, "P5\n3 2\n255\n", 1, 245},
        {"1-bit white: bits 0000 1010 start black", 0, 1, 1, "P5\n3 2\n255\n", 1, 0},
        {"1-bit black: bits 0000 1010 start white", 3, 1, 1, "P5\n3 2\n255\n", 1, 255},
        {"8-bit sRGB", 19, 8, 24, "P6\n3 2\n255\n", 3, 10},
        {"8-bit RGB", 1, 8, 24, "P6\n3 2\n255\n", 3, 10},
    };
    for (const auto& c : cases) {
        page_ = GreyPage(3, 2);
        page_.colorSpace = c.colorSpace;
        page_.bitsPerColor = c.bitsPerColor;
        page_.bitsPerPixel = c.bitsPerPixel;
        // Rounds three pixels up to whole bytes: 1 byte for one-bit, 3 for 8-bit and 9 for RGB
        // lines.
        page_.bytesPerLine = (3 * c.bitsPerPixel + 7) / 8;
        linesRead_ = 0;
        ASSERT_NE(PixelsOf(page_), RasterPixels::Unsupported) << c.name;
        EXPECT_EQ(static_cast<size_t>(PageBytesPerPixel(PixelsOf(page_))), c.bytesPerPixel) << c.name;
        const std::string page = RunPage({0, 0}, 3, 2, 1000);
        const std::string header = c.header;
        EXPECT_EQ(result_, 0) << c.name;
        ASSERT_EQ(page.substr(0, header.size()), header) << c.name;
        ASSERT_EQ(page.size(), header.size() + 2 * 3 * c.bytesPerPixel) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(page[header.size()]), c.firstSample) << c.name;
    }
}

TEST_F(FitPageFixture, FailsWhenTheRasterEndsOrThePrintFilterStopsReading)
{
    // The raster announces 3 lines but the reader fails on its second call, so FitPage has to
    // report the short raster.
    Run(2, 3, {0, 0}, 2, 3, 1);
    EXPECT_EQ(result_, -1) << "raster ends after its first line";

    page_ = GreyPage(2, 3);
    linesRead_ = 0;
    int writes = 0;
    int result = FitPage(
        page_, PixelsOf(page_), {0, 0}, 2, 3, [](std::span<uint8_t>) { return true; },
        [&](std::span<const uint8_t>) { return ++writes < 2; });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(writes, 2) << "nothing is written after the failed write";
}

}  // namespace
