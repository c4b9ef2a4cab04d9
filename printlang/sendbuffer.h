// The send buffer: the encoded raster bytes of a sheet collected in front of
// its spool file and written there in large pieces.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/status.h"
#include "printlang/records.h"

// The failure of a write into a sheet's spool file: the bytes of the sheet
// are incomplete (kErrSpoolWrite, "ERROR: Sending data failed!").
Status SpoolWriteFailure();

// Gives the buffer its 16448 bytes (once; kept until FreeSendBuffer) and
// empties it. Ok, or the failure "ERROR: Insufficient memory!" (kErrNoMemory).
Status AllocSendBuffer(SendBuffer& buffer, int32_t model);

// Empties the buffer (used = 0).
void ResetSendBuffer(SendBuffer& buffer);

// Writes the buffered bytes to spool and empties the buffer. Ok, or the spool
// write failure when there is no buffer or spool file or the write fails
// (the bytes stay).
Status FlushBuffer(SendBuffer& buffer, FILE* spool);

// Appends length bytes, first flushing into spool when they would take the
// buffer past 16384 bytes. Ok, or the spool write failure: the flush failed
// (the buffered bytes are dropped) or the bytes cannot fit.
Status SendBufferAppend(SendBuffer& buffer, FILE* spool, int32_t length, const uint8_t* bytes);

// Releases the buffer; model, data and used become 0.
void FreeSendBuffer(SendBuffer& buffer);
