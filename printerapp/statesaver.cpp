// The state saved soon after every change. PAPPL 1.3.1's main loop saves the
// state (through the save callback) when its change count has grown, but it
// checks that only when poll() returns: for a new client, or a timer at
// whole seconds, up to 30 s later. A change answered successful-ok would be
// lost on a kill -9 until the next client comes. A periodic signal to the
// main loop's thread ends its poll() early (poll is never restarted after a
// signal), and PAPPL's own check then saves exactly what changed: no
// further reading of the state and no second writer of the state file.
#include "printerapp/statesaver.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Nothing to do: the signal only ends the main loop's wait.
void IgnoreTick(int) {}

int TickSignal()
{
    return SIGRTMIN + 4;
}

}  // namespace

bool StartStateSaveTicks()
{
    struct sigaction action {};
    action.sa_handler = IgnoreTick;
    // Other calls of the main thread (accept, writes, waits) carry on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(TickSignal(), &action, nullptr) != 0)
        return false;
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = TickSignal();
    event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which glibc 2.36 does not name
    timer_t timer {};
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return false;
    constexpr long kTickNs = kStateSaveTickMs * 1000 * 1000;
    const itimerspec every {{0, kTickNs}, {0, kTickNs}};
    if (timer_settime(timer, 0, &every, nullptr) != 0) {
        const int error = errno;
        timer_delete(timer);
        errno = error;
        return false;
    }
    return true;
}
