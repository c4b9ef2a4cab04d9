// Crop and pad of raster pages into grey (P5) or colour (P6) pages of the
// medium's size, line by line with two reused buffers.
#include "jobdriver/pagefit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// cups_cspace_t values the filter reads.
constexpr unsigned kSpaceW = 0;
constexpr unsigned kSpaceRgb = 1;
constexpr unsigned kSpaceK = 3;
constexpr unsigned kSpaceSw = 18;
constexpr unsigned kSpaceSrgb = 19;
constexpr unsigned kSpaceAdobeRgb = 20;

// Grey level (0 black, 255 white) of pixel x of a one-channel line.
uint8_t GreyAt(std::span<const uint8_t> line, RasterPixels pixels, unsigned x)
{
    // FitLine comes here only for the one-bit forms, since the byte forms have loops of their own.
    // The caller keeps x inside the raster, as nothing here checks it against the line.
    switch (pixels) {
    case RasterPixels::White8:
        return line[x];
    case RasterPixels::Black8:
        return static_cast<uint8_t>(255 - line[x]);
    case RasterPixels::White1:
    case RasterPixels::Black1: {
        // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 with mask 0x20.
        bool set = (line[x / 8] & (0x80 >> (x % 8))) != 0;
        // A set bit is white in White1 and black in Black1, so comparing the bit with the form
        // covers both: a clear bit in Black1 gives false == false, hence 255.
        return (set == (pixels == RasterPixels::White1)) ? 255 : 0;
    }
    default:
        return 255;
    }
}

}  // namespace

RasterPixels PixelsOf(const RasterPage& page)
{
    if (page.colorOrder != 0)
        return RasterPixels::Unsupported;
    const bool grey = page.colorSpace == kSpaceW || page.colorSpace == kSpaceSw;
    const bool black = page.colorSpace == kSpaceK;
    const bool rgb = page.colorSpace == kSpaceRgb || page.colorSpace == kSpaceSrgb ||
                     page.colorSpace == kSpaceAdobeRgb;
    RasterPixels pixels = RasterPixels::Unsupported;
    unsigned bitsPerPixel = 0;
    if (page.bitsPerColor == 8 && (grey || black)) {
        pixels = grey ? RasterPixels::White8 : RasterPixels::Black8;
        bitsPerPixel = 8;
    } else if (page.bitsPerColor == 8 && rgb) {
        pixels = RasterPixels::Rgb8;
        bitsPerPixel = 24;
    } else if (page.bitsPerColor == 1 && (grey || black)) {
        pixels = grey ? RasterPixels::White1 : RasterPixels::Black1;
        bitsPerPixel = 1;
    }
    // The header states its pixel size separately from its colour depth, and both must agree:
    // 8-bit RGB padded to 32 bits per pixel is refused, because FitLine steps three bytes per
    // pixel.
    if (pixels == RasterPixels::Unsupported || page.bitsPerPixel != bitsPerPixel)
        return RasterPixels::Unsupported;
    // FitLine indexes the line by pixel without a check of its own and relies on this test. For
    // 1181 one-bit pixels, 147 bytes (1176 bits) are refused and 148 are enough. The products are
    // taken in 64 bits because width times 24 can exceed 32.
    if (static_cast<unsigned long long>(page.bytesPerLine) * 8 <
        static_cast<unsigned long long>(page.width) * bitsPerPixel)
        return RasterPixels::Unsupported;
    return pixels;
}

int PageBytesPerPixel(RasterPixels pixels)
{
    return pixels == RasterPixels::Rgb8 ? 3 : 1;
}

RasterPlacement PlaceRaster(const RasterPage& page, double areaLeft, double areaTop)
{
    const float* box = page.imagingBox;
    // The comparisons are negated as a whole so that a NaN in the header also fails and gives the
    // zero placement.
    if (!(box[2] > box[0] && box[3] > box[1] && page.pageSize[1] >= box[3]))
        return {};
    const double rasterLeft = box[0];
    // The box is measured upwards from the sheet's bottom edge, while page rows count down from
    // the top, hence the subtraction.
    const double rasterTop = page.pageSize[1] - box[3];
    RasterPlacement placement;
    // Points become dots at 72 points to the inch. A raster 9 points from the edge with the area
    // at 4.5 gives, at 300 dpi, 18.75, rounded to 19. A raster that starts before the area gives a
    // negative shift, which crops it.
    placement.dx = static_cast<int>(std::lround((rasterLeft - areaLeft) * page.resolution[0] / 72.0));
    placement.dy = static_cast<int>(std::lround((rasterTop - areaTop) * page.resolution[1] / 72.0));
    return placement;
}

void FitLine(std::span<const uint8_t> line, const RasterPage& page, RasterPixels pixels, int dx,
             std::span<uint8_t> row)
{
    const size_t bytesPerPixel = static_cast<size_t>(PageBytesPerPixel(pixels));
    const long pageWidth = static_cast<long>(row.size() / bytesPerPixel);
    // White is 255 in every channel of grey and colour pages alike, so one fill makes the margins
    // on both sides before the pixels are copied in.
    std::memset(row.data(), 255, row.size());
    // Page pixels x with 0 <= x - dx < width.
    const long first = dx > 0 ? dx : 0;
    // Worked case: width 100 and dx -10 on a page of 80 pixels give first 0 and last 90, cut to
    // 80, so 80 pixels are copied from raster pixel 10 onwards.
    long last = static_cast<long>(page.width) + dx;
    if (last > pageWidth)
        last = pageWidth;
    // The raster lies wholly beside the page. This must come before the conversions to size_t,
    // where a negative count would turn into a huge one.
    if (last <= first)
        return;
    const size_t source = static_cast<size_t>(first - dx);
    const size_t count = static_cast<size_t>(last - first);
    uint8_t* out = &row[static_cast<size_t>(first) * bytesPerPixel];
    // The common forms get loops of their own, without a choice per pixel.
    switch (pixels) {
    case RasterPixels::Rgb8:
        std::memcpy(out, &line[source * 3], count * 3);
        break;
    case RasterPixels::White8:
        std::memcpy(out, &line[source], count);
        break;
    case RasterPixels::Black8:
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(255 - line[source + i]);
        break;
    default:
        for (size_t i = 0; i < count; ++i)
            out[i] = GreyAt(line, pixels, static_cast<unsigned>(source + i));
        break;
    }
}

int FitPage(const RasterPage& page, RasterPixels pixels, RasterPlacement placement, int pageWidth, int pageLength,
            const RasterLineReader& readLine, const PageByteWriter& write)
{
    char header[64];
    const int bytesPerPixel = PageBytesPerPixel(pixels);
    // Two numbers of at most 11 characters and the fixed text fit well within 64 bytes, so the
    // returned length is never more than the buffer holds.
    int headerLength = std::snprintf(header, sizeof header, "%s\n%d %d\n255\n", bytesPerPixel == 3 ? "P6" : "P5",
                                     pageWidth, pageLength);
    if (!write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(header), static_cast<size_t>(headerLength))))
        return -1;

    std::vector<uint8_t> line(page.bytesPerLine);
    std::vector<uint8_t> row(static_cast<size_t>(pageWidth) * static_cast<size_t>(bytesPerPixel));
    const long height = page.height;
    // Once a line has been read, the buffer holds raster line next - 1. Lines can only be read
    // forwards, so next never goes back.
    long next = 0;  // next raster line to read
    for (long y = 0; y < pageLength; ++y) {
        // A positive dy makes the first dy rows white before any line is read.
        const long source = y - placement.dy;
        if (source < 0 || source >= height) {
            std::memset(row.data(), 255, row.size());
        } else {
            while (next <= source) {
                if (!readLine(line))
                    return -1;
                ++next;
            }
            FitLine(line, page, pixels, placement.dx, row);
        }
        if (!write(row))
            return -1;
    }
    // Lines below the page's end are read and dropped, so that the reader is left just after this
    // page's last line.
    for (; next < height; ++next) {
        if (!readLine(line))
            return -1;
    }
    return 0;
}
