// 8-bit grey PWG raster test documents.
#include "tests/pappl/rasterfile.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vdtest {

// Writes a PWG raster document of identical 8-bit grey pages by filling one page header and one
// pixel line, then repeating them for each page and row until libcups reports a failure.
bool WriteGreyRaster(const std::string& path, unsigned width, unsigned height, unsigned pages)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header{};
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
    header.cupsBytesPerLine = width;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_SW;
    header.cupsNumColors = 1;
    header.HWResolution[0] = header.HWResolution[1] = 300;
    // The page size is in points, rounded down by integer division: 2480 dots give 2480 * 72 / 300
    // = 595.
    header.PageSize[0] = width * 72 / 300;
    header.PageSize[1] = height * 72 / 300;
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = pages;
    std::snprintf(header.MediaColor, sizeof header.MediaColor, "white");
    std::vector<unsigned char> line(width, 255);
    // In this colour space 255 is white and 0 black; a width of 800 blackens dots 100 to 399.
    std::fill(line.begin() + width / 8, line.begin() + width / 2, 0);
    bool ok = raster != nullptr;
    for (unsigned page = 0; ok && page < pages; ++page) {
        ok = cupsRasterWriteHeader2(raster, &header) != 0;
        for (unsigned y = 0; ok && y < height; ++y)
            ok = cupsRasterWritePixels(raster, line.data(), width) == width;
    }
    if (raster != nullptr)
        cupsRasterClose(raster);
    // cupsRasterClose leaves the descriptor open, so close runs even after a failed write.
    return close(fd) == 0 && ok;
}

}  // namespace vdtest
