// The common error messages of the filter and the settings tool: one fixed
// English text per DriverErrorCode on standard error.
#pragma once

#include <cstdio>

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
// The same message written to out (a job's messages) instead.
DriverErrorCode ReportDriverError(FILE* out, DriverErrorCode code, const char* subject);
