// The send buffer in front of the spool file: allocation, appending with a
// flush when it fills, and the write of its bytes into the spool file.
#include "printlang/sendbuffer.h"

#include <cstring>
#include <string>
#include <new>

namespace {

void ReportError(const SendBuffer& buffer, const char* text)
{
    const std::string line = std::string("ERROR: ") + text;
    Say(buffer.pMessages, line.c_str());
}

}  // namespace

int AllocSendBuffer(SendBuffer& buffer, int32_t model)
{
    if (buffer.pData == nullptr) {
        buffer.pData = new (std::nothrow) uint8_t[kSendBufferSize];
        if (buffer.pData == nullptr) {
            ReportError(buffer, "Insufficient memory!\n");
            return 1;
        }
    }
    buffer.nModel = model;
    buffer.nUsed = 0;
    return 0;
}

void ResetSendBuffer(SendBuffer& buffer)
{
    buffer.nUsed = 0;
}

int FlushBuffer(SendBuffer& buffer, FILE* spool)
{
    if (buffer.nUsed == 0)
        return 0;
    if (buffer.pData == nullptr || buffer.nUsed < 0 || spool == nullptr)
        return 1;
    const size_t size = static_cast<size_t>(buffer.nUsed);
    if (std::fwrite(buffer.pData, 1, size, spool) != size)
        return 1;
    buffer.nUsed = 0;
    return 0;
}

int SendBufferAppend(SendBuffer& buffer, FILE* spool, int32_t length, const uint8_t* bytes)
{
    if (length <= 0)
        return 0;
    if (buffer.nUsed + length > kSendBufferThreshold) {
        const int result = FlushBuffer(buffer, spool);
        if (result != 0) {
            ReportError(buffer, "Sending data failed!\n");
            buffer.nUsed = 0;
            return result;
        }
    }
    // Without a buffer the bytes cannot be kept; they are dropped rather than
    // written past the buffer's end.
    if (buffer.pData == nullptr || bytes == nullptr || buffer.nUsed < 0 || buffer.nUsed + length > kSendBufferSize) {
        ReportError(buffer, "Sending data failed!\n");
        return 1;
    }
    std::memcpy(buffer.pData + buffer.nUsed, bytes, static_cast<size_t>(length));
    buffer.nUsed += length;
    return 0;
}

void FreeSendBuffer(SendBuffer& buffer)
{
    delete[] buffer.pData;
    buffer.pData = nullptr;
    buffer.nModel = 0;
    buffer.nUsed = 0;
}
