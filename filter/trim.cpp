// Page trimming and rotation: both passes stream the page in blocks of 512
// lines into their work file, so no pass holds a whole page in memory.
#include "filter/trim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/debuglog.h"
#include "common/safefile.h"
#include "filter/filterjob.h"
#include "filter/jobfailures.h"
#include "filter/ppm.h"
#include "filter/spool.h"
#include "filter/workfiles.h"

namespace {

constexpr size_t kPassBlockLines = 512;

void SetBlockGeometry(PrintJobParams& params)
{
    params.nBlockCount = static_cast<uint16_t>((params.nLength + kPassBlockLines - 1) / kPassBlockLines);
    int rest = static_cast<int>(params.nLength % kPassBlockLines);
    params.nLastBlockLines = static_cast<int16_t>(rest == 0 ? kPassBlockLines : rest);
}

bool IsBlankLine(const uint8_t* line, size_t width)
{
    return static_cast<size_t>(CountLeadingBytes(line, static_cast<int>(width), 0)) == width;
}


std::unique_ptr<uint8_t[]> AllocateBlock(size_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]);
}

// Reads the next lines of the page; false when the input cannot deliver them.
bool ReadLines(FILE* input, PageForm form, uint8_t* block, size_t lines, size_t width)
{
    int pixels = static_cast<int>(lines * width);
    return ReadInkPixels(input, form, block, pixels) == pixels;
}

// Bytes of the stream from its read position to its end.
size_t RemainingBytes(FILE* stream)
{
    struct stat info {};
    long position = std::ftell(stream);
    if (position < 0 || fstat(fileno(stream), &info) != 0 || info.st_size <= position)
        return 0;
    return static_cast<size_t>(info.st_size - position);
}

}  // namespace

int CountLeadingBytes(const uint8_t* bytes, int count, uint8_t value)
{
    if (count <= 0)
        return 0;
    const uint32_t pattern = value * 0x01010101u;
    int same = 0;
    while (count - same >= 4) {
        uint32_t word;
        std::memcpy(&word, bytes + same, sizeof word);
        if (word != pattern)
            break;
        same += 4;
    }
    while (same < count && bytes[same] == value)
        ++same;
    return same;
}

// The top rule drops leading blank lines and the bottom rule trailing ones,
// each at most down to the minimum label length. Lines the input does not
// deliver count as blank. The kept lines are written as they are read (from
// the first line the top rule keeps); the file is then cut to the kept lines,
// or extended with blank lines where the input ended early.
Status TrimPage(FilterJob& job, int sheet)
{
    TraceEnter("trim", "TrimPage");
    FilterArgs& args = job.args;
    PrintJobParams& params = job.params;
    if (sheet == 1)
        job.untrimmedLength = params.nLength;
    params.nLength = job.untrimmedLength;
    params.nPrintLength = job.untrimmedLength;

    const size_t width = params.nWidth;
    const size_t length = params.nLength;
    UniqueFd file(CreateExclusiveFile(job.files.TrimFilePath(), kWorkFileMode));
    // Without its trim file the page has nowhere to go: the job stops (the
    // page is still read, so that the input stays in step).
    const bool created = file.IsOpen();
    bool writing = created;

    // A length that is negative as a signed 16-bit count is never trimmed.
    const bool trimmable = static_cast<int16_t>(params.nLength) > kMinTrimmedLines;
    const size_t limit = trimmable ? length - kMinTrimmedLines : 0;

    auto block = AllocateBlock(kPassBlockLines * width);
    if (block == nullptr)
        return BlockMemoryFailure();
    size_t head = 0;
    bool inHead = trimmable;
    size_t linesInked = 0;  // one past the last line with ink
    for (size_t first = 0; first < length; first += kPassBlockLines) {
        size_t lines = std::min(kPassBlockLines, length - first);
        if (!ReadLines(args.pInput, args.pageForm, block.get(), lines, width))
            break;
        size_t keepFrom = lines;
        for (size_t j = 0; j < lines; ++j) {
            bool blank = IsBlankLine(block.get() + j * width, width);
            if (!blank)
                linesInked = first + j + 1;
            if (inHead && blank && head < limit) {
                ++head;
                continue;
            }
            inHead = false;
            if (keepFrom == lines)
                keepFrom = j;
        }
        if (writing && keepFrom < lines)
            writing = WriteAll(file.Get(), block.get() + keepFrom * width, (lines - keepFrom) * width) == 0;
    }
    // The input ended while the top rule was still counting: the rest of
    // the page is blank, so the rule runs on to its limit.
    if (inHead)
        head = limit;

    const size_t tail = trimmable ? std::min(length - linesInked, limit) : 0;
    const size_t bottom = length - tail;
    // When the blank top and bottom overlap the page is blank throughout
    // and keeps its first lines; otherwise the lines between them remain.
    const size_t kept = bottom < head ? bottom : bottom - head;
    if (writing && ftruncate(file.Get(), static_cast<off_t>(kept * width)) != 0) {
        DebugTrace("TrimPage: cannot set the trim file length\n");
        writing = false;
    }
    // A trim file that could not be written whole (or closed: its bytes may
    // be lost) would print the page with lines missing: the job stops instead.
    if (created && !file.Close())
        writing = false;

    params.nLength = static_cast<uint16_t>(kept);
    params.nPrintLength = static_cast<uint16_t>(kept);
    SetBlockGeometry(params);
    return writing ? Status{} : TrimFileFailure();
}

// The rotated page is the source's ink values in reverse byte order. Each
// block read is reversed and written to the place it takes from the end of
// the file, so the pass needs one block of memory.
Status RotatePage(FilterJob& job, FILE* source, int fromTrim, PageForm inputForm)
{
    TraceEnter("trim", "RotatePage");
    const PrintJobParams& params = job.params;
    const size_t width = params.nWidth;
    const size_t total = static_cast<size_t>(params.nLength) * width;
    UniqueFd file(CreateExclusiveFile(job.files.RotationFilePath(), kWorkFileMode));
    // Without its rotation file the sheet would go out blank: the job stops.
    if (!file.IsOpen())
        return TemporaryFileFailure();
    bool writing = true;

    size_t count = source == nullptr ? 0 : total;
    if (fromTrim == 1 && source != nullptr)
        count = std::min(total, RemainingBytes(source));

    const size_t chunk = kPassBlockLines * width;
    auto block = AllocateBlock(chunk);
    if (block == nullptr)
        return BlockMemoryFailure();
    bool complete = true;
    for (size_t done = 0; done < count && complete; ) {
        size_t part = std::min(chunk, count - done);
        if (fromTrim == 1)
            complete = std::fread(block.get(), 1, part, source) == part;
        else
            complete = ReadLines(source, inputForm, block.get(), part / width, width);
        if (!complete)
            break;
        std::reverse(block.get(), block.get() + part);
        off_t offset = static_cast<off_t>(count - done - part);
        if (writing && WriteAllAt(file.Get(), block.get(), part, offset) != 0)
            writing = false;
        done += part;
    }
    // A page that could not be read or written completely is not rotated at
    // all: the sheet then finds no data instead of a page with holes.
    if ((!complete || !writing) && ftruncate(file.Get(), 0) != 0) {
        DebugTrace("RotatePage: cannot empty the rotation file\n");
        writing = false;
    }
    // A rotation file that could not be written (or closed: its bytes may be
    // lost) would print the page blank: the job stops instead.
    if (!file.Close())
        writing = false;
    return writing ? Status{} : TemporaryFileFailure();
}
