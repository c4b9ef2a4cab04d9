// Test documents for the Printer Application: 8-bit grey PWG raster pages
// at 300 dpi, white with a black bar.
#pragma once

#include <string>

namespace vdtest {

// Writes pages of width x height dots to path; false when it cannot.
bool WriteGreyRaster(const std::string& path, unsigned width, unsigned height, unsigned pages = 1);

}  // namespace vdtest
