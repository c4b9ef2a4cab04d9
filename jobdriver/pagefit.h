// Placing a CUPS raster page on the medium's page: each raster line becomes a
// row of the print filter's page of exactly the medium's size, cropped or
// padded with white, never scaled. A grey raster makes a grey page ("P5", one
// byte per pixel), an RGB raster a colour page ("P6", three bytes per pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Pixel forms of CUPS raster the filter reads.
enum class RasterPixels {
    Unsupported,
    White8,  // one byte per pixel, 0 black to 255 white (W, SW)
    Black8,  // one byte per pixel, 0 white to 255 black (K)
    Rgb8,    // three bytes per pixel, chunky (RGB, SRGB, ADOBERGB)
    White1,  // one bit per pixel, most significant first, 1 white
    Black1,  // one bit per pixel, 1 black
};

// What the filter needs of one raster page header.
struct RasterPage {
    unsigned width = 0;           // pixels per line (cupsWidth)
    unsigned height = 0;          // lines (cupsHeight)
    unsigned bytesPerLine = 0;
    unsigned bitsPerColor = 0;
    unsigned bitsPerPixel = 0;
    unsigned colorSpace = 0;      // cups_cspace_t value
    unsigned colorOrder = 0;      // 0 chunky
    unsigned resolution[2] = {};  // dots per inch across and along
    float pageSize[2] = {};       // points (cupsPageSize)
    float imagingBox[4] = {};     // points: left, bottom, right, top (cupsImagingBBox)
};

// Where the raster lies on the medium's page: raster pixel (x, y) is page
// pixel (x + dx, y + dy).
struct RasterPlacement {
    int dx = 0;
    int dy = 0;
};

// The pixel form of a header, or Unsupported.
RasterPixels PixelsOf(const RasterPage& page);

// Bytes per pixel of the page made from rasters of this form: 3 for RGB, 1
// for every grey or black form.
int PageBytesPerPixel(RasterPixels pixels);

// The page's origin is the top left corner of the medium's printable area
// (areaLeft and areaTop in points from the sheet's left and top edges); the
// raster's origin is the top left corner of its imaging box on its own
// sheet. Without a usable imaging box the two origins are taken as one.
RasterPlacement PlaceRaster(const RasterPage& page, double areaLeft, double areaTop);

// Writes one row of the page (PageBytesPerPixel(pixels) bytes per pixel, so
// row.size() / that many pixels) from a raster line, shifted by dx pixels;
// pixels outside the raster are white.
void FitLine(std::span<const uint8_t> line, const RasterPage& page, RasterPixels pixels, int dx,
             std::span<uint8_t> row);

// Streams one page: its header ("P5" or "P6" as the raster's form asks) for
// pageWidth x pageLength, then its rows
// from the raster's lines placed with placement. Every raster line is read
// once, in order, whether or not it lands on the page. readLine fills a
// buffer of bytesPerLine bytes; write takes bytes for the printer filter:
// one call for the header, then one call per row.
// Returns 0, or -1 when a read or a write fails.
using RasterLineReader = std::function<bool(std::span<uint8_t>)>;
using PageByteWriter = std::function<bool(std::span<const uint8_t>)>;
int FitPage(const RasterPage& page, RasterPixels pixels, RasterPlacement placement, int pageWidth, int pageLength,
            const RasterLineReader& readLine, const PageByteWriter& write);
