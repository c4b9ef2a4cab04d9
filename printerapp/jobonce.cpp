// Each job printed at most once. PAPPL 1.3.1's job checker starts a thread
// for every pending job and leaves the job pending until that thread runs,
// so a job can be started by two threads at once; and a job cancelled in
// that time is marked canceled, then set processing again by the thread
// that starts it. The first start of a job (printer and job ID) in this
// process claims it for its thread; any later start prints nothing. A job
// that a killed server was printing is queued again by PAPPL at the next
// start: its start's file, left in the spool directory, ends it aborted.
#include "printerapp/jobonce.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/safefile.h"

namespace {

constexpr auto kPendingCancelWait = std::chrono::seconds(2);
constexpr auto kPendingCancelPoll = std::chrono::milliseconds(5);

// The job whose callbacks this thread runs.
thread_local const pappl_job_t* t_ClaimedJob = nullptr;

// Makes an empty file and puts it (and its name in the folder) on disk.
bool RecordOnDisk(const std::string& folder, const std::string& file)
{
    const int fd = CreateExclusiveFile(file, 0600, O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ok = fsync(dir) == 0 && ok;
        close(dir);
    }
    return ok;
}

// "<printer ID>-<job ID>" as a key; false for any other name.
bool KeyOfName(const char* name, JobStartLedger::JobKey& key)
{
    char extra = 0;
    return std::sscanf(name, "%d-%d%c", &key.first, &key.second, &extra) == 2 && key.first > 0 && key.second > 0;
}

}  // namespace

void JobStartLedger::UseFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = folder;
    earlier_.clear();
    if (folder.empty())
        return;
    mkdir(folder.c_str(), 0700);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        JobKey key;
        if (KeyOfName(entry->d_name, key))
            earlier_.insert(key);
    }
    closedir(dir);
}

std::string JobStartLedger::FileOf(JobKey key) const
{
    return folder_ + "/" + std::to_string(key.first) + "-" + std::to_string(key.second);
}

JobStart JobStartLedger::ClaimInMemory(JobKey key, bool endedBefore)
{
    if (!started_.insert(key).second)
        return JobStart::SecondStart;
    order_.push_back(key);
    if (order_.size() > kRememberedStarts) {
        started_.erase(order_.front());
        order_.pop_front();
    }
    if (earlier_.count(key) != 0)
        return JobStart::Interrupted;
    if (endedBefore)
        return JobStart::AlreadyEnded;
    return JobStart::First;
}

JobStart JobStartLedger::Claim(JobKey key, bool endedBefore)
{
    std::string folder, file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const JobStart start = ClaimInMemory(key, endedBefore);
        if (start != JobStart::First || folder_.empty())
            return start;
        folder = folder_;
        file = FileOf(key);
    }
    // The job is this thread's from here on; its file goes to disk (two
    // fsyncs) without the lock, so that the other printers' jobs start
    // meanwhile. The job prints only once the file is on disk. Without it
    // the job could print again after a kill: it prints all the same (a
    // full disk must not stop printing), logged.
    if (!RecordOnDisk(folder, file))
        std::fprintf(stderr, "quilby: unable to record the start of job %d on printer %d in %s: %s\n", key.second,
                     key.first, folder.c_str(), std::strerror(errno));
    return JobStart::First;
}

std::vector<JobStartLedger::JobKey> JobStartLedger::Recorded() const
{
    std::vector<JobKey> keys;
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty())
        return keys;
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr)
        return keys;
    while (const dirent* entry = readdir(dir)) {
        JobKey key;
        if (KeyOfName(entry->d_name, key))
            keys.push_back(key);
    }
    closedir(dir);
    return keys;
}

void JobStartLedger::Forget(const std::vector<JobKey>& keys)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const JobKey& key : keys) {
        if (!folder_.empty())
            unlink(FileOf(key).c_str());
        earlier_.erase(key);
    }
}

JobStartLedger& JobStarts()
{
    static JobStartLedger ledger;
    return ledger;
}

JobStart ClaimJobStart(pappl_job_t* job)
{
    t_ClaimedJob = nullptr;
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const JobStart start =
        JobStarts().Claim({papplPrinterGetID(printer), papplJobGetID(job)}, papplJobGetTimeCompleted(job) != 0);
    switch (start) {
    case JobStart::SecondStart:
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Job %d on \"%s\" was started a second time: this start prints nothing.",
                    papplJobGetID(job), papplPrinterGetName(printer));
        break;
    case JobStart::AlreadyEnded:
        // A job cancelled while it was pending has its completion time.
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Job %d on \"%s\" was cancelled before it started: nothing is printed.",
                    papplJobGetID(job), papplPrinterGetName(printer));
        break;
    case JobStart::Interrupted:
        papplJobSetMessage(job, "The server stopped while this job printed: it is not printed again.");
        papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                    "Job %d on \"%s\" was printing when the server stopped: it ends aborted, not printed again.",
                    papplJobGetID(job), papplPrinterGetName(printer));
        break;
    case JobStart::First:
        t_ClaimedJob = job;
        break;
    }
    return start;
}

std::vector<JobStartLedger::JobKey> EndedRecordedJobs(pappl_system_t* system)
{
    std::vector<JobStartLedger::JobKey> ended;
    for (const JobStartLedger::JobKey& key : JobStarts().Recorded()) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, key.first, nullptr);
        pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, key.second) : nullptr;
        if (job == nullptr || papplJobGetState(job) >= IPP_JSTATE_CANCELED)
            ended.push_back(key);
    }
    return ended;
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
