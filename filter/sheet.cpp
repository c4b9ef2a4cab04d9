// Sheet start and sheet printing: one block of at most 512 lines in memory,
// whole pages only in work files (copy, split, trim and rotation files).
#include "filter/sheet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/debuglog.h"
#include "common/safefile.h"
#include "filter/filterjob.h"
#include "filter/ppm.h"
#include "filter/resources.h"
#include "filter/spool.h"
#include "filter/trim.h"
#include "filter/workfiles.h"

namespace {

// The sheet header StartJob leaves in the header file, replayed in front of
// every further strip of a split page.
constexpr size_t kHeaderReplaySize = 1024;
// Flag byte of the print information command: not the job's first page.
constexpr size_t kLaterPageFlag = 11;

void Report(const FilterJob& job, const char* text)
{
    Say(job.output.Messages, text);
}

// A medium whose name holds X2, X3 or X4 is printed in that many strips.
int StripCount(const MediaRecord* media)
{
    if (media == nullptr)
        return 1;
    std::string_view name(media->szMediaName, strnlen(media->szMediaName, sizeof media->szMediaName));
    for (int strips = 2; strips <= 4; ++strips) {
        const char mark[] = {'X', static_cast<char>('0' + strips)};
        if (name.find(std::string_view(mark, 2)) != std::string_view::npos)
            return strips;
    }
    return 1;
}

// Reads exactly size bytes, continuing after short reads and retrying reads
// that were interrupted or found no data ready. False at the end of the
// file or on any other failure.
bool ReadFully(int fd, uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t got = read(fd, data, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadStream(FILE* stream, uint8_t* data, size_t size)
{
    return stream != nullptr && std::fread(data, 1, size, stream) == size;
}

void CloseStream(FILE*& stream)
{
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
}

struct HeaderReplay {
    std::array<uint8_t, kHeaderReplaySize> bytes{};
    size_t size = 0;
};

void LoadHeaderReplay(const FilterJob& job, HeaderReplay& replay)
{
    UniqueFd file(OpenWorkFile(job.files.HeaderFilePath()));
    struct stat info {};
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0)
        return;
    if (info.st_size < 1 || info.st_size > static_cast<off_t>(kHeaderReplaySize))
        return;
    size_t size = static_cast<size_t>(info.st_size);
    if (ReadFully(file.Get(), replay.bytes.data(), size))
        replay.size = size;
}

// Everything one sheet works with.
struct SheetWork {
    SheetWork(FilterJob& sheetJob, uint8_t* blockBuffer, int stripCount, size_t width)
        : job(sheetJob), args(sheetJob.args), params(sheetJob.params), block(blockBuffer), lineBytes(params.nWidth),
          strips(stripCount), stripWidth(width)
    {
    }

    FilterJob& job;
    FilterArgs& args;
    PrintJobParams& params;
    uint8_t* block;
    size_t lineBytes;
    int strips;
    size_t stripWidth;
    UniqueFd split;
    FILE* trimSource = nullptr;
    FILE* rotatedSource = nullptr;
    HeaderReplay replay;
    int result = 0;
};

void ClosePageSources(SheetWork& work)
{
    CloseStream(work.trimSource);
    CloseStream(work.rotatedSource);
}

// The page's first copy reads its pixels once: from the rotation file when
// the page is turned, else from the trim file when trimming, else from the
// input.
void PreparePageSource(SheetWork& work)
{
    const bool trimming = work.params.nTrimTape == 1;
    if (trimming) {
        work.trimSource = OpenWorkStream(work.job.files.TrimFilePath());
        if (work.trimSource == nullptr)
            Report(work.job, "Error: Failed to  open the temporary file \n");
    }
    if (work.params.nRotate == 1) {
        RotatePage(work.job, trimming ? work.trimSource : work.args.pInput, trimming ? 1 : 0, work.args.pageForm);
        work.rotatedSource = OpenWorkStream(work.job.files.RotationFilePath());
        if (work.rotatedSource == nullptr)
            Report(work.job, "Error: Failed to  open the temporary file \n");
    }
}

bool ReadPageBlock(SheetWork& work, size_t size)
{
    if (work.params.nRotate == 1)
        return ReadStream(work.rotatedSource, work.block, size);
    if (work.params.nTrimTape == 1)
        return ReadStream(work.trimSource, work.block, size);
    int pixels = static_cast<int>(size);
    return ReadInkPixels(work.args.pInput, work.args.pageForm, work.block, pixels) == pixels;
}

// The first copy keeps what it sends in the copy file for the later copies.
void KeepForLaterCopies(const SheetWork& work, size_t size)
{
    int copy = work.job.output.CopyFileFd;
    if (copy < 0 || WriteAll(copy, work.block, size) == 0)
        return;
    Report(work.job, "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n");
    DiscardCopyFile(work.job.output);
}

// Strip 0 keeps the page's lines in the split file for the further strips.
// Returns false when no further strip can be made.
bool KeepForStrips(SheetWork& work, size_t size)
{
    if (work.strips < 2 || !work.split.IsOpen())
        return true;
    if (WriteAll(work.split.Get(), work.block, size) == 0)
        return true;
    Report(work.job, "ERROR: Failed to continue split printing!\n");
    DiscardCopyFile(work.job.output);
    work.split.Reset();
    return false;
}

// Moves strip number strip of every line to the line's start and blanks the
// rest of the strip; a strip that starts beyond the page width is blank.
void CutStrip(const SheetWork& work, int strip, size_t lines)
{
    const size_t width = work.lineBytes;
    const size_t start = static_cast<size_t>(strip) * work.stripWidth;
    const size_t shown = std::min(work.stripWidth, width);
    for (size_t j = 0; j < lines; ++j) {
        uint8_t* line = work.block + j * width;
        if (start >= width) {
            std::memset(line, 0, shown);
            continue;
        }
        size_t length = start + work.stripWidth > width ? width - start : work.stripWidth;
        std::memmove(line, line + start, length);
        if (length < shown)
            std::memset(line + length, 0, shown - length);
    }
}

enum class StripEnd { Complete, NoFurtherStrips };

// Sends one strip of the page block by block.
StripEnd PrintStrip(SheetWork& work, int strip)
{
    PrintJobParams& params = work.params;
    JobOutputState& output = work.job.output;
    const bool firstCopy = work.job.copyIndex == 0;
    params.nBlockIndex = 0;
    params.pBlockData = work.block;
    if (work.split.IsOpen())
        lseek(work.split.Get(), 0, SEEK_SET);
    if (strip == 0 && firstCopy)
        PreparePageSource(work);

    bool furtherStrips = true;
    uint32_t blockIndex = 0;
    for (uint32_t offset = 0; offset < params.nLength; offset += kSheetBlockLines, ++blockIndex) {
        params.nBlockIndex = static_cast<uint16_t>(blockIndex);
        params.nLineOffset = static_cast<uint16_t>(offset);
        int lines = blockIndex + 1 < params.nBlockCount ? kSheetBlockLines : params.nLastBlockLines;
        params.nBlockLines = static_cast<uint16_t>(std::clamp(lines, 0, kSheetBlockLines));
        const size_t size = params.nBlockLines * work.lineBytes;

        bool send = true;
        if (strip == 0 && firstCopy) {
            if (!ReadPageBlock(work, size)) {
                furtherStrips = false;  // the page's data has ended
                break;
            }
            KeepForLaterCopies(work, size);
        } else if (strip == 0) {
            if (output.CopyFileFd < 0) {
                work.result = 1;
                furtherStrips = false;
                break;
            }
            if (!ReadFully(output.CopyFileFd, work.block, size)) {
                Report(work.job, "ERROR: Reading raster data from temporary file failed!\n");
                work.result = 1;
                furtherStrips = false;
                send = false;
            }
        }
        if (strip == 0 && send && !KeepForStrips(work, size))
            furtherStrips = false;
        if (strip > 0) {
            if (!work.split.IsOpen() || !ReadFully(work.split.Get(), work.block, size)) {
                Report(work.job, "ERROR: Failed to continue split printing!\n");
                DiscardCopyFile(output);
                work.split.Reset();
                furtherStrips = false;
                break;
            }
            CutStrip(work, strip, params.nBlockLines);
        }
        if (!send)
            break;
        work.job.operations.SendBlock(work.job);
    }
    ClosePageSources(work);
    return furtherStrips ? StripEnd::Complete : StripEnd::NoFurtherStrips;
}

// A further strip is a sheet of its own: the previous sheet ends, a new
// spool file starts with the replayed header marked as a later page.
// Returns false when the job must stop.
bool StartStripSheet(SheetWork& work)
{
    FilterJob& job = work.job;
    FinishSheet(job, 0);
    if (StartNextSpoolFile(job) != 0 || job.operations.StartJob(job) != 0) {
        job.output.StopFlag = 1;
        return false;
    }
    work.replay.bytes[kLaterPageFlag] = 1;
    const size_t size = work.replay.size;
    if (size > 0 && std::fwrite(work.replay.bytes.data(), 1, size, job.output.SpoolFile) != size) {
        job.output.StopFlag = 1;
        return false;
    }
    return true;
}

void RemoveSheetWorkFiles(const WorkFileNames& files)
{
    RemoveWorkFile(files.SplitFilePath());
    RemoveWorkFile(files.RotationFilePath());
    RemoveWorkFile(files.TrimFilePath());
    RemoveWorkFile(files.HeaderFilePath());
}

}  // namespace

int BeginSheet(FilterJob& job, int)
{
    TraceEnter("sheet", "BeginSheet");
    if (job.handlesTermination)
        ArmTerminationHandler(job);
    JobOutputState& output = job.output;
    output.InitFile = CreateExclusiveStream(job.files.InitFilePath(), kWorkFileMode);
    if (output.SpoolFile == nullptr) {
        CloseStream(output.InitFile);
        return 0;
    }
    // Without its init file the sheet would go out without its header and
    // print with whatever geometry the printer had before: the job stops.
    if (output.InitFile == nullptr) {
        Report(job, "ERROR: Initializing printer for new job failed.\n");
        return 1;
    }
    int result = job.operations.StartJob(job);
    // The init file must reach the output whole: a close that loses its
    // buffered commands fails the sheet start like a failed write.
    if (output.InitFile != nullptr) {
        FILE* init = output.InitFile;
        output.InitFile = nullptr;
        if (std::fclose(init) != 0 && result == 0)
            result = 1;
    }
    if (result != 0) {
        Report(job, "ERROR: Initializing printer for new job failed.\n");
        return result;
    }
    ResetSendBuffer(job.sendBuffer);
    return 0;
}

int PrintSheet(FilterJob& job, int)
{
    TraceEnter("sheet", "PrintSheet");
    PrintJobParams& params = job.params;
    const size_t lineBytes = params.nWidth;
    uint8_t* block = job.blocks.Get(kSheetBlockLines * lineBytes + 1);
    if (block == nullptr) {
        Report(job, "ERROR: Allocate memory failed.\n");
        return 1;
    }
    params.nBlockIndex = 0;
    params.nLineBytes = params.nWidth;
    params.pBlockData = block;

    const int strips = StripCount(params.pMedia);
    SheetWork work(job, block, strips, params.pMedia != nullptr ? params.pMedia->nPrintWidthDots : lineBytes);
    if (strips > 1)
        LoadHeaderReplay(job, work.replay);

    work.split.Reset(CreateExclusiveFile(job.files.SplitFilePath(), kWorkFileMode));
    if (!work.split.IsOpen()) {
        Report(job, "ERROR: Failed to continue split printing!\n");
        DiscardCopyFile(job.output);
        params.pBlockData = nullptr;
        return 1;
    }

    for (int strip = 0; strip < strips; ++strip) {
        if (PrintStrip(work, strip) == StripEnd::NoFurtherStrips || strip == strips - 1)
            break;
        if (!StartStripSheet(work))
            break;
    }

    work.split.Reset();
    RemoveSheetWorkFiles(job.files);
    params.pBlockData = nullptr;
    return work.result;
}

int FinishSheet(FilterJob& job, int last)
{
    TraceEnter("sheet", "FinishSheet");
    // A failed flush leaves the spool file's error indicator set: closing
    // it then fails the job.
    const int flushed = job.operations.FlushBuffer(job);
    const int result = job.operations.EndPage(job, static_cast<int16_t>(last));
    if (result == 0 && job.handlesTermination)
        IgnoreTermination();
    return flushed != 0 ? flushed : result;
}
