// vdbench_cpu: runs one command, or a pipeline of commands, and prints the
// CPU time all its processes used (user + sys, milliseconds, to the
// microsecond) and the largest peak resident memory among them (KB), as the
// kernel reports them at each process's end. No shell is started, so only
// the measured programs are counted.
// Usage: vdbench_cpu [--in FILE] [--out FILE] PROGRAM ARGS... [| PROGRAM ARGS...]...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int OpenOr(const char* path, int flags, int fallback)
{
    if (path == nullptr)
        return fallback;
    const int fd = open(path, flags, 0644);
    if (fd < 0) {
        std::perror(path);
        _exit(127);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = "/dev/null";
    int first = 1;
    for (; first + 1 < argc; first += 2) {
        if (std::strcmp(argv[first], "--in") == 0)
            in = argv[first + 1];
        else if (std::strcmp(argv[first], "--out") == 0)
            out = argv[first + 1];
        else
            break;
    }
    std::vector<std::vector<char*>> stages(1);
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "|") == 0)
            stages.emplace_back();
        else
            stages.back().push_back(argv[i]);
    }
    if (stages.front().empty()) {
        std::fprintf(stderr, "usage: vdbench_cpu [--in FILE] [--out FILE] PROGRAM ARGS... [| PROGRAM ARGS...]...\n");
        return 2;
    }

    std::vector<pid_t> children;
    int input = OpenOr(in, O_RDONLY, STDIN_FILENO);
    for (size_t s = 0; s < stages.size(); ++s) {
        int pipeFds[2] = {-1, -1};
        const bool last = s + 1 == stages.size();
        if (!last && pipe(pipeFds) != 0)
            return 127;
        const int output = last ? OpenOr(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) : pipeFds[1];
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(input, STDIN_FILENO);
            dup2(output, STDOUT_FILENO);
            if (pipeFds[0] >= 0)
                close(pipeFds[0]);
            stages[s].push_back(nullptr);
            execvp(stages[s][0], stages[s].data());
            std::perror(stages[s][0]);
            _exit(127);
        }
        children.push_back(pid);
        if (input != STDIN_FILENO)
            close(input);
        if (output != STDOUT_FILENO)
            close(output);
        input = pipeFds[0];
    }

    double cpuMs = 0;
    long peakKb = 0;
    int status = 0;
    for (pid_t pid : children) {
        int childStatus = 0;
        rusage usage{};
        if (wait4(pid, &childStatus, 0, &usage) < 0)
            return 127;
        cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        if (usage.ru_maxrss > peakKb)
            peakKb = usage.ru_maxrss;
        if (childStatus != 0)
            status = 1;
    }
    std::printf("%.3f %ld\n", cpuMs, peakKb);
    return status;
}
