// The debug facility shared by every program: two trace hooks that do nothing
// in the delivered programs, and the append-only debug log writer.
#pragma once

// Debug message hook; ignores its arguments and returns 0.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Function-entry hook; does nothing.
void TraceEnter(const char* module, const char* function);

// Appends one formatted message to "/tmp/vdinkjet_lprng_debuglog.txt" and
// returns the number of characters written. An open or write failure prints a
// line on standard output and ends the process with status 1.
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
