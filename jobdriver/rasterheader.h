// The page header of a CUPS or PWG raster stream as the page placement reads
// it: the same for the CUPS filter and for the Printer Application, which
// both receive the client's raster headers.
#pragma once

#include <cups/raster.h>

#include "jobdriver/pagefit.h"

// What the page placement needs of one raster page header. The colour space
// and order are taken as plain numbers: a stream may hold any number there.
RasterPage RasterPageOf(const cups_page_header2_t& header);
