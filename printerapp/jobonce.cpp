// Each job printed at most once. PAPPL 1.3.1's job checker starts a thread
// for every pending job and leaves the job pending until that thread runs,
// so a job can be started by two threads at once; and a job cancelled in
// that time is marked canceled, then set processing again by the thread
// that starts it. The first start of a job (printer and job ID) in this
// process claims it for its thread; any later start prints nothing.
#include "printerapp/jobonce.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

constexpr auto kPendingCancelWait = std::chrono::seconds(2);
constexpr auto kPendingCancelPoll = std::chrono::milliseconds(5);

// Job starts remembered; job IDs grow, so the oldest are forgotten first.
constexpr size_t kRememberedStarts = 8192;

using JobKey = std::pair<int, int>;  // printer ID, job ID

class StartedJobs {
public:
    // True when the job had not started before; it is remembered.
    bool Add(JobKey key)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_.insert(key).second)
            return false;
        order_.push_back(key);
        if (order_.size() > kRememberedStarts) {
            started_.erase(order_.front());
            order_.pop_front();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::set<JobKey> started_;
    std::deque<JobKey> order_;
};

StartedJobs g_StartedJobs;

// The job whose callbacks this thread runs.
thread_local const pappl_job_t* t_ClaimedJob = nullptr;

}  // namespace

JobStart ClaimJobStart(pappl_job_t* job)
{
    t_ClaimedJob = nullptr;
    pappl_printer_t* printer = papplJobGetPrinter(job);
    if (!g_StartedJobs.Add({papplPrinterGetID(printer), papplJobGetID(job)})) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Job %d on \"%s\" was started a second time: this start prints nothing.",
                    papplJobGetID(job), papplPrinterGetName(printer));
        return JobStart::SecondStart;
    }
    // A job cancelled while it was pending has its completion time.
    if (papplJobGetTimeCompleted(job) != 0) {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Job %d on \"%s\" was cancelled before it started: nothing is printed.",
                    papplJobGetID(job), papplPrinterGetName(printer));
        return JobStart::AlreadyEnded;
    }
    t_ClaimedJob = job;
    return JobStart::First;
}

bool JobRunsHere(pappl_job_t* job)
{
    return t_ClaimedJob == job;
}

void LetPendingJobStartBeforeCancel(pappl_client_t* client)
{
    ipp_t* request = papplClientGetRequest(client);
    pappl_job_t* job = papplClientGetJob(client);
    if (request == nullptr || ippGetOperation(request) != IPP_OP_CANCEL_JOB || job == nullptr)
        return;
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const auto deadline = std::chrono::steady_clock::now() + kPendingCancelWait;
    while (papplJobGetState(job) == IPP_JSTATE_PENDING && papplPrinterGetState(printer) != IPP_PSTATE_STOPPED &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPendingCancelPoll);
}
