// Page input: the text header of each binary colour page image ("P6"), and
// the page's pixels read in large chunks and turned into ink values.
#include "filter/ppm.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "filter/ink.h"

namespace {

constexpr size_t kTokenMax = 70;

enum class HeaderField { kMagic, kWidth, kHeight, kMaxValue };

bool IsHeaderBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int TokenNumber(const char* token)
{
    const long value = std::strtol(token, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The samples of the pixels being converted. Kept between calls and only ever
// grown, so that reading block after block of a page allocates once.
class SampleBuffer {
public:
    SampleBuffer() = default;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer() { std::free(data_); }

    // At least bytes bytes, or nullptr when they cannot be had.
    uint8_t* Reserve(size_t bytes)
    {
        if (bytes > capacity_) {
            std::free(data_);
            data_ = static_cast<uint8_t*>(std::malloc(bytes));
            capacity_ = data_ != nullptr ? bytes : 0;
        }
        return data_;
    }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
};

SampleBuffer g_Samples;

bool ReadFully(FILE* input, uint8_t* buffer, size_t bytes)
{
    size_t got = 0;
    while (got < bytes) {
        const size_t n = std::fread(buffer + got, 1, bytes - got, input);
        if (n == 0)
            return false;   // end of input or a read error
        got += n;
    }
    return true;
}

}  // namespace

int ReadPageHeader(FILE* input, int pagesRead)
{
    char token[kTokenMax + 1];
    size_t length = 0;
    HeaderField expect = HeaderField::kMagic;
    bool readAny = false;
    bool inComment = false;
    int width = 0;
    int height = 0;

    for (;;) {
        const int c = std::getc(input);
        if (c == EOF)
            return readAny ? -1 : 1;
        readAny = true;
        if (inComment) {
            if (c == '\r' || c == '\n')
                inComment = false;
            continue;
        }
        if (c == '#' && length == 0) {
            inComment = true;
            continue;
        }
        if (!IsHeaderBlank(c)) {
            if (length == kTokenMax)
                return -1;   // no header token is that long
            token[length++] = static_cast<char>(c);
            continue;
        }
        // Exactly one blank between tokens and none before the magic.
        if (length == 0)
            return -1;
        token[length] = '\0';
        length = 0;
        switch (expect) {
        case HeaderField::kMagic:
            if (std::strcmp(token, "P6") != 0)
                return pagesRead > 0 ? 1 : -1;   // trailing data after the last page ends the job
            expect = HeaderField::kWidth;
            break;
        case HeaderField::kWidth:
            width = TokenNumber(token);
            expect = HeaderField::kHeight;
            break;
        case HeaderField::kHeight:
            height = TokenNumber(token);
            expect = HeaderField::kMaxValue;
            break;
        case HeaderField::kMaxValue:
            // The page geometry comes from the paper information; the header's
            // numbers are only traced. The pixels start with the next byte.
            DebugTrace("PPM Header:width(%d) length(%d) maxColor(%d)\n", width, height, TokenNumber(token));
            return 0;
        }
    }
}

int ReadInkPixels(FILE* input, uint8_t* destination, int count)
{
    if (count <= 0)
        return count;
    const size_t pixels = static_cast<size_t>(count);
    uint8_t* samples = g_Samples.Reserve(3 * pixels);
    if (samples == nullptr)
        return -1;
    // The destination is left untouched unless every pixel arrived.
    if (!ReadFully(input, samples, 3 * pixels))
        return -1;
    ConvertToInk(samples, destination, pixels);
    return count;
}
