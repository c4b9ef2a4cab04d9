// Vertical line adjustment: widens one-dot vertical strokes by looking at
// three consecutive head lines.
#pragma once

#include <cstdint>

#include "printlang/printhead.h"

// The lines a job's line adjuster holds back: rows[0] the oldest, rows[2]
// the newest; held of them are in use.
struct LineAdjustState {
    uint8_t rows[3][kHeadLineBytes] = {};
    int held = 0;
};

// Starts a block: no line held.
void StartLineAdjust(LineAdjustState& state);

// Takes one head line; returns true with the line to send now in out (the
// line that came in two lines earlier), or false while fewer than three
// lines have come in. out must not be line.
bool AdjustLine(LineAdjustState& state, const uint8_t* line, uint8_t* out);

// Gives back the lines still held, oldest first, after widening every
// single-dot byte; returns their count (0..2). Nothing is held afterwards.
int FinishLineAdjust(LineAdjustState& state, uint8_t out[2][kHeadLineBytes]);

// The widening of every single-dot byte of one line on its own, as applied to
// the lines left at the end of a block.
void WidenLineEdges(uint8_t* line);
