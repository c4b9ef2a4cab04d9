// Process resources of the filter: the send buffer in front of the spool
// file, the termination handler and the marker file.
#pragma once

#include <cstdint>

#include "filter/records.h"

// Allocates g_SendBuffer's 16448 bytes; returns 0, or 1 after reporting
// "ERROR: Insufficient memory!".
int AllocSendBuffer(int32_t model);

// Empties the buffer (used = 0).
void ResetSendBuffer();

// Hands the buffer to the installed FlushBuffer operation, ignoring its result.
void FlushSendBuffer();

// SendBufferAppend (declared with the records, filter/records.h) appends
// length bytes, first flushing when they would take the buffer past 16384
// bytes. Returns 0, or the failed flush's result after reporting it and
// dropping the buffered bytes; also 1 (reported) when the bytes cannot fit.

// Releases the buffer; model, data and used become 0.
void FreeSendBuffer();

// The termination handler: 600 zero bytes to standard output, then exit
// status 0, after removing the job's work files. Only async-signal-safe calls.
[[noreturn]] void OnTerminate(int signal);

// Installs OnTerminate for SIGTERM (at each sheet start).
void ArmTerminationHandler();

// Ignores SIGTERM (after a sheet has ended).
void IgnoreTermination();

// Deletes the marker file; a missing file is no error.
void ReleaseSharedMarker();
