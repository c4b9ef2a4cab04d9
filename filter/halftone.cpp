// Halftoning of one line of ink values into the dots of the print head:
// binary threshold, ordered 4 x 4 dither, or Floyd-Steinberg error diffusion.
#include "filter/halftone.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBinaryThreshold = 128;

constexpr uint8_t kDitherMatrix[4][4] = {
    {8, 40, 136, 232},
    {104, 72, 168, 200},
    {152, 248, 24, 56},
    {184, 216, 120, 88},
};

// Error diffusion state: the current row's errors and the next row's, both
// sixteen times the ink error. They carry over from line to line and block to
// block and are cleared at the first line of a sheet.
int32_t g_ErrorRows[2][kErrorRowSize];
int32_t* g_Current = g_ErrorRows[0];
int32_t* g_Next = g_ErrorRows[1];

// Which pixels of a line are looked at, and where pixel 0 lands on the head.
struct Placement {
    int pixels;     // pixels looked at
    int firstDot;   // dot of pixel 0; pixel i lies at firstDot - i
};

Placement PlaceLine(uint16_t rightOffset, uint16_t width)
{
    return {std::min<int>(width, kHeadDots), rightOffset + width - 1};
}

inline void SetDot(uint8_t* lineBytes, int dot)
{
    if (dot < kHeadDots)
        lineBytes[dot >> 3] |= static_cast<uint8_t>(0x80u >> (dot & 7));
}

void BinaryLine(const uint8_t* values, uint8_t* lineBytes, Placement place)
{
    for (int i = 0; i < place.pixels; ++i) {
        if (values[i] >= kBinaryThreshold)
            SetDot(lineBytes, place.firstDot - i);
    }
}

void DitherLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, Placement place)
{
    const uint8_t* row = kDitherMatrix[lineNumber & 3];  // true line number mod 4
    for (int i = 0; i < place.pixels; ++i) {
        if (values[i] >= row[i & 3])
            SetDot(lineBytes, place.firstDot - i);
    }
}

void DiffuseLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, Placement place)
{
    if (lineNumber == 0) {
        std::memset(g_ErrorRows, 0, sizeof g_ErrorRows);
    }
    int32_t* const current = g_Current;
    int32_t* const next = g_Next;
    for (int i = 0; i < place.pixels; ++i) {
        const int32_t t = values[i] + current[i] / 16;
        int32_t error;
        if (t > 255) {
            SetDot(lineBytes, place.firstDot - i);
            error = 0;
        } else if (t < 0) {
            error = 0;
        } else if (t <= 128) {
            error = t;
        } else {
            SetDot(lineBytes, place.firstDot - i);
            error = t - 255;
        }
        current[i + 1] += 7 * error;
        next[i] += 5 * error;
        if (i >= 1)
            next[i - 1] += 3 * error;
        next[i + 1] += error;
    }
    // The next row becomes the current one; the new next row starts clear.
    g_Current = next;
    g_Next = current;
    std::memset(g_Next, 0, sizeof g_ErrorRows[0]);
}

}  // namespace

int HalftoneLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, uint16_t rightOffset,
                 uint16_t width, int16_t method)
{
    if (values == nullptr || lineBytes == nullptr)
        return 0;
    const Placement place = PlaceLine(rightOffset, width);
    switch (method) {
    case kHalftoneBinary:
        BinaryLine(values, lineBytes, place);
        break;
    case kHalftoneDither:
        DitherLine(values, lineBytes, lineNumber, place);
        break;
    default:
        DiffuseLine(values, lineBytes, lineNumber, place);
        break;
    }
    return 0;
}
