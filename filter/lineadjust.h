// Vertical line adjustment: widens one-dot vertical strokes by looking at
// three consecutive head lines.
#pragma once

#include <cstdint>

constexpr int kHeadLineBytes = 160;

// Starts a block: no line held.
void StartLineAdjust();

// Takes one head line; returns true with the line to send now in out (the
// line that came in two lines earlier), or false while fewer than three
// lines have come in. out must not be line.
bool AdjustLine(const uint8_t* line, uint8_t* out);

// Gives back the lines still held, oldest first, after widening every
// single-dot byte; returns their count (0..2). Nothing is held afterwards.
int FinishLineAdjust(uint8_t out[2][kHeadLineBytes]);

// The widening of every single-dot byte of one line on its own, as applied to
// the lines left at the end of a block.
void WidenLineEdges(uint8_t* line);
