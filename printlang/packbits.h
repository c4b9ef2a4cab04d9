// PackBits compression of a raster line command, each 80-byte half encoded
// on its own.
#pragma once

#include <cstdint>

constexpr int kRasterHeaderBytes = 3;   // "g", 00, data byte count
constexpr int kRasterHalfBytes = 80;

// The longest encoding of one 80-byte half: a lone literal byte followed by a
// pair, over and over, costs four bytes for three.
constexpr int kPackedHalfMax = 107;

// A compressed command can be longer than the uncompressed one; every
// command buffer holds this many bytes.
constexpr int kRasterCommandMax = kRasterHeaderBytes + 2 * kPackedHalfMax;

// Compresses the command (kRasterCommandMax bytes of room) in place and
// updates length and the count in byte 2; changes nothing when a reference is
// missing or the length is below 4 or above 163.
void CompressLine(uint8_t* command, int* length);

// Encodes count (at most 80) bytes; returns the encoded length.
int PackHalf(const uint8_t* data, int count, uint8_t* out);
