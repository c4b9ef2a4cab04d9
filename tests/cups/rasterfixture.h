// Test support for the CUPS side: CUPS raster files with black bars, and the
// reading of the grey (P5) and colour (P6) pages the CUPS filter hands on,
// with their black areas.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vdtest {

// One raster page: grey (colour space W, 8 bits) unless said otherwise (K:
// black ink; RGB or sRGB: three equal samples of the same greys),
// white with one black bar from (barX0, barY0) to (barX1, barY1), ends
// excluded, in raster pixels; with edgeGrey set, the column just right of
// the bar has that grey level (a bar edge that scaling has made grey). An
// RGB or sRGB page's bar has barColour's samples when it is set.
struct RasterPageSpec {
    unsigned width = 0;
    unsigned height = 0;
    unsigned dpi = 300;
    unsigned colorSpace = 0;
    float pageSize[2] = {};
    float imagingBox[4] = {};
    std::string pageSizeName;  // 64 characters or more fill the header's field, unterminated
    int barX0 = 0, barY0 = 0, barX1 = 0, barY1 = 0;
    int edgeGrey = -1;
    std::array<unsigned char, 3> barColour = {0, 0, 0};
    bool colouredBar = false;
};

// A page of the 102 x 152 label's sheet (288 x 432 points, its printable
// area as the PPD gives it) with a raster of width x height and no bar yet.
RasterPageSpec Sheet102x152(unsigned width, unsigned height);

// How the stream carries its rows: uncompressed (version 3, as the tests
// write by default), or compressed (version 2, as Ghostscript writes it
// for the driver's PPD).
enum class RasterEncoding { Uncompressed, Compressed };

// Writes the pages as a CUPS raster stream; fails the test on errors.
void WriteRasterFile(const std::string& path, const std::vector<RasterPageSpec>& pages,
                     RasterEncoding encoding = RasterEncoding::Uncompressed);

// A P5 or P6 page read back: its form, its size and the box of its black
// pixels (-1 when there are none; a pixel's first sample decides). at is
// where the page starts; next where the one after it starts (0 when the data
// ends early).
struct PageImage {
    int bytesPerPixel = 0;  // 1 for P5, 3 for P6
    int width = 0;
    int height = 0;
    int blackX0 = -1, blackY0 = -1, blackX1 = -1, blackY1 = -1;  // ends included
    int greyPixels = 0;  // pixels neither black nor white
    size_t next = 0;
};
PageImage ReadPageImage(const std::string& data, size_t at = 0);

}  // namespace vdtest
