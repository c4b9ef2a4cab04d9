// Each job printed at most once: PAPPL 1.3.1 can hand one job to two
// threads at once, start a job that a cancel has already ended, and start
// again, after a restart, a job a killed server was printing.
#pragma once

#include <pappl/pappl.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class JobStart {
    First,        // this thread prints the job
    SecondStart,  // the job has started before: this start prints nothing
    AlreadyEnded, // a cancel ended the job before it started: nothing is printed
    Interrupted   // an earlier server started it and stopped while it printed: not printed again
};

// The starts of jobs (printer ID, job ID), in this process and, through a
// folder of one empty file per started job, in the servers before it. A
// job's file is made (and on disk) before the job prints, and removed once
// a saved state shows the job ended, so a server killed while a job prints
// leaves the file for the next one.
class JobStartLedger {
public:
    using JobKey = std::pair<int, int>;  // printer ID, job ID

    // Starts of this process remembered; job IDs grow, so the oldest go first.
    static constexpr size_t kRememberedStarts = 8192;

    // Uses folder (made when missing, mode 0700) for the files, and takes
    // the files found there as jobs an earlier server started; "" keeps
    // no files.
    void UseFolder(const std::string& folder);

    // The start of a job: endedBefore when it already has a completion time.
    JobStart Claim(JobKey key, bool endedBefore);

    // Keeps as started by an earlier server only the jobs loaded with the
    // state (loaded(key) true): a job the state file does not hold is not
    // queued again, and its ID may come back for a new job after the kill.
    // The other files go.
    template <typename Loaded>
    void KeepLoadedOnly(Loaded loaded)
    {
        std::vector<JobKey> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const JobKey& key : earlier_) {
                if (!loaded(key))
                    gone.push_back(key);
            }
        }
        Forget(gone);
    }

    // The jobs whose files are in the folder now.
    std::vector<JobKey> Recorded() const;

    // Removes the files of these jobs.
    void Forget(const std::vector<JobKey>& keys);

private:
    std::string FileOf(JobKey key) const;
    // Claim's decision, under the lock; the file is not made here.
    JobStart ClaimInMemory(JobKey key, bool endedBefore);

    mutable std::mutex mutex_;
    std::string folder_;
    std::set<JobKey> earlier_;  // started by an earlier server
    std::set<JobKey> started_;
    std::deque<JobKey> order_;
};

// The process's ledger, which the job callbacks and the state save share.
JobStartLedger& JobStarts();

// Claims the job for the calling thread at the start of the job; a second
// start of the same job on the printer, a job that ended before its start
// and a job an earlier server was printing when it stopped are logged (the
// last one also in the job's message).
JobStart ClaimJobStart(pappl_job_t* job);

// The recorded jobs that have ended (or no longer exist). Found before a
// save, they are forgotten (JobStarts().Forget) once that save is on disk:
// the state file then shows them ended, so PAPPL does not queue them again.
std::vector<JobStartLedger::JobKey> EndedRecordedJobs(pappl_system_t* system);

// Holds a Cancel-Job request back while its job is pending on a printer that
// is not stopped (at most 2 s): PAPPL 1.3.1 may already have handed the job
// to a thread, and a cancel then removes the spooled document under that
// thread's feet. Once the job is processing, the cancel stops it cleanly.
// Called before PAPPL handles the request.
void LetPendingJobStartBeforeCancel(pappl_client_t* client);

// True when the calling thread is the one that claimed the job: the page
// and end callbacks of a second start leave the job alone.
bool JobRunsHere(pappl_job_t* job);
