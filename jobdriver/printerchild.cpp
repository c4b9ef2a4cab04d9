// Running the print filter as a child process and passing its messages on.
#include "jobdriver/printerchild.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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

// In the new process: standard input and error in place, signals back to
// their defaults, then the program itself. It shares the parent's memory
// until the program starts, so it changes nothing but its own descriptors
// and signal dispositions and leaves only through execv or _exit. It starts
// with every signal blocked, so that no handler of the parent runs in it:
// each caught signal goes back to its default before the parent's mask
// (the mask it had before the start) is lifted.
[[noreturn]] void RunChild(const char* program, char* const* argv, int input, int messages, int output,
                           const sigset_t& parentMask)
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN)
            std::signal(sig, SIG_DFL);
    }
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_SETMASK, &parentMask, nullptr);
    // A server may run with its standard descriptors closed, so any of the
    // three may itself be 0, 1 or 2: move them above 2 before placing them.
    auto above = [](int fd) { return fd < 0 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 3); };
    input = above(input);
    messages = above(messages);
    output = above(output);
    if (input < 0 || messages < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(messages, STDERR_FILENO) < 0)
        _exit(127);
    if (output >= 0 && dup2(output, STDOUT_FILENO) < 0)
        _exit(127);
    execv(program, argv);
    char text[512];
    int length = std::snprintf(text, sizeof text, "ERROR: Unable to start %s: %s\n", program,
                               std::strerror(errno));
    if (length > 0)
        WriteAll(STDERR_FILENO, text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1);
    _exit(127);
}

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
    // vfork: the child only places descriptors and runs the program, and a
    // copy of this process's memory map (a spooler's filter maps some thirty
    // libraries) would cost more than the rest of starting it.
    sigset_t all;
    sigset_t parentMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &parentMask);
    pid_t pid = vfork();
    if (pid == 0)
        RunChild(program.c_str(), argv.data(), pipeFds[0], messages, output, parentMask);
    int saved = errno;
    pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
    close(pipeFds[0]);
    close(messages);
    if (pid < 0) {
        close(pipeFds[1]);
        errno = saved;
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
