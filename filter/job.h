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

// The same job step by step, for a caller that hands the pages over as they
// come (RunJob is BeginJob, PrintNextPage until it answers 0 or -1, then
// EndJob). BeginJob: 0, or -1 when the job stopped before its first page
// (nothing goes out; RunJob answers 0 then). PrintNextPage: 1 when a page
// was read and printed, 0 when the input holds no further page, -1 when the
// job has stopped. EndJob: what RunJob answers.
int BeginJob(FilterJob& job);
int PrintNextPage(FilterJob& job);
int EndJob(FilterJob& job);

// Creates the copy file "%08lx%05lx" (seconds and microseconds of the time)
// in TMPDIR, default /tmp, exclusively with mode 0600. Returns its
// descriptor with the path left in path (cut to size - 2 characters), or -1.
int CreateCopyFile(char* path, size_t size);
