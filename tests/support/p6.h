// Test support: tiny binary colour page images ("P6") built from a rule that
// says which dots carry ink. Inked dots are black (ink 255), the others white
// (ink 0), so the filter's ink values are exact.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vdtest {

using InkRule = std::function<bool(int line, int dot)>;

inline std::string P6Header(int width, int lines)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(lines) + "\n255\n";
}

// The pixels of lines first .. first + count - 1.
inline std::string P6Pixels(int width, int first, int count, const InkRule& inked)
{
    std::string pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(count) * 3);
    for (int line = first; line < first + count; ++line) {
        for (int dot = 0; dot < width; ++dot)
            pixels.append(3, inked(line, dot) ? '\0' : '\xff');
    }
    return pixels;
}

inline std::string P6Page(int width, int lines, const InkRule& inked)
{
    return P6Header(width, lines) + P6Pixels(width, 0, lines, inked);
}

// The ink values the filter makes of the same lines: one byte per dot.
inline std::vector<uint8_t> InkLines(int width, int first, int count, const InkRule& inked)
{
    std::vector<uint8_t> ink;
    ink.reserve(static_cast<size_t>(width) * static_cast<size_t>(count));
    for (int line = first; line < first + count; ++line) {
        for (int dot = 0; dot < width; ++dot)
            ink.push_back(inked(line, dot) ? 255 : 0);
    }
    return ink;
}

inline bool Blank(int, int)
{
    return false;
}

}  // namespace vdtest
