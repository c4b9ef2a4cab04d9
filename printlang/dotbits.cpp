// Dots as bits in pixel order and their placement on the head line. Placing
// a whole line is one shift of a 1280-bit number: dot d of the head is bit
// 1279 - d of the number, whose bytes the head line holds highest first.
#include "printlang/dotbits.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "printlang/printhead.h"

namespace {

constexpr int kHeadBytes = kHeadLineBytes;

uint64_t WordOrZero(const PixelBits& bits, int index)
{
    return index >= 0 && index < kPixelBitWords ? bits[index] : 0;
}

// Word q of the pixel bits moved up by shift bits (down when negative).
uint64_t ShiftedWord(const PixelBits& bits, int q, int shift)
{
    const int whole = shift >= 0 ? shift / 64 : -((-shift + 63) / 64);
    const int part = shift - whole * 64;  // 0..63
    const uint64_t low = WordOrZero(bits, q - whole);
    if (part == 0)
        return low;
    return low << part | WordOrZero(bits, q - whole - 1) >> (64 - part);
}

}  // namespace

void ThresholdBits(const uint8_t* values, int pixels, const uint8_t thresholds[4], PixelBits& bits)
{
    std::memset(bits, 0, sizeof bits);
    int i = 0;
#if defined(__SSE2__)
    uint32_t four;
    std::memcpy(&four, thresholds, sizeof four);
    const __m128i limit = _mm_set1_epi32(static_cast<int>(four));
    for (; i + 16 <= pixels; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        // Unsigned v >= limit: the larger of the two is v.
        const __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), v);
        const auto mask = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(atLeast)));
        bits[i / 64] |= mask << (i % 64);
    }
#endif
    for (; i < pixels; ++i)
        bits[i / 64] |= static_cast<uint64_t>(values[i] >= thresholds[i & 3]) << (i % 64);
}

void PlaceBits(const PixelBits& bits, int pixels, int firstDot, uint8_t* lineBytes)
{
    if (pixels <= 0)
        return;
    PixelBits own;
    std::memcpy(own, bits, sizeof own);
    if (pixels < kPixelBitWords * 64) {
        own[pixels / 64] &= (uint64_t{1} << (pixels % 64)) - 1;
        for (int w = pixels / 64 + 1; w < kPixelBitWords; ++w)
            own[w] = 0;
    }
    // Pixel i becomes bit 1279 - firstDot + i of the head number.
    const int shift = kHeadDots - 1 - firstDot;
    for (int q = 0; q < kHeadDots / 64; ++q) {
        const uint64_t word = ShiftedWord(own, q, shift);
        if (word == 0)
            continue;
        // Bits 64q .. 64q + 63 are head bytes 159 - 8q down to 152 - 8q.
        uint8_t* at = lineBytes + kHeadBytes - 8 - 8 * q;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint64_t head;
        std::memcpy(&head, at, sizeof head);
        head |= __builtin_bswap64(word);
        std::memcpy(at, &head, sizeof head);
#else
        for (int b = 0; b < 8; ++b)
            at[7 - b] |= static_cast<uint8_t>(word >> (8 * b));
#endif
    }
}
