// Stands in for a program in the speed bench to measure its CPU time: runs
// "<own path>.real" with the same arguments and descriptors, waits for it and
// appends its user and system time in microseconds to the file named by
// VD_BENCH_RUSAGE_LOG. Exits with the program's status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    (void)argc;
    const std::string real = std::string(argv[0]) + ".real";
    const pid_t pid = fork();
    if (pid == 0) {
        execv(real.c_str(), argv);
        _exit(127);
    }
    if (pid < 0)
        return 127;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 127;
    if (const char* log = std::getenv("VD_BENCH_RUSAGE_LOG")) {
        if (FILE* out = std::fopen(log, "a")) {
            std::fprintf(out, "%ld %ld\n", usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec,
                         usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec);
            std::fclose(out);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
