// The edge decision over a 5 x 5 window of ink values, kept as the least and
// greatest ink of each held row's 5-pixel runs, and the rows it writes.
// The loops over a row are free of branches on pixel values so that the
// compiler can do them many pixels at a time.
#include "jobdriver/edgesharpen.h"

#include <algorithm>
#include <cstring>

#include "printlang/ink.h"

#if defined(__x86_64__) || defined(__i386__)
#define VD_EDGE_X86 1
#include <immintrin.h>
#endif

namespace {

// 0 left alone, 1 white, 2 black. Only grey pixels change: near-white and
// near-black ones keep their tone (and their dots), so that a light tint
// beside a black line keeps its dots up to the line.
__attribute__((always_inline)) inline uint8_t DecisionCode(uint8_t ink, uint8_t least, uint8_t most)
{
    const bool edge = (least <= kEdgeNearWhite) & (most >= kEdgeNearBlack);
    const bool grey = (ink > kEdgeNearWhite) & (ink < kEdgeNearBlack);
    const bool black = ink >= kEdgeHalfInk;
    return static_cast<uint8_t>((edge & grey) * (1 + black));
}

// The loops below run over blocks of kBlock pixels, a count the compiler
// can do in vector registers without a scalar remainder; the buffers are
// padded to whole blocks.
constexpr int kBlock = 32;

int Blocks(int width)
{
    return (width + kBlock - 1) / kBlock;
}

// least[x] and most[x]: the least and greatest of ink[x .. x + 4]. Each
// block is made in local arrays, which nothing else can reach, so that the
// compiler needs no check of overlapping buffers.
__attribute__((always_inline)) inline void RunExtremesBody(const uint8_t* ink, uint8_t* least, uint8_t* most,
                                                           int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* in = ink + b * kBlock;
        uint8_t lo[kBlock];
        uint8_t hi[kBlock];
        for (int k = 0; k < kBlock; ++k) {
            lo[k] = std::min(std::min(std::min(in[k], in[k + 1]), std::min(in[k + 2], in[k + 3])), in[k + 4]);
            hi[k] = std::max(std::max(std::max(in[k], in[k + 1]), std::max(in[k + 2], in[k + 3])), in[k + 4]);
        }
        std::memcpy(least + b * kBlock, lo, kBlock);
        std::memcpy(most + b * kBlock, hi, kBlock);
    }
}

// The change codes of a row from its ink and the five rows' runs; marks[b]
// is not 0 when block b changes a pixel.
__attribute__((always_inline)) inline void DecideRowBody(const uint8_t* ink, const uint8_t* const least[5],
                                                         const uint8_t* const most[5], uint8_t* decided,
                                                         uint8_t* marks, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        const int at = b * kBlock;
        const uint8_t* in = ink + at;
        const uint8_t *l0 = least[0] + at, *l1 = least[1] + at, *l2 = least[2] + at, *l3 = least[3] + at,
                      *l4 = least[4] + at;
        const uint8_t *m0 = most[0] + at, *m1 = most[1] + at, *m2 = most[2] + at, *m3 = most[3] + at,
                      *m4 = most[4] + at;
        uint8_t code[kBlock];
        for (int k = 0; k < kBlock; ++k) {
            const uint8_t lo = std::min(std::min(std::min(l0[k], l1[k]), std::min(l2[k], l3[k])), l4[k]);
            const uint8_t hi = std::max(std::max(std::max(m0[k], m1[k]), std::max(m2[k], m3[k])), m4[k]);
            code[k] = DecisionCode(in[k], lo, hi);
        }
        uint8_t any = 0;
        for (int k = 0; k < kBlock; ++k)
            any |= code[k];
        marks[b] = any;
        std::memcpy(decided + at, code, kBlock);
    }
}

// True when a pixel of the row is grey (neither near-white nor near-black):
// only such a row can change. ink holds the row's blocks whole.
bool AnyGrey(const uint8_t* ink, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* in = ink + b * kBlock;
        uint8_t grey = 0;
        for (int k = 0; k < kBlock; ++k) {
            // Ink from kEdgeNearWhite + 1 to kEdgeNearBlack - 1 in one unsigned compare.
            grey |= static_cast<uint8_t>(static_cast<uint8_t>(in[k] - (kEdgeNearWhite + 1)) <
                                         kEdgeNearBlack - kEdgeNearWhite - 1);
        }
        if (grey != 0)
            return true;
    }
    return false;
}

// Each step as plain code and, where the processor has it, as AVX2 code
// (twice the pixels per instruction), chosen as the ink conversion is.
void RunExtremesPlain(const uint8_t* ink, uint8_t* least, uint8_t* most, int blocks)
{
    RunExtremesBody(ink, least, most, blocks);
}

void DecideRowPlain(const uint8_t* ink, const uint8_t* const least[5], const uint8_t* const most[5],
                    uint8_t* decided, uint8_t* marks,
                    int blocks)
{
    DecideRowBody(ink, least, most, decided, marks, blocks);
}

#ifdef VD_EDGE_X86
__attribute__((target("avx2"))) void RunExtremesAvx2(const uint8_t* ink, uint8_t* least, uint8_t* most, int blocks)
{
    RunExtremesBody(ink, least, most, blocks);
    _mm256_zeroupper();
}

__attribute__((target("avx2"))) void DecideRowAvx2(const uint8_t* ink, const uint8_t* const least[5],
                                                   const uint8_t* const most[5], uint8_t* decided, uint8_t* marks,
                    int blocks)
{
    DecideRowBody(ink, least, most, decided, marks, blocks);
    _mm256_zeroupper();
}
#endif

bool UseAvx2()
{
    static const bool avx2 = InkPathAvailable(InkPath::kAvx2);
    return avx2;
}

void RunExtremes(const uint8_t* ink, uint8_t* least, uint8_t* most, int blocks)
{
#ifdef VD_EDGE_X86
    if (UseAvx2())
        return RunExtremesAvx2(ink, least, most, blocks);
#endif
    RunExtremesPlain(ink, least, most, blocks);
}

void DecideRow(const uint8_t* ink, const uint8_t* const least[5], const uint8_t* const most[5], uint8_t* decided,
               uint8_t* marks, int blocks)
{
#ifdef VD_EDGE_X86
    if (UseAvx2())
        return DecideRowAvx2(ink, least, most, decided, marks, blocks);
#endif
    DecideRowPlain(ink, least, most, decided, marks, blocks);
}

}  // namespace

int EdgeDecision(uint8_t ink, uint8_t windowLeast, uint8_t windowMost)
{
    switch (DecisionCode(ink, windowLeast, windowMost)) {
    case 1:
        return 0;
    case 2:
        return 255;
    default:
        return -1;
    }
}

EdgeSharpener::EdgeSharpener(int width, int bytesPerPixel)
    : width_(width > 0 ? width : 0),
      bytesPerPixel_(bytesPerPixel == 1 ? 1 : 3),
      decided_(static_cast<size_t>(Blocks(width_)) * kBlock),
      marks_(static_cast<size_t>(Blocks(width_)))
{
    const size_t padded = static_cast<size_t>(Blocks(width_)) * kBlock;
    for (HeldRow& held : held_) {
        held.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel_));
        held.ink.resize(padded + 2 * kRadius);
        held.least.resize(padded);
        held.most.resize(padded);
    }
}

void EdgeSharpener::TakeRow(std::span<const uint8_t> row, HeldRow& held)
{
    const size_t bytes = std::min(row.size(), held.pixels.size());
    std::memcpy(held.pixels.data(), row.data(), bytes);
    std::memset(held.pixels.data() + bytes, 255, held.pixels.size() - bytes);
    if (width_ == 0)
        return;
    // Copies of the end pixels beyond each end leave the least and greatest
    // of a run cut by the row's end as they are.
    uint8_t* ink = held.ink.data() + kRadius;
    // The ink the print filter gives the row, in either form.
    if (bytesPerPixel_ == 1)
        ConvertGreyToInk(held.pixels.data(), ink, static_cast<size_t>(width_));
    else
        ConvertToInk(held.pixels.data(), ink, static_cast<size_t>(width_));
    for (int k = 1; k <= kRadius; ++k) {
        ink[-k] = ink[0];
        ink[width_ - 1 + k] = ink[width_ - 1];
    }
    // The padding past the copies stays 0 (no ink, not grey).
    held.grey = AnyGrey(ink, Blocks(width_));
    // A row's least and most ink are made only when a grey row near it needs them.
    held.extremesMade = false;
}

void EdgeSharpener::MakeExtremes(HeldRow& held)
{
    if (held.extremesMade)
        return;
    RunExtremes(held.ink.data(), held.least.data(), held.most.data(), Blocks(width_));
    held.extremesMade = true;
}

bool EdgeSharpener::PushRow(std::span<const uint8_t> row, const PageRowWriter& write)
{
    TakeRow(row, held_[rows_ % kSlots]);
    ++rows_;
    const long y = rows_ - 1 - kRadius;
    return y < 0 || WriteRow(y, rows_ - 1, write);
}

bool EdgeSharpener::Finish(const PageRowWriter& write)
{
    const long last = rows_ - 1;
    bool written = true;
    for (long y = std::max(0L, rows_ - kRadius); y <= last && written; ++y)
        written = WriteRow(y, last, write);
    rows_ = 0;
    return written;
}

// Writes row y; rows beyond the page's first and last (last) stand in as
// copies of them, which leaves the window's least and greatest as they are.
bool EdgeSharpener::WriteRow(long y, long last, const PageRowWriter& write)
{
    static_assert(kSlots == 5, "the run and row steps read windows of five pixels and five rows");
    HeldRow* window[kSlots];  // rows y - 2 .. y + 2
    for (int d = -kRadius; d <= kRadius; ++d)
        window[d + kRadius] = &held_[std::clamp(y + d, 0L, last) % kSlots];
    HeldRow& self = held_[y % kSlots];
    // A row without grey pixels goes out as it came.
    if (width_ == 0 || !self.grey)
        return write(self.pixels);

    const uint8_t* least[kSlots];
    const uint8_t* most[kSlots];
    for (int k = 0; k < kSlots; ++k) {
        MakeExtremes(*window[k]);
        least[k] = window[k]->least.data();
        most[k] = window[k]->most.data();
    }
    uint8_t* decided = decided_.data();
    const int blocks = Blocks(width_);
    DecideRow(self.ink.data() + kRadius, least, most, decided, marks_.data(), blocks);

    // Only pixels that change are written over, in the held row itself: its
    // samples are not needed again.
    uint8_t* pixels = self.pixels.data();
    const size_t bytesPerPixel = static_cast<size_t>(bytesPerPixel_);
    for (int b = 0; b < blocks; ++b) {
        if (marks_[static_cast<size_t>(b)] == 0)
            continue;
        const int end = std::min(width_, (b + 1) * kBlock);
        for (int i = b * kBlock; i < end; ++i) {
            if (decided[i] != 0) {
                const uint8_t value = decided[i] == 2 ? 0 : 255;
                std::memset(pixels + static_cast<size_t>(i) * bytesPerPixel, value, bytesPerPixel);
            }
        }
    }
    return write(self.pixels);
}
