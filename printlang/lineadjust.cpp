// Vertical line adjustment: a one-dot stroke that runs through three
// consecutive head lines gains the neighbouring dot toward the start of the
// line, so that thin vertical lines print two dots wide.
#include "printlang/lineadjust.h"

#include <array>
#include <cstring>

namespace {

// The neighbour toward the line start of a lone dot 02..40 is added; a lone
// 01 or 80 has its neighbour in another byte and stays here.
constexpr std::array<uint8_t, 256> MakeWidening()
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(v);
    for (int k = 1; k <= 6; ++k)
        table[1 << k] = static_cast<uint8_t>((1 << k) | (1 << (k + 1)));
    return table;
}

constexpr std::array<uint8_t, 256> kWiden = MakeWidening();

constexpr bool IsSingleDot(uint8_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

void WidenColumn(LineAdjustState& state, int x, uint8_t m, const uint8_t* line, uint8_t* out)
{
    uint8_t* r0 = state.rows[0];
    uint8_t* r1 = state.rows[1];
    uint8_t* r2 = state.rows[2];
    const uint8_t widened = kWiden[m];
    if (r1[x] == m && r2[x] == m)
        r0[x] |= widened;
    if (r0[x] != m)
        return;
    r1[x] |= widened;
    r2[x] |= widened;
    r0[x] = m | widened;
    if (m == 0x80) {
        // The neighbour of the first dot of a byte is the last dot of the
        // byte before, unless that byte's next-to-last dot already prints.
        if (x >= 1 && (out[x - 1] & 0x02) == 0) {
            out[x - 1] |= 0x01;
            r1[x - 1] |= 0x01;
            r2[x - 1] |= 0x01;
        }
    } else if (m == 0x01) {
        const bool nextStartsWithDot = x + 1 < kHeadLineBytes && (line[x + 1] & 0x80) != 0;
        if (!nextStartsWithDot) {
            r0[x] = 0x03;
            r1[x] |= 0x02;
            r2[x] |= 0x02;
        }
    }
}

}  // namespace

void StartLineAdjust(LineAdjustState& state)
{
    std::memset(state.rows, 0, sizeof state.rows);
    state.held = 0;
}

bool AdjustLine(LineAdjustState& state, const uint8_t* line, uint8_t* out)
{
    if (state.held < 2) {
        std::memcpy(state.rows[state.held], line, kHeadLineBytes);
        ++state.held;
        return false;
    }
    uint8_t* r0 = state.rows[0];
    uint8_t* r1 = state.rows[1];
    uint8_t* r2 = state.rows[2];
    std::memcpy(r2, line, kHeadLineBytes);
    for (int x = 0; x < kHeadLineBytes; ++x) {
        const uint8_t m = r0[x] & r1[x] & r2[x];
        if (IsSingleDot(m))
            WidenColumn(state, x, m, line, out);
        out[x] = r0[x];
    }
    std::memcpy(r0, r1, kHeadLineBytes);
    std::memcpy(r1, r2, kHeadLineBytes);
    return true;
}

void WidenLineEdges(uint8_t* line)
{
    line[0] = kWiden[line[0]];
    for (int i = 1; i < kHeadLineBytes; ++i) {
        line[i] = kWiden[line[i]];
        if (line[i] == 0x80 && (line[i - 1] & 0x02) == 0)
            line[i - 1] |= 0x01;
    }
}

int FinishLineAdjust(LineAdjustState& state, uint8_t out[2][kHeadLineBytes])
{
    const int count = state.held;
    for (int k = 0; k < count; ++k) {
        std::memcpy(out[k], state.rows[k], kHeadLineBytes);
        WidenLineEdges(out[k]);
    }
    state.held = 0;
    return count;
}
