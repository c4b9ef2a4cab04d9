// Process resources of the filter program: the termination handler of a
// cancelled job and the marker file.
#pragma once

struct FilterJob;

// The termination handler: 600 zero bytes to standard output, then exit
// status 0, after removing the armed job's work files. Only async-signal-safe
// calls.
[[noreturn]] void OnTerminate(int signal);

// Installs OnTerminate for SIGTERM for job (at each sheet start). Only the
// filter program's jobs do: a process that runs jobs for others keeps its
// signals.
void ArmTerminationHandler(const FilterJob& job);

// Ignores SIGTERM (after a sheet has ended).
void IgnoreTermination();

// Deletes the marker file; a missing file is no error.
void ReleaseSharedMarker();
