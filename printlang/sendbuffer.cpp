// The send buffer in front of the spool file: allocation, appending with a
// flush when it fills, and the write of its bytes into the spool file.
#include "printlang/sendbuffer.h"

#include <cstring>
#include <new>

#include "common/messages.h"

Status SpoolWriteFailure()
{
    return Failure(kErrSpoolWrite, "ERROR: Sending data failed!\n");
}

Status AllocSendBuffer(SendBuffer& buffer, int32_t model)
{
    if (buffer.pData == nullptr) {
        buffer.pData = new (std::nothrow) uint8_t[kSendBufferSize];
        if (buffer.pData == nullptr)
            return Failure(kErrNoMemory, "ERROR: Insufficient memory!\n");
    }
    buffer.nModel = model;
    buffer.nUsed = 0;
    return {};
}

void ResetSendBuffer(SendBuffer& buffer)
{
    buffer.nUsed = 0;
}

Status FlushBuffer(SendBuffer& buffer, FILE* spool)
{
    if (buffer.nUsed == 0)
        return {};
    if (buffer.pData == nullptr || buffer.nUsed < 0 || spool == nullptr)
        return SpoolWriteFailure();
    const size_t size = static_cast<size_t>(buffer.nUsed);
    if (std::fwrite(buffer.pData, 1, size, spool) != size)
        return SpoolWriteFailure();
    buffer.nUsed = 0;
    return {};
}

Status SendBufferAppend(SendBuffer& buffer, FILE* spool, int32_t length, const uint8_t* bytes)
{
    if (length <= 0)
        return {};
    if (buffer.nUsed + length > kSendBufferThreshold) {
        Status flushed = FlushBuffer(buffer, spool);
        if (!flushed.Ok()) {
            buffer.nUsed = 0;
            return flushed;
        }
    }
    // Without a buffer the bytes cannot be kept; they are dropped rather than
    // written past the buffer's end.
    if (buffer.pData == nullptr || bytes == nullptr || buffer.nUsed < 0 || buffer.nUsed + length > kSendBufferSize)
        return SpoolWriteFailure();
    std::memcpy(buffer.pData + buffer.nUsed, bytes, static_cast<size_t>(length));
    buffer.nUsed += length;
    return {};
}

void FreeSendBuffer(SendBuffer& buffer)
{
    delete[] buffer.pData;
    buffer.pData = nullptr;
    buffer.nModel = 0;
    buffer.nUsed = 0;
}
