// Raster line encoding: one block of ink lines becomes raster line commands
// appended to the send buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/status.h"
#include "printlang/halftone.h"
#include "printlang/lineadjust.h"
#include "printlang/packbits.h"
#include "printlang/printhead.h"
#include "printlang/records.h"
#include "printlang/tone.h"

// Lines halftoned together.
constexpr int kRasterGroupLines = 32;

// Everything the raster encoder of one job keeps from line to line: the tone
// tables, the error diffusion rows, the lines held for line adjustment, and
// its working storage (the command being built, the halftoned head lines of
// a group, the lines the line adjuster gives back).
struct RasterState {
    ToneTables tone;
    DiffusionState diffusion;
    LineAdjustState lineAdjust;
    uint8_t command[kRasterCommandMax] = {};
    uint8_t headLines[kRasterGroupLines][kHeadLineBytes] = {};
    uint8_t adjusted[2][kHeadLineBytes] = {};
};

// Encodes the block's lines that lie within the printable length: mirror,
// tone, halftone, placement on the head, line adjustment, compression, each
// line command appended to the send buffer, which flushes into spool. Changes
// the block buffer in place (mirroring and tone). Ok, or the send buffer's
// failure: the first append that fails ends the block (the sheet is lost).
Status SendBlock(RasterState& state, SendBuffer& buffer, FILE* spool, PrintJobParams& params);
