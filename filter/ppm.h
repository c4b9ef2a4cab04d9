// Page input: the P6 page headers and the conversion of pixels into ink
// values (0 white .. 255 full ink).
#pragma once

#include <cstdint>
#include <cstdio>

// 0 header read, 1 no further page, -1 malformed header.
int ReadPageHeader(FILE* input, int pagesRead);

// Reads count pixels and stores one ink value each; returns count, or -1 when
// the input ends early. The pixels are converted in pieces of 32768 as they
// arrive: after a failure the destination holds the pieces that arrived
// whole and is untouched beyond them.
int ReadInkPixels(FILE* input, uint8_t* destination, int count);
