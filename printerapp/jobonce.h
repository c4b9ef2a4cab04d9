// Each job printed at most once: PAPPL 1.3.1 can hand one job to two
// threads at once, or start a job that a cancel has already ended.
#pragma once

#include <pappl/pappl.h>

enum class JobStart {
    First,        // this thread prints the job
    SecondStart,  // the job has started before: this start prints nothing
    AlreadyEnded  // a cancel ended the job before it started: nothing is printed
};

// Claims the job for the calling thread at the start of the job; a second
// start of the same job on the printer, and a job that ended before its
// start, are logged.
JobStart ClaimJobStart(pappl_job_t* job);

// Holds a Cancel-Job request back while its job is pending on a printer that
// is not stopped (at most 2 s): PAPPL 1.3.1 may already have handed the job
// to a thread, and a cancel then removes the spooled document under that
// thread's feet. Once the job is processing, the cancel stops it cleanly.
// Called before PAPPL handles the request.
void LetPendingJobStartBeforeCancel(pappl_client_t* client);

// True when the calling thread is the one that claimed the job: the page
// and end callbacks of a second start leave the job alone.
bool JobRunsHere(pappl_job_t* job);
