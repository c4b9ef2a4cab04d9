// Running the print filter as a child process and passing its messages on.
#include "jobdriver/printerchild.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/safefile.h"
#include "filter/workfiles.h"

namespace {

// Bytes gathered before a write to the child: a few rows of a page. The
// pipe is widened to hold several such pieces, so that the child reads
// whole blocks while the next ones are made.
constexpr size_t kBatchBytes = 128 * 1024;
constexpr int kPipeBytes = 1024 * 1024;

volatile sig_atomic_t g_ChildPid = -1;
volatile sig_atomic_t g_Terminated = 0;

void OnTermination(int)
{
    g_Terminated = 1;
    pid_t child = g_ChildPid;
    if (child > 0)
        kill(child, SIGTERM);
}

// A copy of fd numbered 3 or above (close-on-exec), or -1. A server may run
// with its standard descriptors closed, so a descriptor to be placed on 0,
// 1 or 2 may itself be one of them and be overwritten by another placing.
int AboveStandard(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Closes the descriptors it holds when it goes.
struct FdCopies {
    int fds[3] = {-1, -1, -1};
    ~FdCopies()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
};

// How the child is set up before the program runs: input, messages and
// (when given) output on 0, 2 and 1; the calling thread's signal mask; the
// termination and broken-pipe signals at their defaults (a front end may
// ignore them, the print filter relies on them). posix_spawn itself puts
// every caught signal back to its default in the child, so that no handler
// of this process runs there.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool haveActions = false;
    bool haveAttributes = false;
    bool ready = false;

    SpawnSetup(int input, int messages, int output)
    {
        haveActions = posix_spawn_file_actions_init(&actions) == 0;
        haveAttributes = haveActions && posix_spawnattr_init(&attributes) == 0;
        if (!haveAttributes)
            return;
        sigset_t mask;
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        ready = pthread_sigmask(SIG_SETMASK, nullptr, &mask) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO) == 0 &&
                (output < 0 || posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0) &&
                posix_spawnattr_setsigmask(&attributes, &mask) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup()
    {
        if (haveAttributes)
            posix_spawnattr_destroy(&attributes);
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Waits until the child has ended but leaves it uncollected, so that its
// process id stays taken. False when it cannot wait.
bool WaitForChildEnd(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

int WaitForChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

PrinterProcess::~PrinterProcess()
{
    if (pid_ > 0)
        Stop();
}

int PrinterProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& messagesPath, int output)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int messages = CreateExclusiveFile(messagesPath, 0600, O_WRONLY);
    if (messages < 0)
        return -1;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        int saved = errno;
        close(messages);
        errno = saved;
        return -1;
    }
    FdCopies placed;
    placed.fds[0] = AboveStandard(pipeFds[0]);
    placed.fds[2] = AboveStandard(messages);
    int error = placed.fds[0] < 0 || placed.fds[2] < 0 ? errno : 0;
    close(pipeFds[0]);
    close(messages);
    pid_t pid = -1;
    if (output >= 0 && error == 0) {
        placed.fds[1] = AboveStandard(output);
        error = placed.fds[1] < 0 ? errno : 0;
    }
    if (error == 0) {
        // posix_spawn starts the child without copying this process's memory
        // map (a spooler's filter maps some thirty libraries) and reports a
        // program that cannot be run as its result.
        SpawnSetup setup(placed.fds[0], placed.fds[2], output >= 0 ? placed.fds[1] : -1);
        error = setup.ready ? posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                          environ)
                            : ENOMEM;
    }
    if (error != 0) {
        close(pipeFds[1]);
        errno = error;
        return -1;
    }
    pid_ = pid;
    input_ = pipeFds[1];
    // A smaller pipe only costs more wake-ups, so a refusal is no failure.
    (void)fcntl(input_, F_SETPIPE_SZ, kPipeBytes);
    batch_.reserve(kBatchBytes);
    g_ChildPid = pid;
    if (g_Terminated)
        kill(pid, SIGTERM);
    return 0;
}

bool PrinterProcess::Write(std::span<const uint8_t> bytes)
{
    if (input_ < 0)
        return false;
    if (batch_.size() + bytes.size() > kBatchBytes && !Flush())
        return false;
    if (bytes.size() >= kBatchBytes)
        return WriteAll(input_, bytes.data(), bytes.size()) == 0;
    batch_.insert(batch_.end(), bytes.begin(), bytes.end());
    return true;
}

bool PrinterProcess::Flush()
{
    if (input_ < 0)
        return false;
    const bool sent = WriteAll(input_, batch_.data(), batch_.size()) == 0;
    batch_.clear();
    return sent;
}

int PrinterProcess::Finish()
{
    if (pid_ <= 0)
        return -1;
    if (input_ >= 0) {
        Flush();
        close(input_);
        input_ = -1;
    }
    // A stopped or cancelled job's print filter may have ended before it
    // could send or remove its work files (its reader went away while it
    // sent them): they are of no use now, and nothing else removes them.
    if (WaitForChildEnd(pid_) && (stopped_ || g_Terminated))
        RemoveWorkFilesOf(pid_);
    int status = WaitForChild(pid_);
    pid_ = -1;
    stopped_ = false;
    g_ChildPid = -1;
    return status;
}

// The job is given up: the print filter must send nothing. It answers the
// termination signal only while it makes a sheet; between sheets it ignores
// it, and would print the sheets it has once its input ends. So it is
// killed, and its work files go with Finish.
int PrinterProcess::Stop()
{
    batch_.clear();
    if (pid_ > 0) {
        stopped_ = true;
        kill(pid_, SIGKILL);
    }
    return Finish();
}

void ForwardTerminationToPrinter()
{
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool TerminationRequested()
{
    return g_Terminated != 0;
}

std::string CupsLogLine(const std::string& line)
{
    for (const char* prefix : {"ERROR:", "WARNING:", "INFO:", "DEBUG:"}) {
        if (line.starts_with(prefix))
            return line;
    }
    if (line.starts_with("Error:"))
        return "ERROR:" + line.substr(6);
    return "DEBUG: " + line;
}

bool ForEachPrinterMessage(const std::string& messagesPath, const std::function<void(const std::string&)>& take)
{
    FILE* file = std::fopen(messagesPath.c_str(), "re");
    if (file == nullptr)
        return false;
    std::string line;
    int c;
    auto flush = [&]() {
        if (!line.empty())
            take(line);
        line.clear();
    };
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n')
            flush();
        else
            line.push_back(static_cast<char>(c));
    }
    flush();
    std::fclose(file);
    return true;
}

bool RelayPrinterMessages(const std::string& messagesPath)
{
    bool sawError = false;
    ForEachPrinterMessage(messagesPath, [&](const std::string& line) {
        std::string out = CupsLogLine(line);
        sawError = sawError || out.starts_with("ERROR:");
        out.push_back('\n');
        std::fputs(out.c_str(), stderr);
    });
    return sawError;
}
