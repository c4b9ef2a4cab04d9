// Checks of a raster page before the driver takes its lines: pages that the
// printer cannot print as the client drew them end the job at once, with
// the reason, instead of printing something else or reading on.
#pragma once

#include <pappl/pappl.h>

#include <string>

// "" when the page's lines can be taken, else the reason (a sentence).
std::string RasterPageRefusal(pappl_job_t* job, const pappl_pr_options_t& options, unsigned pageNumber);

// The reason of a raster job PAPPL itself ended at a page header it refused
// (a damaged header, or colour) before the driver saw the page.
constexpr const char* kRefusedPageReason =
    "A page of the raster stream has a damaged header or is not 8-bit grey; nothing was printed.";
