// PackBits compression of raster line commands: runs of equal bytes and
// literal stretches, each half of the head line encoded on its own.
#include "printlang/packbits.h"

#include <cstring>

namespace {

constexpr int kUncompressedMax = kRasterHeaderBytes + 2 * kRasterHalfBytes;  // 163

}  // namespace

int PackHalf(const uint8_t* data, int count, uint8_t* out)
{
    int written = 0;
    int p = 0;
    while (p < count) {
        // Tested first so that the pair test below never reads past the last byte.
        if (p == count - 1) {
            out[written++] = 0x00;
            out[written++] = data[p];
            ++p;
        } else if (data[p + 1] == data[p]) {
            int run = 2;
            while (p + run < count && data[p + run] == data[p])
                ++run;
            // A run of n is stored as 1 - n: three equal bytes give FE. With at most 80 bytes the
            // count fits a signed byte.
            out[written++] = static_cast<uint8_t>(1 - run);
            out[written++] = data[p];
            p += run;
        } else {
            // A literal ends where the next pair of equal bytes begins.
            int q = p + 1;
            while (q < count - 1 && data[q] != data[q + 1])
                ++q;
            // No pair was left, so the last byte joins the literal: A B C becomes 02 A B C, while
            // A B C C becomes 01 A B FF C.
            if (q == count - 1)
                q = count;
            out[written++] = static_cast<uint8_t>(q - p - 1);
            std::memcpy(out + written, data + p, static_cast<size_t>(q - p));
            written += q - p;
            p = q;
        }
    }
    return written;
}

void CompressLine(uint8_t* command, int* length)
{
    if (command == nullptr || length == nullptr || *length < 4 || *length > kUncompressedMax)
        return;
    const int dataBytes = *length - kRasterHeaderBytes;
    const uint8_t* data = command + kRasterHeaderBytes;
    // Packed aside because the output can outgrow its input and would overwrite bytes not yet
    // read.
    uint8_t packed[2 * kPackedHalfMax];
    const int first = dataBytes < kRasterHalfBytes ? dataBytes : kRasterHalfBytes;
    int packedLength = PackHalf(data, first, packed);
    // With 80 data bytes or fewer the second half is empty and adds nothing.
    packedLength += PackHalf(data + first, dataBytes - first, packed + packedLength);
    std::memcpy(command + kRasterHeaderBytes, packed, static_cast<size_t>(packedLength));
    // At most 214, so the count fits one byte.
    command[2] = static_cast<uint8_t>(packedLength);
    *length = packedLength + kRasterHeaderBytes;
}
