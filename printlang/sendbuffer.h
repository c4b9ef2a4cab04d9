// The send buffer: the encoded raster bytes of a sheet collected in front of
// its spool file and written there in large pieces.
#pragma once

#include <cstdint>
#include <cstdio>

#include "printlang/records.h"

// Gives the buffer its 16448 bytes (once; kept until FreeSendBuffer) and
// empties it. Returns 0, or 1 after reporting "ERROR: Insufficient memory!".
int AllocSendBuffer(SendBuffer& buffer, int32_t model);

// Empties the buffer (used = 0).
void ResetSendBuffer(SendBuffer& buffer);

// Writes the buffered bytes to spool and empties the buffer. Returns 0, or 1
// when there is no buffer or spool file, or the write fails (the bytes stay).
int FlushBuffer(SendBuffer& buffer, FILE* spool);

// Appends length bytes, first flushing into spool when they would take the
// buffer past 16384 bytes. Returns 0, or the failed flush's result after
// reporting it and dropping the buffered bytes; also 1 (reported) when the
// bytes cannot fit.
int SendBufferAppend(SendBuffer& buffer, FILE* spool, int32_t length, const uint8_t* bytes);

// Releases the buffer; model, data and used become 0.
void FreeSendBuffer(SendBuffer& buffer);
