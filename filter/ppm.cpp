// Page input: the text header of each binary page image, colour ("P6") or
// grey ("P5"), and the page's pixels read piece by piece and turned into ink
// values.
#include "filter/ppm.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "printlang/ink.h"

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

// Pixels read and converted at a time: the samples of one piece stay in the
// processor's cache between the read and the conversion, and a reader holds
// no more than one piece of samples, on its own stack.
constexpr size_t kPiecePixels = 8192;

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

int ReadPageHeader(FILE* input, int pagesRead, PageForm* form)
{
    PageForm found = PageForm::kColour;
    *form = found;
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
            if (std::strcmp(token, "P5") == 0)
                found = PageForm::kGrey;
            else if (std::strcmp(token, "P6") != 0)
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
            // A grey page of any other greatest value has samples of another
            // size or scale: its pixels cannot be read as ink.
            if (found == PageForm::kGrey && std::strcmp(token, "255") != 0)
                return -1;
            *form = found;
            return 0;
        }
    }
}

int ReadInkPixels(FILE* input, PageForm form, uint8_t* destination, int count)
{
    if (count <= 0)
        return count;
    const bool grey = form == PageForm::kGrey;
    const size_t samplesPerPixel = grey ? 1 : 3;
    const size_t pixels = static_cast<size_t>(count);
    uint8_t samples[3 * kPiecePixels];
    for (size_t done = 0; done < pixels; done += kPiecePixels) {
        const size_t piece = std::min(kPiecePixels, pixels - done);
        // A piece reaches the destination only once all its pixels arrived.
        if (!ReadFully(input, samples, samplesPerPixel * piece))
            return -1;
        if (grey)
            ConvertGreyToInk(samples, destination + done, piece);
        else
            ConvertToInk(samples, destination + done, piece);
    }
    return count;
}
