// Page trimming of blank lines on continuous tape, and rotation by 180
// degrees, through work files in /var/tmp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/status.h"
#include "filter/records.h"

struct FilterJob;

// Lines a trimmed label never falls below: the bottom rule stops there and
// the top rule leaves at least this many lines below it.
constexpr int kMinTrimmedLines = 141;

// Reads the page from the job's input, writes its kept lines to the trim file
// and shortens nLength, nPrintLength, nBlockCount and nLastBlockLines. Sheet
// 1 records the job's untrimmed page length; every page starts from it. Ok,
// or the failure "ERROR: Could not open the temporary file for" (kErrWorkFile)
// when the trim file cannot be made or written whole (the page is read all
// the same), or "ERROR: Allocate memory failed." (kErrNoMemory).
Status TrimPage(FilterJob& job, int sheet);

// Writes the job's nLength x nWidth ink values from source into its rotation
// file in reverse order. fromTrim 1: source is the trim file (stored ink values, as
// many as it holds); otherwise the input (all pixels or nothing), whose page
// has the form inputForm. A source that ends early leaves the rotation file
// empty. Ok, or the failure "Error: Failed to  open the temporary file"
// (kErrWorkFile) when the rotation file cannot be made or written whole, or
// "ERROR: Allocate memory failed." (kErrNoMemory).
Status RotatePage(FilterJob& job, FILE* source, int fromTrim, PageForm inputForm);

// Number of leading bytes equal to value, 0 .. count.
int CountLeadingBytes(const uint8_t* bytes, int count, uint8_t value);
