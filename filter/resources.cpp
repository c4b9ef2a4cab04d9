// Process resources: the send buffer that collects encoded raster bytes in
// front of the spool file, the handler for a cancelled job, the marker file.
#include "filter/resources.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "filter/records.h"
#include "filter/workfiles.h"

namespace {

// What the printer receives when the job is cancelled in the middle of a
// sheet: a run of zero bytes that ends any raster command it is reading.
constexpr int kCancelZeroBytes = 600;
const uint8_t kCancelZeros[kCancelZeroBytes] = {};

void ReportError(const char* text)
{
    std::fprintf(stderr, "ERROR: %s", text);
}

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

int AllocSendBuffer(int32_t model)
{
    if (g_SendBuffer.pData == nullptr) {
        g_SendBuffer.pData = new (std::nothrow) uint8_t[kSendBufferSize];
        if (g_SendBuffer.pData == nullptr) {
            ReportError("Insufficient memory!\n");
            return 1;
        }
    }
    g_SendBuffer.nModel = model;
    g_SendBuffer.nUsed = 0;
    return 0;
}

void ResetSendBuffer()
{
    g_SendBuffer.nUsed = 0;
}

void FlushSendBuffer()
{
    if (g_PrintFunctions.FlushBuffer != nullptr)
        g_PrintFunctions.FlushBuffer(g_SendBuffer);
}

int SendBufferAppend(const int32_t& length, const uint8_t* bytes)
{
    if (length <= 0)
        return 0;
    if (g_SendBuffer.nUsed + length > kSendBufferThreshold && g_PrintFunctions.FlushBuffer != nullptr) {
        const auto result = static_cast<int16_t>(g_PrintFunctions.FlushBuffer(g_SendBuffer));
        if (result != 0) {
            ReportError("Sending data failed!\n");
            g_SendBuffer.nUsed = 0;
            return result;
        }
    }
    // Without a buffer, or with no flush to make room, the bytes cannot be
    // kept; they are dropped rather than written past the buffer's end.
    if (g_SendBuffer.pData == nullptr || bytes == nullptr || g_SendBuffer.nUsed < 0 ||
        g_SendBuffer.nUsed + length > kSendBufferSize) {
        ReportError("Sending data failed!\n");
        return 1;
    }
    std::memcpy(g_SendBuffer.pData + g_SendBuffer.nUsed, bytes, static_cast<size_t>(length));
    g_SendBuffer.nUsed += length;
    return 0;
}

void FreeSendBuffer()
{
    delete[] g_SendBuffer.pData;
    g_SendBuffer.pData = nullptr;
    g_SendBuffer.nModel = 0;
    g_SendBuffer.nUsed = 0;
}

void OnTerminate(int)
{
    WriteAllRaw(STDOUT_FILENO, kCancelZeros, sizeof kCancelZeros);
    // A cancelled job leaves none of its work files behind (the spool file
    // being written counts too).
    RemoveWorkFilesFromHandler(g_JobOutput.SpoolFileCount + 1);
    if (g_JobOutput.CopyFileFd >= 0)
        unlink(g_JobOutput.CopyFilePath);
    SetTerminationAction(SIG_IGN);
    // The send buffer is not released here: freeing memory is not safe in a
    // signal handler, and the process ends at once.
    _exit(0);
}

void ArmTerminationHandler()
{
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
