// Process resources of the filter program: the handler for a cancelled job
// and the marker file.
#include "filter/resources.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "filter/filterjob.h"
#include "filter/workfiles.h"

namespace {

// What the printer receives when the job is cancelled in the middle of a
// sheet: a run of zero bytes that ends any raster command it is reading.
constexpr int kCancelZeroBytes = 600;
const uint8_t kCancelZeros[kCancelZeroBytes] = {};

// The job whose sheet is being made while SIGTERM is handled: the one thing
// the termination handler must reach.
const FilterJob* volatile g_ArmedJob = nullptr;

// write(2) until everything is out; safe inside a signal handler.
void WriteAllRaw(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (written == 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void SetTerminationAction(void (*action)(int))
{
    struct sigaction act {};
    act.sa_handler = action;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    sigaction(SIGTERM, &act, nullptr);
}

}  // namespace

void OnTerminate(int)
{
    WriteAllRaw(STDOUT_FILENO, kCancelZeros, sizeof kCancelZeros);
    // A cancelled job leaves none of its work files behind (the spool file
    // being written counts too).
    const FilterJob* job = g_ArmedJob;
    if (job != nullptr) {
        job->files.RemoveFromHandler(job->output.SpoolFileCount + 1);
        if (job->output.CopyFileFd >= 0)
            unlink(job->output.CopyFilePath);
    }
    SetTerminationAction(SIG_IGN);
    // The send buffer is not released here: freeing memory is not safe in a
    // signal handler, and the process ends at once.
    _exit(0);
}

void ArmTerminationHandler(const FilterJob& job)
{
    g_ArmedJob = &job;
    SetTerminationAction(OnTerminate);
}

void IgnoreTermination()
{
    SetTerminationAction(SIG_IGN);
}

void ReleaseSharedMarker()
{
    unlink(SharedMarkerPath().c_str());
}
