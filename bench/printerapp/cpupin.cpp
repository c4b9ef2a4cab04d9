// The bench's servers held to the least busy CPUs of the machine.
#include "bench/printerapp/cpupin.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace vdbench {

namespace {

// Idle ticks of each CPU by number, from /proc/stat (idle and iowait).
std::vector<long long> IdleTicks()
{
    std::vector<long long> idle;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        unsigned cpu = 0;
        long long user = 0, nice = 0, system = 0, idleTicks = 0, iowait = 0;
        if (std::sscanf(line.c_str(), "cpu%u %lld %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idleTicks,
                        &iowait) != 6)
            continue;
        if (idle.size() <= cpu)
            idle.resize(cpu + 1, 0);
        // These counters run from boot, so one reading says little; QuietestCpus uses the
        // difference between two.
        idle[cpu] = idleTicks + iowait;
    }
    return idle;
}

}  // namespace

cpu_set_t QuietestCpus(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    const std::vector<long long> before = IdleTicks();
    // At the usual 100 ticks a second, a fully idle CPU gains about 20 ticks in this wait, so
    // smaller differences in load do not show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<long long> after = IdleTicks();
    std::vector<std::pair<long long, int>> byIdle;  // idle ticks, CPU
    for (size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            byIdle.emplace_back(after[cpu] - before[cpu], int(cpu));
    }
    // Most idle first, and ties keep the lower CPU number: gains of 5, 20 and 20 on CPUs 0 to 2
    // with a count of 2 choose CPUs 1 and 2.
    std::stable_sort(byIdle.begin(), byIdle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int i = 0; i < count && size_t(i) < byIdle.size(); ++i)
        CPU_SET(byIdle[size_t(i)].second, &chosen);
    return chosen;
}

std::string CpuList(const cpu_set_t& cpus)
{
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cpus))
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
    return list;
}

ForksPinned::ForksPinned(const cpu_set_t* cpus)
{
    // Without the saved set there would be nothing to go back to, so a failed read leaves the
    // thread unpinned.
    if (cpus == nullptr || sched_getaffinity(0, sizeof saved_, &saved_) != 0)
        return;
    pinned_ = sched_setaffinity(0, sizeof *cpus, cpus) == 0;
    if (!pinned_)
        std::perror("sched_setaffinity");
}

ForksPinned::~ForksPinned()
{
    // The 0 means the calling thread, so the object must end on the thread that made it; otherwise
    // another thread gets the saved CPUs and the first stays pinned.
    if (pinned_)
        sched_setaffinity(0, sizeof saved_, &saved_);
}

bool AllThreadsOn(pid_t pid, const cpu_set_t& cpus)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    // A process whose task folder cannot be opened, such as one already gone, counts as not held.
    if (dir == nullptr)
        return false;
    bool all = true;
    // The sets must be equal: a thread on CPU 3 alone fails against 3,7. The entries "." and ".."
    // become 0 through atoi and are skipped.
    while (const dirent* entry = readdir(dir)) {
        const pid_t tid = pid_t(std::atoi(entry->d_name));
        cpu_set_t on;
        CPU_ZERO(&on);
        if (tid <= 0)
            continue;
        // A thread that has ended since the folder was read is not asked.
        if (sched_getaffinity(tid, sizeof on, &on) != 0 ? errno != ESRCH : !CPU_EQUAL(&on, &cpus))
            all = false;
    }
    closedir(dir);
    return all;
}

}  // namespace vdbench
