// Halftoning of ink values into head-line dots: binary threshold, ordered
// 4 x 4 dither and error diffusion.
#pragma once

#include <cstdint>

enum HalftoneMethod : int16_t {
    kHalftoneDither = 2,
    kHalftoneErrorDiffusion = 3,
    kHalftoneBinary = 4,
};

// Sets the dots of width pixels in lineBytes (cleared by the caller): pixel i
// goes to dot rightOffset + width - 1 - i. lineNumber counts the sheet's lines
// from 0 (wide enough for the longest continuous tape). Returns 0.
int HalftoneLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, uint16_t rightOffset,
                 uint16_t width, int16_t method);
