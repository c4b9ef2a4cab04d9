// The dots of one line as bits in pixel order, and their placement on the
// 1280-dot head line, where the first pixel lands on the highest dot.
#pragma once

#include <cstdint>

// Room for the dots of every pixel the head can take, one bit each: pixel i
// is bit i % 64 of word i / 64.
constexpr int kPixelBitWords = 20;
using PixelBits = uint64_t[kPixelBitWords];

// Pixel bits set where the ink value is at least the threshold of the
// pixel's column; thresholds holds four columns that repeat along the line
// (all four equal for a plain threshold). pixels is at most 1280. Every word
// of bits is written.
void ThresholdBits(const uint8_t* values, int pixels, const uint8_t thresholds[4], PixelBits& bits);

// Sets the head-line dots (160 bytes, MSB first) of the pixels whose bits
// are set: pixel i lies on dot firstDot - i; pixels beyond dot 1279 set
// nothing. The line's other dots are kept.
void PlaceBits(const PixelBits& bits, int pixels, int firstDot, uint8_t* lineBytes);
