// The common error messages of the filter and the settings tool: one fixed
// English text per DriverErrorCode, and the one place where a failure's
// message is written for the user to read.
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
    // The failures of a print job's steps. Their messages are the job's own
    // texts, which the failing step gives with its Status; there is no fixed
    // text for them here.
    kErrSendData = 13,     // the output did not take the job
    kErrSpoolWrite = 14,   // a sheet's spool file lost bytes
    kErrWorkFile = 15,     // a work file (init, header, trim, rotation, copy, split) failed
    kErrSendCommand = 16,  // the printer commands of a sheet could not be written
};

// The fixed text of code (with subject where the text takes one) as a
// failure of that code. Code 0 is Ok; codes above 12 have no text: the
// failure carries no message.
Status DriverError(DriverErrorCode code, const char* subject);

// Where one job's messages go: the stream the filter program writes them on
// (its standard error) and the job's first failure, kept as the job's
// status, so that a caller in the same process learns why the job failed
// without reading the messages back.
struct MessageSink {
    FILE* stream = stderr;
    Status failure;
};

// The one place a failure is said: writes the failure's message (one or
// more lines, each as the filter program prints it) on the sink's stream
// (standard error without a sink). The first failure said becomes the
// sink's failure: its code, and its first line without its "ERROR:" or
// "Error:" and its line feed. An Ok status says nothing. A message that the
// stream does not take is lost, but not the failure: the sink keeps it.
void Say(MessageSink* sink, const Status& failure);

