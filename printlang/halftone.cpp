// Halftoning of ink values into the dots of the print head: binary
// threshold, ordered 4 x 4 dither, or Floyd-Steinberg error diffusion.
// These loops run for every pixel of every job: they decide dots without
// branching on the ink values and touch each pixel once; the thresholds
// decide sixteen pixels at a time and error diffusion, where the processor
// allows, thirty-two or sixteen lines at a time.
#include "printlang/halftone.h"

#include <algorithm>
#include <cstring>

#include "printlang/dotbits.h"

namespace {

constexpr int kBinaryThreshold = 128;

constexpr uint8_t kDitherMatrix[4][4] = {
    {8, 40, 136, 232},
    {104, 72, 168, 200},
    {152, 248, 24, 56},
    {184, 216, 120, 88},
};

// Which pixels of a line are looked at, and where they land: pixel i lies on
// dot firstDot - i. Pixels before firstPixel would fall beyond the head's
// last dot and set nothing.
struct Placement {
    int pixels;
    int firstDot;
    int firstPixel;
};

Placement PlaceLine(uint16_t rightOffset, uint16_t width)
{
    const int pixels = std::min<int>(width, kHeadDots);
    const int firstDot = rightOffset + width - 1;
    const int firstPixel = std::clamp(firstDot - (kHeadDots - 1), 0, pixels);
    return {pixels, firstDot, firstPixel};
}

// Collects the dots of one head byte in a register and stores each byte
// once. Pixels arrive in order, so dots arrive from the highest down: a byte
// is complete at its first dot (mask 80).
class DotWriter {
public:
    DotWriter(uint8_t* lineBytes, int firstDot) : lineBytes_(lineBytes), dot_(firstDot) {}
    ~DotWriter()
    {
        if (bits_ != 0)
            lineBytes_[(dot_ + 1) >> 3] |= static_cast<uint8_t>(bits_);
    }
    DotWriter(const DotWriter&) = delete;
    DotWriter& operator=(const DotWriter&) = delete;

    // The next dot (one lower than the last), set when on is true.
    void Put(bool on)
    {
        bits_ |= static_cast<unsigned>(on) << (~dot_ & 7);
        if ((dot_ & 7) == 0) {
            lineBytes_[dot_ >> 3] |= static_cast<uint8_t>(bits_);
            bits_ = 0;
        }
        --dot_;
    }

private:
    uint8_t* lineBytes_;
    int dot_;
    unsigned bits_ = 0;
};

// Binary threshold and ordered dither: a threshold per pixel column, four
// columns repeating along the line.
void ThresholdLine(const uint8_t* values, uint8_t* lineBytes, const uint8_t thresholds[4], Placement place)
{
    PixelBits bits;
    ThresholdBits(values, place.pixels, thresholds, bits);
    PlaceBits(bits, place.pixels, place.firstDot, lineBytes);
}

void BinaryLine(const uint8_t* values, uint8_t* lineBytes, Placement place)
{
    static constexpr uint8_t kBinary[4] = {kBinaryThreshold, kBinaryThreshold, kBinaryThreshold, kBinaryThreshold};
    ThresholdLine(values, lineBytes, kBinary, place);
}

void DitherLine(const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, Placement place)
{
    // The row is the true line number mod 4, also past 32767.
    ThresholdLine(values, lineBytes, kDitherMatrix[lineNumber & 3], place);
}

// One line of error diffusion. Each pixel passes 7/16 of its error to the
// next pixel and 3/16, 5/16 and 1/16 to the pixels below left, below and
// below right. The next row's entry for pixel j is complete once pixel j + 1
// is done, so it is written then, from the last three errors.
void DiffuseLine(DiffusionState& state, const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber,
                 Placement place)
{
    if (lineNumber == 0)
        std::memset(state.rows, 0, sizeof state.rows);
    const int32_t* const current = state.Current();
    int32_t* const next = state.Next();
    const int n = place.pixels;
    int32_t fromLeft = 0;  // 7 * error of the pixel before
    int32_t e1 = 0;        // error of the pixel before
    int32_t e2 = 0;        // error of the pixel two before
    auto diffuse = [&](int i) {
        const int32_t t = values[i] + (current[i] + fromLeft) / 16;
        const bool dot = t > 128;
        int32_t error = dot ? t - 255 : t;
        if (static_cast<uint32_t>(t) > 255u)  // above 255 or below 0: nothing carried
            error = 0;
        if (i >= 1)
            next[i - 1] = e2 + 5 * e1 + 3 * error;
        fromLeft = 7 * error;
        e2 = e1;
        e1 = error;
        return dot;
    };
    for (int i = 0; i < place.firstPixel; ++i)
        diffuse(i);  // beyond the head: errors only
    {
        DotWriter dots(lineBytes, place.firstDot - place.firstPixel);
        for (int i = place.firstPixel; i < n; ++i)
            dots.Put(diffuse(i));
    }
    int cleared = 0;
    if (n >= 1) {
        next[n - 1] = e2 + 5 * e1;
        next[n] = e1;
        cleared = n + 1;
    }
    std::fill(next + cleared, next + kErrorRowSize, 0);
    // The next row becomes the current one; the old current row is rewritten
    // in full by the next line.
    state.current = 1 - state.current;
}

// True when every error of the current row is 0.
bool NoErrorCarried(DiffusionState& state)
{
    const int32_t* current = state.Current();
    return std::all_of(current, current + kErrorRowSize, [](int32_t e) { return e == 0; });
}

// True when lines lines of pixels ink values hold only no ink (0) and full
// ink (255). The test runs over groups of pixels without a branch per pixel.
bool OnlyPureInk(const uint8_t* values, size_t stride, int lines, int pixels)
{
    constexpr int kGroup = 32;
    for (int k = 0; k < lines; ++k) {
        const uint8_t* line = values + static_cast<size_t>(k) * stride;
        int i = 0;
        for (; i + kGroup <= pixels; i += kGroup) {
            // v + 1 wraps 255 to 0 and takes 0 to 1: only a grey value reaches 2.
            uint8_t grey = 0;
            for (int j = 0; j < kGroup; ++j)
                grey |= static_cast<uint8_t>(static_cast<uint8_t>(line[i + j] + 1) >= 2);
            if (grey != 0)
                return false;
        }
        for (; i < pixels; ++i) {
            if (static_cast<uint8_t>(line[i] + 1) >= 2)
                return false;
        }
    }
    return true;
}

// Error diffusion of lines that hold only no ink and full ink, with no
// error coming in, makes no error: a dot wherever the ink is full, exactly
// as the binary threshold, and the current row stays clear. Black and white
// labels are mostly such lines.
bool DiffuseWithoutError(DiffusionState& state, const uint8_t* values, size_t stride, int lines, int pixels, PixelBits* bits)
{
    if (!NoErrorCarried(state) || !OnlyPureInk(values, stride, lines, pixels))
        return false;
    static constexpr uint8_t kBinary[4] = {kBinaryThreshold, kBinaryThreshold, kBinaryThreshold, kBinaryThreshold};
    for (int k = 0; k < lines; ++k)
        ThresholdBits(values + static_cast<size_t>(k) * stride, pixels, kBinary, bits[k]);
    return true;
}

}  // namespace

int HalftoneLine(DiffusionState& state, const uint8_t* values, uint8_t* lineBytes, int32_t lineNumber, uint16_t rightOffset,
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
        DiffuseLine(state, values, lineBytes, lineNumber, place);
        break;
    }
    return 0;
}

int HalftoneLines(DiffusionState& state, const uint8_t* values, size_t stride, uint8_t (*lineBytes)[kHeadLineBytes],
                  int count, int32_t firstLineNumber, uint16_t rightOffset, uint16_t width, int16_t method)
{
    if (values == nullptr || lineBytes == nullptr || count <= 0)
        return 0;
    std::memset(lineBytes, 0, static_cast<size_t>(count) * sizeof lineBytes[0]);
    const bool diffuse = method != kHalftoneBinary && method != kHalftoneDither;
    int j = 0;
    if (diffuse && WideDiffusionAvailable()) {
        const Placement place = PlaceLine(rightOffset, width);
        PixelBits bits[kWideLines];
        for (int lines : {kWideLines, kWideLinesFew}) {
            for (; j + lines <= count; j += lines) {
                if (firstLineNumber + j == 0)
                    std::memset(state.rows, 0, sizeof state.rows);
                const uint8_t* band = values + static_cast<size_t>(j) * stride;
                if (!DiffuseWithoutError(state, band, stride, lines, place.pixels, bits))
                    DiffuseWide(state.wide, band, stride, lines, place.pixels, state.Current(), bits);
                for (int k = 0; k < lines; ++k)
                    PlaceBits(bits[k], place.pixels, place.firstDot, lineBytes[j + k]);
            }
        }
    }
    for (; j < count; ++j)
        HalftoneLine(state, values + static_cast<size_t>(j) * stride, lineBytes[j], firstLineNumber + j, rightOffset, width,
                     method);
    return 0;
}
