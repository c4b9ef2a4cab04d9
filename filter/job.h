// The job loop: pages and copies into one spool file per sheet, then the init
// file and the spool files to the output.
#pragma once

#include <cstddef>

#include "filter/records.h"

// 0 when at least one page was read, 1 when the input held no page.
int RunJob(FilterArgs& args);

// Creates the copy file in TMPDIR; returns its descriptor or -1.
int CreateCopyFile(char* path, size_t size);
