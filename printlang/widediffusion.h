// Error diffusion of sixteen or thirty-two consecutive lines at once, each
// line two pixels behind the one above it, with the same dots and errors as
// one line after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printlang/dotbits.h"
#include "printlang/printhead.h"

// The line counts diffused together.
constexpr int kWideLinesFew = 16;
constexpr int kWideLines = 32;

// An error row: sixteen times the ink error of each head dot, and two more.
constexpr int kErrorRowSize = kHeadDots + 2;

// Steps of the widest run: the last of 32 lanes starts 62 steps late and
// needs two steps beyond its last pixel; whole vectors of sixteen steps.
constexpr int kWideMaxSteps = (kHeadDots + 2 * (kWideLines - 1) + 2 + 15) / 16 * 16;
constexpr int kWideFirstRowLead = 8;

// The working rows of one diffusion of many lines, owned by the job that
// halftones and reused from band to band.
struct WideScratch {
    // Step s, lane k: the ink value of line k at pixel s - 2k (0 outside the
    // line); once step s is done, 0xFF there where that pixel gets a dot.
    alignas(32) uint8_t steps[kWideMaxSteps][kWideLines];
    // Line k shifted right by 2k pixels, and the dots of line k in the same
    // form; a row is read 32 bytes at a time, up to 31 bytes past the last step.
    alignas(32) uint8_t rows[kWideLines][kWideMaxSteps + 32];
    // The current row of the first line from entry kWideFirstRowLead on, and
    // the below-row errors of the last lane, step by step.
    alignas(32) int16_t firstRow[kWideFirstRowLead + kWideMaxSteps];
    alignas(32) int16_t lastLane[kWideMaxSteps];
};

// True when this processor runs the diffusion of many lines (x86 with AVX2).
bool WideDiffusionAvailable();

// Diffuses lines (kWideLinesFew or kWideLines) lines of pixels ink values
// (line k at values + k * stride; pixels 1 to 1280). errorRow (1282 entries,
// sixteen times the ink error) holds on entry the current row of the first
// line and on return the current row of the line after the last, as the
// one-line diffusion would leave it. bits receives each line's dots in pixel
// order. Only when WideDiffusionAvailable().
void DiffuseWide(WideScratch& scratch, const uint8_t* values, size_t stride, int lines, int pixels, int32_t* errorRow,
                 PixelBits* bits);
