// Conversion of colour pixels into ink values: a whole-number form of the
// weighted sum, run over groups of pixels that the compiler turns into vector
// code, with the few pixels where double rounding decides redone exactly.
#include "printlang/ink.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VD_INK_X86 1
#include <immintrin.h>
#endif

namespace {

// Pixels converted together; a fixed count lets the compiler vectorise.
constexpr size_t kGroupPixels = 32;

__attribute__((always_inline)) constexpr uint8_t InkFormula(uint8_t s0, uint8_t s1, uint8_t s2)
{
    // The conversion to an integer truncates toward zero.
    return static_cast<uint8_t>(static_cast<int>(255 - (0.11 * s0 + 0.59 * s1 + 0.30 * s2)));
}

// The weighted sum in hundredths, 11 s0 + 59 s1 + 30 s2 (0 .. 25500), gives
// the ink as 255 minus the sum rounded up to whole units. That is exact for
// every sum that is no multiple of 100: the double sum lies at least 0.01
// away from a whole number there. For a whole-number sum the double sum may
// land a hair above it, which lowers the ink by one. That happens only for
// middle samples s1 in [low, high]; pixels with a whole sum and such an s1 are
// redone with the double expression.
struct WholeSumScreen {
    uint16_t low;
    uint16_t high;
};

constexpr uint8_t InkOfWholeSum(unsigned sum)
{
    return static_cast<uint8_t>(255 - sum / 100);
}

// Goes through every pixel whose weighted sum is a multiple of 100 (about one
// in a hundred) and records the middle samples where the double expression
// differs from the whole-number form. Worked out by the compiler, so that no
// run of the filter spends its start on it.
constexpr WholeSumScreen FindWholeSumScreen()
{
    WholeSumScreen screen{0xFFFF, 0};
    for (unsigned s0 = 0; s0 < 256; ++s0) {
        for (unsigned s1 = 0; s1 < 256; ++s1) {
            const unsigned partial = 11 * s0 + 59 * s1;
            const unsigned rest = partial % 100;
            if (rest % 10 != 0)
                continue;   // 30 s2 is a multiple of 10: no s2 completes the hundred
            // 30 s2 = -rest (mod 100) means 3 s2 = -rest/10 (mod 10); 7 inverts 3.
            const unsigned first = (7 * ((10 - rest / 10) % 10)) % 10;
            for (unsigned s2 = first; s2 < 256; s2 += 10) {
                const unsigned sum = partial + 30 * s2;
                if (InkFormula(static_cast<uint8_t>(s0), static_cast<uint8_t>(s1), static_cast<uint8_t>(s2)) !=
                    InkOfWholeSum(sum)) {
                    screen.low = std::min<uint16_t>(screen.low, static_cast<uint16_t>(s1));
                    screen.high = std::max<uint16_t>(screen.high, static_cast<uint16_t>(s1));
                }
            }
        }
    }
    return screen;
}

constexpr WholeSumScreen kScreen = FindWholeSumScreen();

// The ink of every grey sample, from the colour formula with three equal
// samples: a lookup per pixel, worked out by the compiler.
struct GreyInkTable {
    uint8_t ink[256];
};

constexpr GreyInkTable MakeGreyInkTable()
{
    GreyInkTable table{};
    for (unsigned g = 0; g < 256; ++g) {
        const auto sample = static_cast<uint8_t>(g);
        table.ink[g] = InkFormula(sample, sample, sample);
    }
    return table;
}

constexpr GreyInkTable kGreyInk = MakeGreyInkTable();

// Three equal samples weigh 0.11 + 0.59 + 0.30 = 1 in all: the ink of grey g
// is 255 - g for every g, which a run converts many pixels at a time. The
// compiler checks that the double expression agrees on every sample.
constexpr bool GreyInkIsComplement()
{
    for (unsigned g = 0; g < 256; ++g) {
        if (kGreyInk.ink[g] != 255 - g)
            return false;
    }
    return true;
}
static_assert(GreyInkIsComplement(), "the ink of a grey sample is its complement");

// Inlined into each vector variant so that no call leaves its vector state.
__attribute__((always_inline)) inline void ConvertWithFormula(const uint8_t* samples, uint8_t* ink, size_t count)
{
    for (size_t i = 0; i < count; ++i, samples += 3)
        ink[i] = InkFormula(samples[0], samples[1], samples[2]);
}

// One group in whole numbers; true when a pixel of it needs the exact redo.
// Everything is kept in 16-bit lanes so that the vector code stays narrow.
__attribute__((always_inline)) inline bool ConvertGroup(const uint8_t* __restrict samples, uint8_t* __restrict ink,
                                                        uint16_t low, uint16_t high)
{
    uint16_t suspect = 0;
    for (size_t i = 0; i < kGroupPixels; ++i) {
        const uint16_t s0 = samples[3 * i];
        const uint16_t s1 = samples[3 * i + 1];
        const uint16_t s2 = samples[3 * i + 2];
        const auto sum = static_cast<uint16_t>(11 * s0 + 59 * s1 + 30 * s2);
        const auto units = static_cast<uint16_t>(static_cast<uint16_t>(sum + 99) / 100);
        ink[i] = static_cast<uint8_t>(255 - units);
        const auto whole = static_cast<uint16_t>(static_cast<uint16_t>(units * 100) == sum);
        suspect |= static_cast<uint16_t>(whole & (s1 >= low) & (s1 <= high));
    }
    return suspect != 0;
}

__attribute__((always_inline)) inline void ConvertGroups(const uint8_t* samples, uint8_t* ink, size_t count)
{
    constexpr WholeSumScreen screen = kScreen;
    size_t i = 0;
    for (; i + kGroupPixels <= count; i += kGroupPixels) {
        if (ConvertGroup(samples + 3 * i, ink + i, screen.low, screen.high))
            ConvertWithFormula(samples + 3 * i, ink + i, kGroupPixels);
    }
    ConvertWithFormula(samples + 3 * i, ink + i, count - i);
}

#ifdef VD_INK_X86
// Without byte shuffles the groups do not vectorise; the double expression
// per pixel is then the quicker plain code.
void ConvertPortable(const uint8_t* samples, uint8_t* ink, size_t count)
{
    ConvertWithFormula(samples, ink, count);
}

__attribute__((target("ssse3"))) void ConvertSsse3(const uint8_t* samples, uint8_t* ink, size_t count)
{
    ConvertGroups(samples, ink, count);
}

__attribute__((target("avx2"))) void ConvertAvx2(const uint8_t* samples, uint8_t* ink, size_t count)
{
    ConvertGroups(samples, ink, count);
    // Clean upper vector halves: plain SSE code after this runs at full speed.
    _mm256_zeroupper();
}
#else
// Processors whose vector loads split interleaved samples run the groups as
// vector code.
void ConvertPortable(const uint8_t* samples, uint8_t* ink, size_t count)
{
    ConvertGroups(samples, ink, count);
}
#endif

InkPath FastestPath()
{
    static const InkPath path = [] {
        if (InkPathAvailable(InkPath::kAvx2))
            return InkPath::kAvx2;
        if (InkPathAvailable(InkPath::kSsse3))
            return InkPath::kSsse3;
        return InkPath::kPortable;
    }();
    return path;
}

}  // namespace

uint8_t InkOfPixel(uint8_t s0, uint8_t s1, uint8_t s2)
{
    return InkFormula(s0, s1, s2);
}

uint8_t InkOfGrey(uint8_t grey)
{
    return kGreyInk.ink[grey];
}

void ConvertGreyToInk(const uint8_t* samples, uint8_t* ink, size_t count)
{
    // Each group goes through a local array, which the compiler knows
    // overlaps nothing, so that it converts the group in vector registers;
    // that also keeps the conversion in place sound.
    size_t i = 0;
    for (; i + kGroupPixels <= count; i += kGroupPixels) {
        uint8_t group[kGroupPixels];
        for (size_t k = 0; k < kGroupPixels; ++k)
            group[k] = static_cast<uint8_t>(255 - samples[i + k]);
        std::memcpy(ink + i, group, kGroupPixels);
    }
    for (; i < count; ++i)
        ink[i] = static_cast<uint8_t>(255 - samples[i]);
}

bool InkPathAvailable(InkPath path)
{
    switch (path) {
    case InkPath::kPortable:
        return true;
#ifdef VD_INK_X86
    case InkPath::kSsse3:
        return __builtin_cpu_supports("ssse3");
    case InkPath::kAvx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

void ConvertToInk(const uint8_t* samples, uint8_t* ink, size_t count)
{
    ConvertToInkWith(FastestPath(), samples, ink, count);
}

void ConvertToInkWith(InkPath path, const uint8_t* samples, uint8_t* ink, size_t count)
{
    if (!InkPathAvailable(path))
        path = InkPath::kPortable;
    switch (path) {
#ifdef VD_INK_X86
    case InkPath::kSsse3:
        ConvertSsse3(samples, ink, count);
        return;
    case InkPath::kAvx2:
        ConvertAvx2(samples, ink, count);
        return;
#endif
    default:
        ConvertPortable(samples, ink, count);
        return;
    }
}
