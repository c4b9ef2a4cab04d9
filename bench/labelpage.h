// A made-up shipping label as a binary colour page image ("P6"): the fixed
// input of the benchmarks, so that every run measures the same work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdbench {

constexpr int kLabelWidth = 1164;   // printable width of 102 mm tape, in dots
constexpr int kLabelLines = 1800;   // 152 mm at 300 dots per inch

// The samples (three per pixel) of a label of width x lines pixels: white
// margins, lines of black text, a bar code, a two-dimensional code, frame
// rules and a colour logo with a soft grey photo beside it. The same seed
// gives the same label.
std::vector<uint8_t> LabelSamples(int width, int lines, uint32_t seed);

// The page header for width x lines pixels with 8-bit samples.
std::string PageHeader(int width, int lines);

}  // namespace vdbench
