// Page trimming of blank lines on continuous tape, and rotation by 180
// degrees, through work files in /var/tmp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "filter/records.h"

struct FilterJob;

// Lines a trimmed label never falls below: the bottom rule stops there and
// the top rule leaves at least this many lines below it.
constexpr int kMinTrimmedLines = 141;

// Reads the page from the job's input, writes its kept lines to the trim file
// and shortens nLength, nPrintLength, nBlockCount and nLastBlockLines. Sheet
// 1 records the job's untrimmed page length; every page starts from it.
void TrimPage(FilterJob& job, int sheet);

// Writes the job's nLength x nWidth ink values from source into its rotation
// file in reverse order. fromTrim 1: source is the trim file (stored ink values, as
// many as it holds); otherwise the input (all pixels or nothing), whose page
// has the form inputForm.
void RotatePage(FilterJob& job, FILE* source, int fromTrim, PageForm inputForm);

// Number of leading bytes equal to value, 0 .. count.
int CountLeadingBytes(const uint8_t* bytes, int count, uint8_t value);
