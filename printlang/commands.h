// The printer's job and sheet commands: the init file's reset and label
// record, the sheet header in the spool file and the header file, and the
// sheet end byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/status.h"
#include "printlang/records.h"

// The zero bytes that come first in the init file, ahead of the reset.
constexpr size_t kZeroRunBytes = 350;

// Writes the init commands and label record into output.InitFile (nothing
// when it is not open), and the sheet header into output.SpoolFile and the
// header file at headerFilePath. Ok, or the failure "ERROR: Send command
// failed." (kErrSendCommand).
Status StartJob(const PrintJobParams& params, const JobOutputState& output, const char* headerFilePath);

// The end-of-sheet byte into spool (last 0: more sheets follow). Ok (also
// without a spool file), or the spool write failure when it cannot be
// written.
Status EndPage(FILE* spool, int16_t last);
