// Page input: the headers of colour ("P6") and grey ("P5") pages and the
// conversion of their pixels into ink values (0 white .. 255 full ink).
#pragma once

#include <cstdint>
#include <cstdio>

#include "filter/records.h"

// 0 header read, 1 no further page, -1 malformed header. form receives the
// page's form; it is kColour unless a grey page header was read. A grey page
// must have 255 as its greatest value (one byte per sample).
int ReadPageHeader(FILE* input, int pagesRead, PageForm* form);

// Reads count pixels of a page of the given form and stores one ink value
// each; returns count, or -1 when the input ends early. The pixels are
// converted in pieces of 32768 as they arrive: after a failure the
// destination holds the pieces that arrived whole and is untouched beyond
// them.
int ReadInkPixels(FILE* input, PageForm form, uint8_t* destination, int count);
