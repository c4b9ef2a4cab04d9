// The common error messages of the filter and the settings tool: one fixed
// English text per DriverErrorCode on standard error.
#pragma once

#include <cstdio>

#include "common/status.h"

using DriverErrorCode = unsigned int;

enum : DriverErrorCode {
    kErrNone = 0,
    kErrCannotOpen = 1,
    kErrInvalidOption = 2,
    kErrException = 3,
    kErrNoSection = 4,
    kErrBadRcSection = 5,
    kErrBadPaperInf = 6,
    kErrNoPaperInf = 7,
    kErrUnsupportedModel = 8,
    kErrNoMemory = 9,
    kErrPrintPhase = 10,
    kErrProhibited = 11,
    kErrOutOfRange = 12,
};

// Prints the message of code (with subject where the text takes one) and
// returns code unchanged. Codes 0 and above 12 print nothing.
DriverErrorCode ReportDriverError(DriverErrorCode code, const char* subject);
// Where one job's messages go: the stream the filter program writes them on
// (its standard error) and the job's first failure, kept as the job's
// status, so that a caller in the same process learns why the job failed
// without reading the messages back.
struct MessageSink {
    FILE* stream = stderr;
    Status failure;
};

// Writes text on the sink's stream (standard error without a sink); the
// first text said becomes the sink's failure, without its "ERROR:" or
// "Error:" and its line feed.
void Say(MessageSink* sink, const char* text);

// The message of code said on sink; returns code unchanged.
DriverErrorCode ReportDriverError(MessageSink* sink, DriverErrorCode code, const char* subject);
