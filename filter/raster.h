// Raster line encoding: one block of ink lines becomes raster line commands
// appended to the send buffer.
#pragma once

#include "filter/records.h"

// Encodes the block's lines that lie within the printable length: mirror,
// tone, halftone, placement on the head, line adjustment, compression, each
// line command appended to the send buffer. Changes the block buffer in
// place (mirroring and tone). Returns 0.
int SendBlock(PrintJobParams& params);
