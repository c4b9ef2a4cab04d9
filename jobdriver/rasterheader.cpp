// Reading a raster page header into the page placement's record.
#include "jobdriver/rasterheader.h"

#include <cstring>

RasterPage RasterPageOf(const cups_page_header2_t& header)
{
    RasterPage page;
    page.width = header.cupsWidth;
    page.height = header.cupsHeight;
    page.bytesPerLine = header.cupsBytesPerLine;
    page.bitsPerColor = header.cupsBitsPerColor;
    page.bitsPerPixel = header.cupsBitsPerPixel;
    // Any number may stand in these enum fields of a raster stream: read
    // as plain numbers, never as values of the enums.
    static_assert(sizeof(cups_cspace_t) == sizeof(unsigned) && sizeof(cups_order_t) == sizeof(unsigned));
    std::memcpy(&page.colorSpace, &header.cupsColorSpace, sizeof page.colorSpace);
    std::memcpy(&page.colorOrder, &header.cupsColorOrder, sizeof page.colorOrder);
    page.resolution[0] = header.HWResolution[0];
    page.resolution[1] = header.HWResolution[1];
    page.pageSize[0] = header.cupsPageSize[0];
    page.pageSize[1] = header.cupsPageSize[1];
    for (int i = 0; i < 4; ++i)
        page.imagingBox[i] = header.cupsImagingBBox[i];
    return page;
}
