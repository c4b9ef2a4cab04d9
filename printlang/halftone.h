// Halftoning of ink values into head-line dots: binary threshold, ordered
// 4 x 4 dither and error diffusion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printlang/printhead.h"
#include "printlang/widediffusion.h"

enum HalftoneMethod : int16_t {
    kHalftoneDither = 2,
    kHalftoneErrorDiffusion = 3,
    kHalftoneBinary = 4,
};

// The error diffusion state of one job: the current row's errors and the
// next row's, both sixteen times the ink error. They carry over from line to
// line and block to block and are cleared at the first line of a sheet.
struct DiffusionState {
    int32_t rows[2][kErrorRowSize] = {};
    int current = 0;  // which of the rows is the current one
    WideScratch wide;

    int32_t* Current() { return rows[current]; }
    int32_t* Next() { return rows[1 - current]; }
};

// Sets the dots of width pixels in lineBytes (cleared by the caller, 160
// bytes): pixel i goes to dot rightOffset + width - 1 - i; a dot beyond the
// head sets nothing, and pixels past the head's 1280th are not looked at.
// lineNumber counts the sheet's lines from 0 (wide enough for the longest
// continuous tape); line 0 starts error diffusion from cleared rows. Method 2
// dithers, 4 thresholds, anything else diffuses the error. Returns 0.
int HalftoneLine(DiffusionState& state, const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, uint16_t rightOffset,
                 uint16_t width, int16_t method);

// Halftones count consecutive lines of a sheet (line j at values + j *
// stride, page line number firstLineNumber + j) into lineBytes[j], each
// cleared first: the same dots, and the same error rows left behind, as
// HalftoneLine on each line in turn, done many lines at a time where the
// processor allows. Returns 0.
int HalftoneLines(DiffusionState& state, const uint8_t* values, size_t stride, uint8_t (*lineBytes)[kHeadLineBytes],
                  int count, int32_t firstLineNumber, uint16_t rightOffset, uint16_t width, int16_t method);
