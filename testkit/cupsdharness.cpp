// A private cupsd for end-to-end tests: configuration, start and stop by its
// own process id, queues, jobs and their states over IPP.
#include "testkit/cupsdharness.h"

#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace vdtest {

namespace {

// Runs a throwaway cupsd as a direct child process and talks to it through the CUPS command line
// tools and libcups. Start writes the configuration, forks, and polls the error log for the
// listening message; it stores the root, port and process id that the other methods build on, so
// it has to come first. Queues and submissions go through lpadmin and lp, while cancelling and
// state queries send IPP requests over a connection opened per call. Logs are reread from disk on
// each request, and a log that does not exist yet reads as empty text, which the polling in Start
// relies on.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Does not block. A true result also reaps the child, so it comes once per process: a later call
// gets -1 from waitpid and answers false.
bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

PrivateCupsd::~PrivateCupsd()
{
    Stop();
}

std::string PrivateCupsd::Start(const std::string& root)
{
    // Set before anything is launched, because ErrorLog builds its path from root_ and the start
    // loop below calls it.
    root_ = root;
    serverRoot_ = root + "/etc/cups";
    port_ = FreeLoopbackPort();
    if (port_ == 0)
        return "no free loopback port";
    // The log directory has to exist before the fork: the child redirects its output into it.
    for (const char* dir : {"/etc/cups/ppd", "/spool", "/cache", "/state", "/log"})
        MakeDirs(root + dir);
    MakeDirs(root + "/spool/tmp");
    // Set with chmod because the mode given when a directory is created is reduced by the umask.
    // Programs running as lp need to write here, and the sticky bit keeps users from deleting each
    // other's files.
    chmod((root + "/spool/tmp").c_str(), 01777);

    // Each path cupsd writes to is moved below root, which keeps the system's own scheduler
    // untouched. FileDevice Yes is what lets AddQueue use file: devices, and the SetEnv lines hand
    // filters the same two variables that RunOnRoot sets for directly run programs.
    WriteFile(serverRoot_ + "/cups-files.conf",
              "ServerRoot " + serverRoot_ + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                  "/cache\nStateDir " + root + "/state\nTempDir " + root + "/spool/tmp\nErrorLog " + root +
                  "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                  "/log/page_log\nServerBin " + serverBin_ + "\nDataDir /usr/share/cups\nFileDevice Yes\n"
                  "User lp\nGroup lp\nSystemGroup root\nSetEnv VD_SYSROOT " + root +
                  "\nSetEnv VD_END_WAIT_MS 0\n");
    // No authentication plus a policy that allows every operation lets lpadmin and the IPP
    // requests work without a password prompt. The debug level feeds JobLog, and MaxLogSize 0
    // turns log rotation off, so earlier lines stay in the one file that ErrorLog reads.
    WriteFile(serverRoot_ + "/cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(port_) +
                  "\nBrowsing No\nLogLevel debug\nMaxLogSize 0\nDefaultAuthType None\nWebInterface No\n"
                  "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

    const std::string out = root + "/log/cupsd.out";
    const std::string cupsdConf = serverRoot_ + "/cupsd.conf";
    const std::string filesConf = serverRoot_ + "/cups-files.conf";
    pid_ = fork();
    if (pid_ == 0) {
        // Both streams go to one file, so complaints made before cupsd opens its error log can
        // still be shown by the early exit branch below.
        if (!freopen(out.c_str(), "w", stdout) || dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
            _exit(127);
        // With -f cupsd stays in the foreground instead of detaching, so pid_ is the scheduler
        // itself and Stop can signal and reap it.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", cupsdConf.c_str(), "-s", filesConf.c_str(),
              static_cast<char*>(nullptr));
        // Reached when exec fails. _exit skips the exit handlers and stdio buffers inherited from
        // the test process; the parent then sees an ended child.
        _exit(127);
    }
    if (pid_ < 0)
        return "fork failed";
    const std::string ready = "Listening to 127.0.0.1:" + std::to_string(port_) + " on fd";
    // Up to 300 rounds of 100 ms, about 30 s. The log is checked before the process, and on a
    // timeout pid_ stays set so that Stop or the destructor still ends the child.
    for (int i = 0; i < 300; ++i) {
        if (ErrorLog().find(ready) != std::string::npos)
            return {};
        if (Exited(pid_)) {
            // The child has been reaped and its number may be reused, so Stop must not signal it
            // any more.
            pid_ = -1;
            return "cupsd ended at start:\n" + ReadAll(root + "/log/cupsd.out") + ErrorLog();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd did not start listening within 30 s:\n" + ErrorLog();
}

void PrivateCupsd::Stop()
{
    // Makes repeated calls harmless, as well as a call before Start or after a failed one that
    // left no child.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Allows about 10 s for an orderly end; Exited reaps the child as soon as it is gone.
    for (int i = 0; i < 100 && !Exited(pid_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Signal 0 merely tests whether the process exists. It fails once the loop has reaped the
    // child; otherwise the child is killed and waited for, so no zombie remains.
    if (kill(pid_, 0) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

RunResult PrivateCupsd::Client(const std::string& program, const std::vector<std::string>& args) const
{
    RunOptions options;
    // CUPS clients take their server from this variable, so they reach the private port rather
    // than the system's scheduler. The two variables removed below could otherwise bring in a
    // default queue from the caller's environment.
    options.env["CUPS_SERVER"] = "127.0.0.1:" + std::to_string(port_);
    options.unsetEnv = {"PRINTER", "LPDEST"};
    return Run(program, args, options);
}

std::string PrivateCupsd::AddQueue(const std::string& queue, const std::string& ppd,
                                   const std::string& deviceFile) const
{
    return AddQueueWithUri(queue, ppd, "file://" + deviceFile);
}

std::string PrivateCupsd::AddQueueWithUri(const std::string& queue, const std::string& ppd,
                                          const std::string& uri) const
{
    RunResult r = Client("/usr/sbin/lpadmin",
                         {"-p", queue, "-E", "-v", uri, "-P", ppd, "-o", "printer-error-policy=abort-job"});
    if (r.status != 0)
        return "lpadmin: " + r.out + r.err;
    return {};
}

bool PrivateCupsd::CancelJob(int jobId) const
{
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (http == nullptr)
        return false;
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(jobId);
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest frees the request itself, so the response is the one message left to delete.
    ippDelete(cupsDoRequest(http, request, "/jobs/"));
    // The successful IPP codes are the lowest ones, ending at this constant. The status belongs to
    // the last request of this thread, so it is read before another one is made.
    const bool accepted = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    httpClose(http);
    return accepted;
}

std::map<int, int> PrivateCupsd::JobStates() const
{
    std::map<int, int> states;
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (http == nullptr)
        return states;
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Without this the scheduler would list just the jobs that have not ended.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    const char* const wanted[] = {"job-id", "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    // One group of attributes per job, in any order within the group.
    int id = 0;
    int state = 0;
    // Stores a job once both values are known, then clears them so that nothing leaks into the
    // next group. Calls with nothing collected do no harm.
    auto keep = [&] {
        if (id != 0 && state != 0)
            states[id] = state;
        id = state = 0;
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr != nullptr; attr = ippNextAttribute(response)) {
        const char* name = ippGetName(attr);
        // A nameless attribute separates two groups. For example, job-id 7 and job-state 9
        // followed by a separator store states[7] = 9.
        if (name == nullptr || ippGetGroupTag(attr) != IPP_TAG_JOB)
            keep();
        else if (std::string_view(name) == "job-id")
            id = ippGetInteger(attr, 0);
        else if (std::string_view(name) == "job-state")
            state = ippGetInteger(attr, 0);
    }
    // No separator follows the last group, so its job is stored here.
    keep();
    ippDelete(response);
    httpClose(http);
    return states;
}

int PrivateCupsd::Print(const std::string& queue, const std::string& file, const std::vector<std::string>& options,
                        std::string& error) const
{
    std::vector<std::string> args = {"-d", queue};
    for (const std::string& option : options) {
        args.push_back("-o");
        args.push_back(option);
    }
    args.push_back(file);
    RunResult r = Client("/usr/bin/lp", args);
    int jobId = 0;
    const std::string prefix = "request id is " + queue + "-";
    size_t at = r.out.find(prefix);
    // lp answers with text such as "request id is office-12 (1 file(s))"; for queue "office" atoi
    // starts at "12" and stops at the space, giving 12.
    if (r.status == 0 && at != std::string::npos)
        jobId = std::atoi(r.out.c_str() + at + prefix.size());
    if (jobId == 0)
        error = "lp: " + r.out + r.err;
    return jobId;
}

int PrivateCupsd::JobStateOf(int jobId) const
{
    int state = 0;
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (http == nullptr)
        return 0;
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/");
    // A failed request leaves no such attribute to find, so the state stays 0.
    if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = ippGetInteger(attr, 0);
    ippDelete(response);
    httpClose(http);
    return state;
}

// Keeps one connection for all polls, unlike repeated JobStateOf calls. When time runs out the
// last state seen is returned, so callers have to compare the result with the state they expect.
int PrivateCupsd::WaitForJob(int jobId, int timeoutSeconds) const
{
    int state = 0;
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (http == nullptr)
        return 0;
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(jobId);
    // Five polls a second: a timeout of 30 gives 150 rounds of 200 ms, plus the time the requests
    // take. Zero or less asks nothing and returns 0.
    for (int i = 0; i < timeoutSeconds * 5; ++i) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t* response = cupsDoRequest(http, request, "/");
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            state = ippGetInteger(attr, 0);
        ippDelete(response);
        // Relies on the numeric order of the states: 3 to 5 are still open, 6 to 9 end the wait. A
        // poll without an answer keeps the earlier state.
        if (state >= kJobStopped)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    httpClose(http);
    return state;
}

std::string PrivateCupsd::ErrorLog() const
{
    return ReadAll(root_ + "/log/error_log");
}

std::string PrivateCupsd::JobLog(int jobId) const
{
    // The closing bracket belongs to the search text, so job 1 does not also match lines of job
    // 12.
    const std::string tag = "[Job " + std::to_string(jobId) + "]";
    std::istringstream lines(ErrorLog());
    std::string line;
    std::string log;
    while (std::getline(lines, line)) {
        if (line.find(tag) != std::string::npos)
            log += line + "\n";
    }
    return log;
}

}  // namespace vdtest
