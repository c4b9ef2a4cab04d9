// Conversion of colour pixels (three 8-bit samples each) and grey pixels (one
// sample) into ink values, 0 no ink (white) to 255 full ink (black).
#pragma once

#include <cstddef>
#include <cstdint>

// The ink of one pixel: 255 - (0.11 s0 + 0.59 s1 + 0.30 s2) in double
// precision, truncated toward zero. The first sample weighs 0.11 and the
// third 0.30.
uint8_t InkOfPixel(uint8_t s0, uint8_t s1, uint8_t s2);

// The ways of converting a run of pixels; all give InkOfPixel for every pixel.
enum class InkPath {
    kPortable,   // plain code for any processor
    kSsse3,      // x86 with SSSE3 byte shuffles
    kAvx2,       // x86 with AVX2
};

bool InkPathAvailable(InkPath path);

// Converts count pixels (3 × count samples) into count ink values with the
// fastest path this processor offers. The two buffers must not overlap.
void ConvertToInk(const uint8_t* samples, uint8_t* ink, size_t count);

// The same with a chosen path, which must be available.
void ConvertToInkWith(InkPath path, const uint8_t* samples, uint8_t* ink, size_t count);

// The ink of a grey sample g: InkOfPixel(g, g, g), so that a grey page and
// its colour widening give the same ink.
uint8_t InkOfGrey(uint8_t grey);

// Converts count grey samples into count ink values. The buffers may be the
// same but must not overlap otherwise.
void ConvertGreyToInk(const uint8_t* samples, uint8_t* ink, size_t count);
