// Error diffusion of many lines in the 16-bit lanes of one or two vectors.
// A pixel needs the errors of the line above up to one pixel to its right,
// so line k runs two pixels behind line k - 1: at step s lane k works on
// pixel s - 2k, and the below-row error a lane has just finished is the
// current-row error the lane beneath needs at the next step. Errors stay in
// registers; only the ink values and the dots are turned between lines and
// lanes, sixteen by sixteen bytes at a time. With two vectors the second
// works on lines 16 to 31 and the two chains of dependent steps overlap.
#include "printlang/widediffusion.h"

#include <algorithm>
#include <cstring>


#if defined(__x86_64__) || defined(__i386__)
#define VD_WIDE_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int kLag = 2;
constexpr int kLanes = 16;  // 16-bit lanes of one vector

// Steps past the last pixel until the last lane of lines lines has finished
// its row: it starts 2 x (lines - 1) steps late and needs two steps beyond
// its last pixel.
constexpr int TrailSteps(int lines)
{
    return kLag * (lines - 1) + 2;
}

static_assert(kWideMaxSteps == (kHeadDots + TrailSteps(kWideLines) + 15) / 16 * 16);

}  // namespace

#ifdef VD_WIDE_X86

namespace {

// Two tiles of sixteen rows of sixteen bytes, one in each half of the
// registers, become their columns: r[j] then holds column j of both tiles.
__attribute__((target("avx2"), always_inline)) inline void TransposeTiles(__m256i r[16])
{
    // Pairs of rows, byte by byte: a[i] holds columns 0..7 of rows 2i and
    // 2i + 1, a[i + 8] columns 8..15.
    __m256i a[16];
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        a[i + 8] = _mm256_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    // Four rows: b[4g + m] holds rows 4m..4m+3 of columns 4g..4g+3.
    __m256i b[16];
    for (int m = 0; m < 4; ++m) {
        b[m] = _mm256_unpacklo_epi16(a[2 * m], a[2 * m + 1]);
        b[4 + m] = _mm256_unpackhi_epi16(a[2 * m], a[2 * m + 1]);
        b[8 + m] = _mm256_unpacklo_epi16(a[8 + 2 * m], a[8 + 2 * m + 1]);
        b[12 + m] = _mm256_unpackhi_epi16(a[8 + 2 * m], a[8 + 2 * m + 1]);
    }
    // Eight rows, then all sixteen: one column per register.
    for (int g = 0; g < 4; ++g) {
        const __m256i top01 = _mm256_unpacklo_epi32(b[4 * g], b[4 * g + 1]);      // rows 0..7, columns 4g, 4g+1
        const __m256i top23 = _mm256_unpackhi_epi32(b[4 * g], b[4 * g + 1]);      // rows 0..7, columns 4g+2, 4g+3
        const __m256i low01 = _mm256_unpacklo_epi32(b[4 * g + 2], b[4 * g + 3]);  // rows 8..15
        const __m256i low23 = _mm256_unpackhi_epi32(b[4 * g + 2], b[4 * g + 3]);
        r[4 * g] = _mm256_unpacklo_epi64(top01, low01);
        r[4 * g + 1] = _mm256_unpackhi_epi64(top01, low01);
        r[4 * g + 2] = _mm256_unpacklo_epi64(top23, low23);
        r[4 * g + 3] = _mm256_unpackhi_epi64(top23, low23);
    }
}

// Lines 0..15 and 16..31 into the steps: step s gets the ink values of all
// lanes from column s of the shifted lines.
__attribute__((target("avx2"))) void SkewInput(WideScratch& w, const uint8_t* values, size_t stride, int lines, int pixels, int steps)
{
    for (int k = 0; k < lines; ++k) {
        uint8_t* row = w.rows[k];
        std::memset(row, 0, static_cast<size_t>(steps));
        std::memcpy(row + kLag * k, values + static_cast<size_t>(k) * stride, static_cast<size_t>(pixels));
    }
    // With sixteen lines the upper tile holds whatever rows 16..31 held; its
    // lanes are not used.
    for (int c = 0; c < steps; c += 16) {
        __m256i r[16];
        for (int k = 0; k < 16; ++k)
            r[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(&w.rows[kLanes + k][c]),
                                       reinterpret_cast<const __m128i*>(&w.rows[k][c]));
        TransposeTiles(r);
        for (int j = 0; j < 16; ++j)
            _mm256_store_si256(reinterpret_cast<__m256i*>(w.steps[c + j]), r[j]);
    }
}

// The dots of the steps back into lines, and each line's dots as bits.
__attribute__((target("avx2"))) void CollectDots(WideScratch& w, int lines, int pixels, int steps, PixelBits* bits)
{
    for (int c = 0; c < steps; c += 16) {
        __m256i r[16];
        for (int j = 0; j < 16; ++j)
            r[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(w.steps[c + j]));
        TransposeTiles(r);
        for (int k = 0; k < 16; ++k)
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(&w.rows[kLanes + k][c]),
                                 reinterpret_cast<__m128i*>(&w.rows[k][c]), r[k]);
    }
    for (int k = 0; k < lines; ++k) {
        const uint8_t* dots = w.rows[k] + kLag * k;
        PixelBits& out = bits[k];
        std::memset(out, 0, sizeof out);
        for (int i = 0; i < pixels; i += 32) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dots + i));
            const auto mask = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(d)));
            out[i / 64] |= mask << (i % 64);
        }
        // The last group may have read past the line.
        if (pixels % 64 != 0)
            out[pixels / 64] &= (uint64_t{1} << (pixels % 64)) - 1;
    }
    _mm256_zeroupper();
}

// The state of sixteen lanes, and one step of them: the dots of the step's
// pixels and the errors they pass on.
struct Lanes {
    __m256i pixel;     // the pixel each lane works on
    __m256i fromLeft;  // 7 x the error of each lane's pixel before
    __m256i e1;        // error of the pixel before
    __m256i e2;        // error of the pixel two before
    __m256i below;     // below-row error each lane finished at the last step
};

struct StepConstants {
    __m256i ones, fifteen, threshold, full, before, end;
};

// One step of sixteen lanes; returns the lanes that print a dot. Between
// the first step at which every lane has reached its line and the step at
// which the first lane leaves it, no lane lies outside its line (kEdges
// false) and the pixel numbers are not kept.
template <bool kEdges>
__attribute__((target("avx2"), always_inline)) inline __m256i Step(Lanes& lanes, __m256i ink, __m256i current,
                                                                 const StepConstants& k)
{
    // t = ink + (current + fromLeft) / 16, the division truncating toward zero.
    const __m256i sum = _mm256_add_epi16(current, lanes.fromLeft);
    const __m256i rounding = _mm256_and_si256(_mm256_srai_epi16(sum, 15), k.fifteen);
    const __m256i t = _mm256_add_epi16(ink, _mm256_srai_epi16(_mm256_add_epi16(sum, rounding), 4));
    __m256i above = _mm256_cmpgt_epi16(t, k.threshold);
    // Above 255 or below 0 (and outside the line) nothing is carried.
    __m256i carried = _mm256_cmpeq_epi16(_mm256_min_epu16(t, k.full), t);
    if constexpr (kEdges) {
        const __m256i inside =
            _mm256_and_si256(_mm256_cmpgt_epi16(lanes.pixel, k.before), _mm256_cmpgt_epi16(k.end, lanes.pixel));
        carried = _mm256_and_si256(carried, inside);
        lanes.pixel = _mm256_add_epi16(lanes.pixel, k.ones);
        const __m256i error = _mm256_and_si256(_mm256_sub_epi16(t, _mm256_and_si256(above, k.full)), carried);
        above = _mm256_and_si256(above, inside);
        lanes.fromLeft = _mm256_sub_epi16(_mm256_slli_epi16(error, 3), error);
        lanes.below = _mm256_add_epi16(
            _mm256_add_epi16(lanes.e2, _mm256_add_epi16(_mm256_slli_epi16(lanes.e1, 2), lanes.e1)),
            _mm256_add_epi16(_mm256_slli_epi16(error, 1), error));
        lanes.e2 = lanes.e1;
        lanes.e1 = error;
        return above;
    } else {
        const __m256i error = _mm256_and_si256(_mm256_sub_epi16(t, _mm256_and_si256(above, k.full)), carried);
        lanes.fromLeft = _mm256_sub_epi16(_mm256_slli_epi16(error, 3), error);
        lanes.below = _mm256_add_epi16(
            _mm256_add_epi16(lanes.e2, _mm256_add_epi16(_mm256_slli_epi16(lanes.e1, 2), lanes.e1)),
            _mm256_add_epi16(_mm256_slli_epi16(error, 1), error));
        lanes.e2 = lanes.e1;
        lanes.e1 = error;
        return above;
    }
}

// Lane 0 takes lead's lane 7 (low half), lane k > 0 the below-row error of
// lane k - 1 of the step before.
__attribute__((target("avx2"), always_inline)) inline __m256i ShiftedDown(__m256i below, __m256i lower)
{
    return _mm256_alignr_epi8(below, lower, 14);
}

// Steps from .. to - 1 of the lanes of kVectors vectors: the ink values are
// taken from and the dots left in the scratch steps.
template <int kVectors, bool kEdges>
__attribute__((target("avx2"), always_inline)) inline void RunSteps(WideScratch& w, int from, int to, Lanes& a, Lanes& b,
                                                                    const StepConstants& k)
{
    for (int s = from; s < to; ++s) {
        // The first line's current row comes in lane 7 of a loaded half.
        const __m256i lead = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&w.firstRow[kWideFirstRowLead + s - 7])));
        const __m256i currentA = ShiftedDown(a.below, _mm256_permute2x128_si256(a.below, lead, 0x02));
        if constexpr (kVectors == 2) {
            // Lines 16 to 31: lane 0 takes lane 15 of the first vector.
            const __m256i currentB = ShiftedDown(b.below, _mm256_permute2x128_si256(b.below, a.below, 0x03));
            const __m256i ink = _mm256_load_si256(reinterpret_cast<const __m256i*>(w.steps[s]));
            const __m256i dotA = Step<kEdges>(a, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(ink)), currentA, k);
            const __m256i dotB = Step<kEdges>(b, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(ink, 1)), currentB, k);
            const __m256i dots = _mm256_permute4x64_epi64(_mm256_packs_epi16(dotA, dotB), 0xD8);
            _mm256_store_si256(reinterpret_cast<__m256i*>(w.steps[s]), dots);
            w.lastLane[s] = static_cast<int16_t>(_mm256_extract_epi16(b.below, 15));
        } else {
            const __m256i ink = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(w.steps[s])));
            const __m256i dotA = Step<kEdges>(a, ink, currentA, k);
            const __m256i dots = _mm256_permute4x64_epi64(_mm256_packs_epi16(dotA, dotA), 0x08);
            _mm_store_si128(reinterpret_cast<__m128i*>(w.steps[s]), _mm256_castsi256_si128(dots));
            w.lastLane[s] = static_cast<int16_t>(_mm256_extract_epi16(a.below, 15));
        }
    }
}

template <int kVectors>
__attribute__((target("avx2"))) void DiffuseSteps(WideScratch& w, int pixels, int steps)
{
    const StepConstants k{_mm256_set1_epi16(1),   _mm256_set1_epi16(15),
                          _mm256_set1_epi16(128), _mm256_set1_epi16(255),
                          _mm256_set1_epi16(-1),  _mm256_set1_epi16(static_cast<int16_t>(pixels))};
    const __m256i zero = _mm256_setzero_si256();
    const __m256i startA = _mm256_setr_epi16(0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -20, -22, -24, -26, -28, -30);
    const __m256i startB = _mm256_sub_epi16(startA, _mm256_set1_epi16(2 * kLanes));
    Lanes a{startA, zero, zero, zero, zero};
    Lanes b{startB, zero, zero, zero, zero};
    // Every lane is inside its line from the step the last lane starts to
    // the step the first lane ends.
    const int allIn = std::min(kLag * (kVectors * kLanes - 1), steps);
    const int firstOut = std::max(allIn, std::min(pixels, steps));
    RunSteps<kVectors, true>(w, 0, allIn, a, b, k);
    RunSteps<kVectors, false>(w, allIn, firstOut, a, b, k);
    const __m256i at = _mm256_set1_epi16(static_cast<int16_t>(firstOut));
    a.pixel = _mm256_add_epi16(startA, at);
    b.pixel = _mm256_add_epi16(startB, at);
    RunSteps<kVectors, true>(w, firstOut, steps, a, b, k);
    _mm256_zeroupper();
}

}  // namespace

bool WideDiffusionAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void DiffuseWide(WideScratch& w, const uint8_t* values, size_t stride, int lines, int pixels, int32_t* errorRow,
                 PixelBits* bits)
{
    lines = lines == kWideLines ? kWideLines : kWideLinesFew;
    pixels = std::clamp(pixels, 0, kHeadDots);
    const int trail = TrailSteps(lines);
    const int steps = (pixels + trail + 15) / 16 * 16;
    SkewInput(w, values, stride, lines, pixels, steps);
    // The entries before the first step stay 0.
    int16_t* first = w.firstRow + kWideFirstRowLead;
    for (int s = 0; s < pixels; ++s)
        first[s] = static_cast<int16_t>(errorRow[s]);
    std::fill(first + pixels, first + steps, int16_t{0});
    if (lines == kWideLines)
        DiffuseSteps<2>(w, pixels, steps);
    else
        DiffuseSteps<1>(w, pixels, steps);
    CollectDots(w, lines, pixels, steps, bits);
    // The last lane finished below-row entry i at step i + trail - 1.
    const int16_t* finished = w.lastLane + trail - 1;
    for (int i = 0; i <= pixels; ++i)
        errorRow[i] = finished[i];
    std::fill(errorRow + pixels + 1, errorRow + kErrorRowSize, 0);
}

#else

bool WideDiffusionAvailable()
{
    return false;
}

void DiffuseWide(WideScratch&, const uint8_t*, size_t, int, int, int32_t*, PixelBits*) {}

#endif
