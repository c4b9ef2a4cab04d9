// Page trimming of blank lines on continuous tape, and rotation by 180
// degrees, through work files in /var/tmp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "filter/records.h"

void TrimPage(FilterArgs& args, int sheet);
void RotatePage(FILE* source, PrintJobParams& params, int fromTrim);
int CountLeadingBytes(const uint8_t* bytes, int count, uint8_t value);
