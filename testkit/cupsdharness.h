// Test support: a private CUPS scheduler on a loopback port, with its own
// server root, spool, cache and logs below a test root, and the client
// commands that reach it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"

namespace vdtest {

// IPP job states.
enum JobState { kJobPending = 3, kJobHeld = 4, kJobProcessing = 5, kJobStopped = 6, kJobCanceled = 7,
                kJobAborted = 8, kJobCompleted = 9 };

// A private scheduler runs its filters as user lp from root-owned folders,
// so it needs root; a test of one skips itself without root (a package
// built by a build daemon's own user).
#define VD_SKIP_UNLESS_ROOT_FOR_CUPSD()                                                              \
    do {                                                                                             \
        if (geteuid() != 0)                                                                          \
            GTEST_SKIP() << "a private scheduler runs its filters as user lp from root-owned folders"; \
    } while (false)

class PrivateCupsd {
public:
    PrivateCupsd() = default;
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;
    ~PrivateCupsd();

    // Writes the configuration below root (server root root/etc/cups, so
    // that /etc/cups/ppd/<queue>.ppd below VD_SYSROOT=root is the queue's
    // PPD), sets VD_SYSROOT for the filters, starts cupsd and waits until it
    // listens. Returns an empty text or what went wrong.
    std::string Start(const std::string& root);
    // Where cupsd finds its filters, backends and helpers (default
    // /usr/lib/cups); set before Start.
    void SetServerBin(const std::string& dir) { serverBin_ = dir; }
    void Stop();

    // Runs a CUPS client command (lp, lpadmin, ...) against this scheduler.
    RunResult Client(const std::string& program, const std::vector<std::string>& args) const;

    // Adds an enabled queue with the PPD and a file: device; a failing job is
    // aborted and the queue goes on. Returns an empty text or the failure.
    std::string AddQueue(const std::string& queue, const std::string& ppd, const std::string& deviceFile) const;
    // The same with any device URI.
    std::string AddQueueWithUri(const std::string& queue, const std::string& ppd, const std::string& uri) const;

    // The job's state now (0 when it cannot be asked).
    int JobStateOf(int jobId) const;

    // Cancels a job; false when the scheduler refuses.
    bool CancelJob(int jobId) const;

    // The state of every job the scheduler knows (pending, processing and
    // ended), by job id; empty when it cannot be asked.
    std::map<int, int> JobStates() const;

    // Submits a file with lp and returns its job id, or 0 (failure in error).
    int Print(const std::string& queue, const std::string& file, const std::vector<std::string>& options,
              std::string& error) const;

    // Waits up to timeoutSeconds for the job to end (completed, aborted,
    // canceled or stopped); returns its last state.
    int WaitForJob(int jobId, int timeoutSeconds) const;

    // The scheduler's error log.
    std::string ErrorLog() const;
    // The log lines of one job, with its filters' messages.
    std::string JobLog(int jobId) const;

    const std::string& ServerRoot() const { return serverRoot_; }
    int Port() const { return port_; }

private:
    std::string root_;
    std::string serverRoot_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string serverBin_ = "/usr/lib/cups";
};

}  // namespace vdtest
