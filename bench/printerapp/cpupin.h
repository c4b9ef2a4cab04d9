// Servers of the bench held to a few CPUs: the least busy CPUs of those the
// bench may use, and a scope in which every process the calling thread
// forks (and every thread that process makes) runs on them only.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <string>

namespace vdbench {

// The count least busy CPUs (idle time over a fifth of a second) among the
// CPUs the bench may run on; fewer when the bench has fewer.
cpu_set_t QuietestCpus(int count);

// "3,7": the CPUs of the set.
std::string CpuList(const cpu_set_t& cpus);

// While it lives, the calling thread runs on cpus, so that what it forks
// starts there (a fork takes its parent thread's CPUs, a thread its
// maker's); its own CPUs come back at its end. nullptr leaves them alone.
class ForksPinned {
public:
    explicit ForksPinned(const cpu_set_t* cpus);
    ~ForksPinned();
    ForksPinned(const ForksPinned&) = delete;
    ForksPinned& operator=(const ForksPinned&) = delete;

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// True when every thread of process pid may run on cpus only.
bool AllThreadsOn(pid_t pid, const cpu_set_t& cpus);

}  // namespace vdbench
