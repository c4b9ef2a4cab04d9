// Fuzz target: raster line compression. Every line command that
// CompressLine packs must fit the command buffer, carry its length in byte 2
// and unpack to exactly the line it was made from.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "printlang/packbits.h"

namespace {

// Unpacks PackBits data: a count byte 0..127 is followed by count + 1
// literal bytes, -1..-127 by one byte repeated 1 - count times; -128 is
// nothing. Returns the unpacked length, or -1 when the data is malformed,
// unpacks to more than room bytes, or has a run or literal that crosses from
// the first half of the head line into the second.
int Unpack(const uint8_t* in, int length, uint8_t* out, int room)
{
    auto crossesHalf = [](int from, int count) { return from < kRasterHalfBytes && from + count > kRasterHalfBytes; };
    int produced = 0;
    int p = 0;
    while (p < length) {
        const int count = static_cast<int8_t>(in[p++]);
        if (count >= 0) {
            if (p + count + 1 > length || produced + count + 1 > room || crossesHalf(produced, count + 1))
                return -1;
            std::memcpy(out + produced, in + p, static_cast<size_t>(count + 1));
            produced += count + 1;
            p += count + 1;
        } else if (count != -128) {
            if (p >= length || produced + 1 - count > room || crossesHalf(produced, 1 - count))
                return -1;
            std::memset(out + produced, in[p++], static_cast<size_t>(1 - count));
            produced += 1 - count;
        }
    }
    return produced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the command length (4..163 compresses, anything
    // else must leave the command alone); the rest are the line bytes.
    if (size < 1)
        return 0;
    int length = data[0];
    const uint8_t* line = data + 1;
    const int lineBytes = static_cast<int>(std::min<size_t>(size - 1, 160));

    std::array<uint8_t, kRasterCommandMax> command{};
    command[0] = 0x67;
    command[2] = static_cast<uint8_t>(length - kRasterHeaderBytes);
    std::memcpy(command.data() + kRasterHeaderBytes, line, static_cast<size_t>(lineBytes));
    const std::array<uint8_t, kRasterCommandMax> before = command;

    CompressLine(command.data(), &length);
    const int original = data[0];
    if (original < 4 || original > 163) {
        if (length != original || command != before)
            __builtin_trap();
        return 0;
    }
    if (length < kRasterHeaderBytes || length > kRasterCommandMax || command[2] != length - kRasterHeaderBytes)
        __builtin_trap();

    std::array<uint8_t, 160> unpacked{};
    const int dataBytes = original - kRasterHeaderBytes;
    if (Unpack(command.data() + kRasterHeaderBytes, length - kRasterHeaderBytes, unpacked.data(), 160) !=
        dataBytes)
        __builtin_trap();
    if (std::memcmp(unpacked.data(), before.data() + kRasterHeaderBytes, static_cast<size_t>(dataBytes)) != 0)
        __builtin_trap();
    return 0;
}
