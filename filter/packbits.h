// PackBits compression of a raster line command, each 80-byte half encoded
// on its own.
#pragma once

#include <cstdint>

constexpr int kRasterCommandMax = 165;

// Compresses the command in place and updates length; changes nothing when a
// reference is missing or the length is below 4 or above 163.
void CompressLine(uint8_t* command, int* length);
