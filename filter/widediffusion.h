// Error diffusion of sixteen or thirty-two consecutive lines at once, each
// line two pixels behind the one above it, with the same dots and errors as
// one line after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/dotbits.h"

// The line counts diffused together.
constexpr int kWideLinesFew = 16;
constexpr int kWideLines = 32;

// True when this processor runs the diffusion of many lines (x86 with AVX2).
bool WideDiffusionAvailable();

// Diffuses lines (kWideLinesFew or kWideLines) lines of pixels ink values
// (line k at values + k * stride; pixels 1 to 1280). errorRow (1282 entries,
// sixteen times the ink error) holds on entry the current row of the first
// line and on return the current row of the line after the last, as the
// one-line diffusion would leave it. bits receives each line's dots in pixel
// order. Only when WideDiffusionAvailable().
void DiffuseWide(const uint8_t* values, size_t stride, int lines, int pixels, int32_t* errorRow, PixelBits* bits);
