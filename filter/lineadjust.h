// Vertical line adjustment: widens one-dot vertical strokes by looking at
// three consecutive head lines.
#pragma once

#include <cstdint>

constexpr int kHeadLineBytes = 160;

void StartLineAdjust();

// Takes one line; returns a line to send now (into out) or nothing (false).
bool AdjustLine(const uint8_t* line, uint8_t* out);

// Gives back the lines still held, oldest first; returns their count (0..2).
int FinishLineAdjust(uint8_t out[2][kHeadLineBytes]);
