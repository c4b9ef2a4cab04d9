// Test documents for quilby's document checks, made in memory: PNG and JPEG
// images of a black bar on white (or of any size, for the limits), and PWG
// raster pages with any header, also ones no client should send.
#pragma once

#include <cstdint>
#include <string>

namespace vdtest {

// The ways a PNG image may store the same picture.
enum class PngLayout {
    Grey,            // 8-bit grey
    Rgb,             // 8-bit RGB
    Palette,         // 2-bit indexes into a palette of black and white
    GreyAlpha,       // 8-bit grey with an opaque alpha channel
    Rgb16Alpha,      // 16-bit RGB with an opaque alpha channel
    InterlacedGrey,  // 8-bit grey, Adam7 interlaced
};

// A PNG image of width x height pixels, white with a black bar in its top
// left quarter, at ppi pixels per inch (0: none given).
std::string PngImage(unsigned width, unsigned height, PngLayout layout = PngLayout::Grey, unsigned ppi = 0);

// The same picture as a JPEG image, baseline or progressive.
std::string JpegImage(unsigned width, unsigned height, bool rgb, bool progressive = false);

// A grey progressive JPEG image of the same picture sent in 379 scans: each
// AC coefficient on its own, refined one bit at a time.
std::string JpegImageOfManyScans(unsigned width, unsigned height);

// A JPEG image cut right after its start-of-scan header: all its headers,
// none of its image data.
std::string JpegHeadersOnly(const std::string& jpeg);

// Bytes that are no document, the same on every run.
std::string RandomBytes(size_t size);

// One PWG raster page at 300 dpi. The fields are written as given, the
// colour space as a plain number; dataLines lines of bytesPerLine bytes of
// white follow the header (declared lines when -1).
struct PwgPage {
    unsigned width = 1200;
    unsigned lines = 1800;          // cupsHeight
    unsigned bitsPerColor = 8;
    unsigned bitsPerPixel = 8;
    unsigned colorSpace = 18;       // sgray
    unsigned numColors = 1;
    long dataLines = -1;
};
std::string PwgRaster(const PwgPage& page);

}  // namespace vdtest
