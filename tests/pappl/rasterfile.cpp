// 8-bit grey PWG raster test documents.
#include "tests/pappl/rasterfile.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vdtest {

// Writes 8-bit grey pages to a file through the CUPS raster library. WriteGreyRaster builds one
// page with a bar and passes copies of it to WriteGreyPages, which writes the same header before
// each page's rows. After a failure nothing more is written, but a partial file stays at path.
bool WriteGreyPages(const std::string& path, unsigned width, unsigned height,
                    const std::vector<std::vector<uint8_t>>& pages)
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
    // Whole points, fraction dropped: 1218 dots give 1218 * 72 / 300 = 292.
    header.PageSize[0] = width * 72 / 300;
    header.PageSize[1] = height * 72 / 300;
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages.size());
    std::snprintf(header.MediaColor, sizeof header.MediaColor, "white");
    bool ok = raster != nullptr;
    for (const std::vector<uint8_t>& page : pages) {
        // A page of the wrong size fails before its header is written; ok then stays false, so
        // later pages are skipped.
        ok = ok && page.size() == static_cast<size_t>(width) * height && cupsRasterWriteHeader2(raster, &header) != 0;
        for (unsigned y = 0; ok && y < height; ++y)
            ok = cupsRasterWritePixels(raster, const_cast<uint8_t*>(page.data()) + static_cast<size_t>(y) * width,
                                       width) == width;
    }
    if (raster != nullptr)
        cupsRasterClose(raster);
    // cupsRasterClose leaves the descriptor open; close stands first so that it runs even when ok
    // is false.
    return close(fd) == 0 && ok;
}

bool WriteGreyRaster(const std::string& path, unsigned width, unsigned height, unsigned pages)
{
    // White with a black bar from an eighth to half of the width.
    std::vector<uint8_t> page(static_cast<size_t>(width) * height, 255);
    // At width 800, columns 100 to 399 turn black.
    for (unsigned y = 0; y < height; ++y)
        std::fill(page.begin() + y * width + width / 8, page.begin() + y * width + width / 2, 0);
    return WriteGreyPages(path, width, height, std::vector<std::vector<uint8_t>>(pages, page));
}

}  // namespace vdtest
