// quilby's filter for PDF documents: each page rendered by Ghostscript at
// the printer's resolution, placed on the medium as image jobs are, and
// handed to the job's raster callbacks as soon as it is rendered.
#pragma once

#include <pappl/pappl.h>

// Longest time one page may take to render, by default (seconds).
constexpr int kDefaultPdfPageSeconds = 60;
// More pages than this and a document is refused before rendering.
constexpr unsigned kMaxPdfPages = 10000;

// Registers the filter, so that printers offer application/pdf. Call it
// before any printer is made or loaded. pageSeconds bounds each page's
// rendering (0: the default).
void AddPdfFilter(pappl_system_t* system, int pageSeconds);
