// The job loop: pages and copies into one spool file per sheet, then the init
// file and the spool files to the output.
#pragma once

#include <cstddef>

#include "common/status.h"

struct FilterJob;

// Reads every page of the job's input and makes nCopies sheets of each (one
// when collated), then sends the job to its output. A job that failed
// half-way sends nothing. The job's status: its code is the filter
// program's exit status (0 when at least one page was read, also when the
// job then stopped; 1 when the input held no page), its message the job's
// first failure, as said on the job's messages. Ok when the job was sent
// whole.
Status RunJob(FilterJob& job);

// The same job step by step, for a caller that hands the pages over as they
// come (RunJob is BeginJob, PrintNextPage until it answers 0 or -1, then
// EndJob). BeginJob: Ok, or the failure that stopped the job before its
// first page (said; nothing goes out; EndJob is not needed, and RunJob's
// status then has code 0). PrintNextPage: 1 when a page was read and
// printed, 0 when the input holds no further page, -1 when the job has
// stopped (the job's status says why). EndJob: what RunJob answers.
Status BeginJob(FilterJob& job);
[[nodiscard]] int PrintNextPage(FilterJob& job);
Status EndJob(FilterJob& job);

// The one place a failure of the job's steps is said: on the job's messages,
// the first one kept as the job's failure. An Ok status says nothing.
void NoteFailure(FilterJob& job, const Status& failure);

// Creates the copy file "%08lx%05lx" (seconds and microseconds of the time)
// in TMPDIR, default /tmp, exclusively with mode 0600. Returns its
// descriptor with the path left in path (cut to size - 2 characters), or -1.
int CreateCopyFile(char* path, size_t size);
