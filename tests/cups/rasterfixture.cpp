// CUPS raster files for the tests, written with the CUPS raster API, and a
// reader of the P5 and P6 pages the CUPS filter hands on.
#include "tests/cups/rasterfixture.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vdtest {

// Writes CUPS raster files of white pages with one dark bar, and measures the dark area of P5 or
// P6 pages held in a string. A page description goes into WriteRasterFile, which turns it into a
// raster header and paints the page row by row. ReadPageImage handles one page per call and leaves
// in next the offset to pass as at for the page after it, so a stream of several pages is read in
// a loop.
RasterPageSpec Sheet102x152(unsigned width, unsigned height)
{
    RasterPageSpec page;
    page.width = width;
    page.height = height;
    page.pageSize[0] = 288;
    page.pageSize[1] = 432;
    // Left, bottom, right and top in points: the margins are 4.32 at both sides (288 - 283.68),
    // 8.88 at the bottom and 8.4 at the top (432 - 423.6).
    page.imagingBox[0] = 4.32f;
    page.imagingBox[1] = 8.88f;
    page.imagingBox[2] = 283.68f;
    page.imagingBox[3] = 423.6f;
    page.pageSizeName = "102x152";
    return page;
}

void WriteRasterFile(const std::string& path, const std::vector<RasterPageSpec>& pages, RasterEncoding encoding)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT returns from this function only; the calling test goes on unless it checks
    // for a fatal failure itself.
    ASSERT_GE(fd, 0) << path;
    cups_raster_t* raster = cupsRasterOpen(
        fd, encoding == RasterEncoding::Compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    ASSERT_NE(raster, nullptr);
    for (const RasterPageSpec& spec : pages) {
        cups_page_header2_t header;
        std::memset(&header, 0, sizeof header);
        // In K the samples count ink, so 255 is black there, while in the other colour spaces 0 is
        // black.
        const bool black = spec.colorSpace == CUPS_CSPACE_K;
        const bool rgb = spec.colorSpace == CUPS_CSPACE_RGB || spec.colorSpace == CUPS_CSPACE_SRGB;
        const unsigned samples = rgb ? 3 : 1;
        header.cupsWidth = spec.width;
        header.cupsHeight = spec.height;
        header.cupsBitsPerColor = 8;
        header.cupsBitsPerPixel = 8 * samples;
        header.cupsBytesPerLine = spec.width * samples;
        header.cupsColorSpace = static_cast<cups_cspace_t>(spec.colorSpace);
        header.cupsColorOrder = CUPS_ORDER_CHUNKED;
        header.HWResolution[0] = header.HWResolution[1] = spec.dpi;
        header.cupsPageSize[0] = spec.pageSize[0];
        header.cupsPageSize[1] = spec.pageSize[1];
        header.PageSize[0] = static_cast<unsigned>(spec.pageSize[0]);
        header.PageSize[1] = static_cast<unsigned>(spec.pageSize[1]);
        for (int i = 0; i < 4; ++i)
            header.cupsImagingBBox[i] = spec.imagingBox[i];
        // A name as long as the field fills it without a terminating NUL,
        // as a raster stream may carry it.
        std::memset(header.cupsPageSizeName, 0, sizeof header.cupsPageSizeName);
        std::memcpy(header.cupsPageSizeName, spec.pageSizeName.data(),
                    std::min(spec.pageSizeName.size(), sizeof header.cupsPageSizeName));
        header.NumCopies = 1;
        ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        for (unsigned y = 0; y < spec.height; ++y) {
            for (unsigned x = 0; x < spec.width; ++x) {
                // The raster position is cast to int because the bar's bounds are signed;
                // unsigned, a negative bound would turn into a huge number.
                const bool inBar = static_cast<int>(x) >= spec.barX0 && static_cast<int>(x) < spec.barX1 &&
                                   static_cast<int>(y) >= spec.barY0 && static_cast<int>(y) < spec.barY1;
                // In the bar, a grey page gives true != false, so 0, and a K page true != true, so
                // 255; outside the bar both results swap.
                unsigned char value = (inBar != black) ? 0 : 255;
                const bool atEdge = static_cast<int>(x) == spec.barX1 && static_cast<int>(y) >= spec.barY0 &&
                                    static_cast<int>(y) < spec.barY1;
                if (atEdge && spec.edgeGrey >= 0)
                    value = static_cast<unsigned char>(spec.edgeGrey);
                if (inBar && rgb && spec.colouredBar)
                    std::copy(spec.barColour.begin(), spec.barColour.end(), line.begin() + static_cast<long>(x * 3));
                else
                    std::fill_n(line.begin() + static_cast<long>(x * samples), samples, value);
            }
            ASSERT_EQ(cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine), header.cupsBytesPerLine);
        }
    }
    // Closing the raster stream leaves the descriptor open, so it is closed separately and
    // afterwards.
    cupsRasterClose(raster);
    close(fd);
}

PageImage ReadPageImage(const std::string& data, size_t at)
{
    PageImage page;
    int maxValue = 0;
    int consumed = 0;
    char form = 0;
    // %n is not counted in the result, so a complete header gives 4.
    if (std::sscanf(data.c_str() + at, "P%c %d %d %d%n", &form, &page.width, &page.height, &maxValue, &consumed) !=
            4 ||
        (form != '5' && form != '6'))
        return page;
    page.bytesPerPixel = form == '5' ? 1 : 3;
    const auto bytesPerPixel = static_cast<size_t>(page.bytesPerPixel);
    // One whitespace byte ends the header: in "P5\n4 2\n255\n" consumed is 10 and the pixels start
    // at 11. Skipping more would swallow pixels whose values look like whitespace.
    const size_t pixels = at + static_cast<size_t>(consumed) + 1;
    const size_t size = static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * bytesPerPixel;
    if (data.size() < pixels + size)
        return page;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const size_t p =
                pixels + (static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)) * bytesPerPixel;
            const auto sample = static_cast<unsigned char>(data[p]);
            page.greyPixels += sample != 0 && sample != 255;
            // Levels 1 to 127 count as grey above and also widen the black box.
            if (sample >= 128)
                continue;
            if (page.blackX0 < 0 || x < page.blackX0)
                page.blackX0 = x;
            if (x > page.blackX1)
                page.blackX1 = x;
            // Rows are visited from the top, so the first dark row is the upper edge and the
            // latest one the lower.
            if (page.blackY0 < 0)
                page.blackY0 = y;
            page.blackY1 = y;
        }
    }
    page.next = pixels + size;
    return page;
}

}  // namespace vdtest
