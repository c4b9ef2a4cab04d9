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
#include "filter/jobfailures.h"
#include "filter/ppm.h"
#include "filter/resources.h"
#include "filter/spool.h"
#include "filter/trim.h"
#include "filter/workfiles.h"
#include "printlang/sendbuffer.h"

namespace {

// The sheet header StartJob leaves in the header file, replayed in front of
// every further strip of a split page.
constexpr size_t kHeaderReplaySize = 1024;
// Flag byte of the print information command: not the job's first page.
constexpr size_t kLaterPageFlag = 11;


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

// Closes a work file read as a stream: its close loses nothing.
void CloseStream(FILE*& stream)
{
    if (stream != nullptr)
        (void)std::fclose(stream);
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
};

// The page's sources, closed however the strip ends.
class PageSources {
public:
    explicit PageSources(SheetWork& work) : work_(work) {}
    ~PageSources()
    {
        CloseStream(work_.trimSource);
        CloseStream(work_.rotatedSource);
    }
    PageSources(const PageSources&) = delete;
    PageSources& operator=(const PageSources&) = delete;

private:
    SheetWork& work_;
};

// The page's first copy reads its pixels once: from the rotation file when
// the page is turned, else from the trim file when trimming, else from the
// input. Without its work file the sheet would go out blank: the failure.
Status PreparePageSource(SheetWork& work)
{
    const bool trimming = work.params.nTrimTape == 1;
    if (trimming) {
        work.trimSource = OpenWorkStream(work.job.files.TrimFilePath());
        if (work.trimSource == nullptr)
            return TemporaryFileFailure();
    }
    if (work.params.nRotate == 1) {
        const Status rotated =
            RotatePage(work.job, trimming ? work.trimSource : work.args.pInput, trimming ? 1 : 0, work.args.pageForm);
        work.rotatedSource = OpenWorkStream(work.job.files.RotationFilePath());
        // A rotation file that could not be made cannot be opened either:
        // the filter says both, as it always has.
        if (work.rotatedSource == nullptr)
            return Followed(rotated, TemporaryFileFailure());
        return rotated;
    }
    return {};
}

// Rewinds a work file for its next reading or writing.
bool Rewind(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0;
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
// Without the whole page there the later copies cannot be made: the
// failure (the job stops; the text is the one the filter has always said).
Status KeepForLaterCopies(const SheetWork& work, size_t size)
{
    int copy = work.job.output.CopyFileFd;
    if (copy < 0 || WriteAll(copy, work.block, size) == 0)
        return {};
    DiscardCopyFile(work.job.output);
    return CopyFileWriteFailure();
}

// The split file is given up with the copy file: the page cannot be made
// whole.
Status GiveUpSplit(SheetWork& work)
{
    DiscardCopyFile(work.job.output);
    work.split.Reset();
    return SplitFailure();
}

// Strip 0 keeps the page's lines in the split file for the further strips.
// Ok, or the failure: no further strip can be made.
Status KeepForStrips(SheetWork& work, size_t size)
{
    if (work.strips < 2 || !work.split.IsOpen())
        return {};
    if (WriteAll(work.split.Get(), work.block, size) == 0)
        return {};
    return GiveUpSplit(work);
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

// Sends one strip of the page block by block. Ok also when the page's data
// ends early: the strip ends there and more becomes false (no further strip
// follows); otherwise the failure that ends the sheet.
Status PrintStrip(SheetWork& work, int strip, bool& more)
{
    PrintJobParams& params = work.params;
    JobOutputState& output = work.job.output;
    const bool firstCopy = work.job.copyIndex == 0;
    params.nBlockIndex = 0;
    params.pBlockData = work.block;
    more = true;
    if (work.split.IsOpen() && !Rewind(work.split.Get()))
        return GiveUpSplit(work);
    PageSources sources(work);
    if (strip == 0 && firstCopy) {
        if (Status prepared = PreparePageSource(work); !prepared.Ok())
            return prepared;
    }

    uint32_t blockIndex = 0;
    for (uint32_t offset = 0; offset < params.nLength; offset += kSheetBlockLines, ++blockIndex) {
        params.nBlockIndex = static_cast<uint16_t>(blockIndex);
        params.nLineOffset = static_cast<uint16_t>(offset);
        int lines = blockIndex + 1 < params.nBlockCount ? kSheetBlockLines : params.nLastBlockLines;
        params.nBlockLines = static_cast<uint16_t>(std::clamp(lines, 0, kSheetBlockLines));
        const size_t size = params.nBlockLines * work.lineBytes;

        if (strip == 0 && firstCopy) {
            if (!ReadPageBlock(work, size)) {
                more = false;  // the page's data has ended
                break;
            }
            if (Status kept = KeepForLaterCopies(work, size); !kept.Ok())
                return kept;
        } else if (strip == 0) {
            // A later copy comes from the copy file alone.
            if (output.CopyFileFd < 0 || !ReadFully(output.CopyFileFd, work.block, size))
                return CopyFileReadFailure();
        }
        if (strip == 0) {
            if (Status kept = KeepForStrips(work, size); !kept.Ok())
                return kept;
        } else {
            if (!work.split.IsOpen() || !ReadFully(work.split.Get(), work.block, size))
                return GiveUpSplit(work);
            CutStrip(work, strip, params.nBlockLines);
        }
        if (Status sent = work.job.operations.SendBlock(work.job); !sent.Ok())
            return sent;
    }
    return {};
}

// A further strip is a sheet of its own: the previous sheet ends, a new
// spool file starts with the replayed header marked as a later page. Ok, or
// the failure that stops the job.
Status StartStripSheet(SheetWork& work)
{
    FilterJob& job = work.job;
    if (Status next = StartNextSheet(job); !next.Ok())
        return next;
    if (Status started = job.operations.StartJob(job); !started.Ok())
        return started;
    work.replay.bytes[kLaterPageFlag] = 1;
    const size_t size = work.replay.size;
    if (size > 0 && std::fwrite(work.replay.bytes.data(), 1, size, job.output.SpoolFile) != size) {
        // The spool file is broken: its close fails the same way, said once.
        (void)CloseSpoolFile(job.output);
        return SpoolWriteFailure();
    }
    return {};
}

void RemoveSheetWorkFiles(const WorkFileNames& files)
{
    RemoveWorkFile(files.SplitFilePath());
    RemoveWorkFile(files.RotationFilePath());
    RemoveWorkFile(files.TrimFilePath());
    RemoveWorkFile(files.HeaderFilePath());
}

}  // namespace

Status BeginSheet(FilterJob& job, int)
{
    TraceEnter("sheet", "BeginSheet");
    if (job.handlesTermination)
        ArmTerminationHandler(job);
    JobOutputState& output = job.output;
    output.InitFile = CreateExclusiveStream(job.files.InitFilePath(), kWorkFileMode);
    if (output.SpoolFile == nullptr) {
        CloseStream(output.InitFile);  // nothing was written to it
        return {};
    }
    // Without its init file the sheet would go out without its header and
    // print with whatever geometry the printer had before: the job stops.
    if (output.InitFile == nullptr)
        return SheetStartFailure();
    const Status started = job.operations.StartJob(job);
    // The init file must reach the output whole: a close that loses its
    // buffered commands fails the sheet start like a failed write.
    FILE* init = output.InitFile;
    output.InitFile = nullptr;
    const bool closed = init == nullptr || std::fclose(init) == 0;
    if (!started.Ok() || !closed)
        return Followed(started, SheetStartFailure());
    ResetSendBuffer(job.sendBuffer);
    return {};
}

Status PrintSheet(FilterJob& job, int)
{
    TraceEnter("sheet", "PrintSheet");
    PrintJobParams& params = job.params;
    const size_t lineBytes = params.nWidth;
    uint8_t* block = job.blocks.Get(kSheetBlockLines * lineBytes + 1);
    if (block == nullptr)
        return BlockMemoryFailure();
    params.nBlockIndex = 0;
    params.nLineBytes = params.nWidth;
    params.pBlockData = block;

    const int strips = StripCount(params.pMedia);
    SheetWork work(job, block, strips, params.pMedia != nullptr ? params.pMedia->nPrintWidthDots : lineBytes);
    if (strips > 1)
        LoadHeaderReplay(job, work.replay);

    work.split.Reset(CreateExclusiveFile(job.files.SplitFilePath(), kWorkFileMode));
    if (!work.split.IsOpen()) {
        DiscardCopyFile(job.output);
        params.pBlockData = nullptr;
        return SplitFailure();
    }

    Status printed;
    for (int strip = 0; strip < strips && printed.Ok(); ++strip) {
        bool more = true;
        printed = PrintStrip(work, strip, more);
        if (!printed.Ok() || !more || strip == strips - 1)
            break;
        printed = StartStripSheet(work);
    }

    // The split file is read back already (or given up): its close loses nothing.
    work.split.Reset();
    RemoveSheetWorkFiles(job.files);
    params.pBlockData = nullptr;
    return printed;
}

Status FinishSheet(FilterJob& job, int last)
{
    TraceEnter("sheet", "FinishSheet");
    const Status flushed = job.operations.FlushBuffer(job);
    const Status ended = job.operations.EndPage(job, static_cast<int16_t>(last));
    if (ended.Ok() && job.handlesTermination)
        IgnoreTermination();
    // Both write into the spool file: a failed flush leaves its error
    // indicator set, and the end's failure would be the same.
    return !flushed.Ok() ? flushed : ended;
}

Status StartNextSheet(FilterJob& job)
{
    const Status ended = FinishSheet(job, 0);
    const Status next = StartNextSpoolFile(job);
    return !ended.Ok() ? ended : next;
}

Status FinishLastSheet(FilterJob& job)
{
    const Status ended = FinishSheet(job, 1);
    const Status closed = CloseSpoolFile(job.output);
    job.output.SpoolFileCount += 1;
    return !ended.Ok() ? ended : closed;
}
