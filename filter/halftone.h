// Halftoning of ink values into head-line dots: binary threshold, ordered
// 4 x 4 dither and error diffusion.
#pragma once

#include <cstddef>
#include <cstdint>

enum HalftoneMethod : int16_t {
    kHalftoneDither = 2,
    kHalftoneErrorDiffusion = 3,
    kHalftoneBinary = 4,
};

// Dots of the print head line; the error diffusion rows hold two more.
constexpr int kHeadDots = 1280;
constexpr int kErrorRowSize = kHeadDots + 2;

// Sets the dots of width pixels in lineBytes (cleared by the caller, 160
// bytes): pixel i goes to dot rightOffset + width - 1 - i; a dot beyond the
// head sets nothing, and pixels past the head's 1280th are not looked at.
// lineNumber counts the sheet's lines from 0 (wide enough for the longest
// continuous tape); line 0 starts error diffusion from cleared rows. Method 2
// dithers, 4 thresholds, anything else diffuses the error. Returns 0.
int HalftoneLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, uint16_t rightOffset,
                 uint16_t width, int16_t method);

// Halftones count consecutive lines of a sheet (line j at values + j *
// stride, page line number firstLineNumber + j) into lineBytes[j], each
// cleared first: the same dots, and the same error rows left behind, as
// HalftoneLine on each line in turn, done many lines at a time where the
// processor allows. Returns 0.
int HalftoneLines(const uint8_t* values, size_t stride, uint8_t (*lineBytes)[kHeadDots / 8], int count,
                  int32_t firstLineNumber, uint16_t rightOffset, uint16_t width, int16_t method);
