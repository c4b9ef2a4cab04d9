// Test documents for the Printer Application: 8-bit grey PWG raster pages
// at 300 dpi, white with a black bar or of given pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdtest {

// Writes pages of width x height dots to path; false when it cannot.
bool WriteGreyRaster(const std::string& path, unsigned width, unsigned height, unsigned pages = 1);

// Writes the given pages (width x height grey bytes each, 255 white).
bool WriteGreyPages(const std::string& path, unsigned width, unsigned height,
                    const std::vector<std::vector<uint8_t>>& pages);

}  // namespace vdtest
