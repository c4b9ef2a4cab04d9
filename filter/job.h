// The job loop: pages and copies into one spool file per sheet, then the init
// file and the spool files to the output.
#pragma once

#include <cstddef>

struct FilterJob;

// Reads every page of the job's input and makes nCopies sheets of each (one
// when collated), then sends the job to its output. 0 when at least one page
// was read, 1 when the input held no page. A job that failed half-way sends
// nothing.
int RunJob(FilterJob& job);

// Creates the copy file "%08lx%05lx" (seconds and microseconds of the time)
// in TMPDIR, default /tmp, exclusively with mode 0600. Returns its
// descriptor with the path left in path (cut to size - 2 characters), or -1.
int CreateCopyFile(char* path, size_t size);
