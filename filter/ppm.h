// Page input: the P6 page headers and the conversion of pixels into ink
// values (0 white .. 255 full ink).
#pragma once

#include <cstdint>
#include <cstdio>

// 0 header read, 1 no further page, -1 malformed header.
int ReadPageHeader(FILE* input, int pagesRead);

// Reads count pixels and stores one ink value each; returns count or -1.
int ReadInkPixels(FILE* input, uint8_t* destination, int count);
