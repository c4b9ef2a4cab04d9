// The job loop: every copy of every page becomes a sheet in a spool file of
// its own; only a job produced whole is copied to the output.
#include "filter/job.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "common/debuglog.h"
#include "common/messages.h"
#include "common/paths.h"
#include "filter/filterjob.h"
#include "filter/jobfailures.h"
#include "filter/ppm.h"
#include "filter/resources.h"
#include "filter/sheet.h"
#include "filter/spool.h"
#include "filter/trim.h"
#include "filter/workfiles.h"
#include "printlang/sendbuffer.h"

namespace {

constexpr long kDefaultEndWaitMs = 2000;
constexpr int kCopyFileAttempts = 1000;
// The spool files reach the output in large pieces; the bytes are the same
// whatever the piece size.
constexpr size_t kOutputChunk = 64 * 1024;

// The stop path: says why the job stops, abandons the sheet in progress (a
// spool file that lost bytes says so too) and nothing of the job reaches the
// output. A caller's stop says nothing.
void StopJob(FilterJob& job, const Status& why)
{
    NoteFailure(job, why);
    NoteFailure(job, CloseSpoolFile(job.output));
    job.output.StopFlag = 1;
}

// Produces the sheets of one page: copyCount sheets, the later ones replayed
// from the copy file. Ok, or the failure that stops the job.
Status PrintPageCopies(FilterJob& job, int page, int copyCount)
{
    PrintJobParams& params = job.params;
    JobOutputState& output = job.output;
    for (int copy = 0; copy < copyCount; ++copy) {
        const long long sequence = static_cast<long long>(copyCount) * page + copy + 1;
        const int sheet = sequence > INT_MAX ? INT_MAX : static_cast<int>(sequence);
        params.nSheetNo = static_cast<int16_t>(sheet);
        if (sequence > 1) {
            if (Status next = StartNextSheet(job); !next.Ok())
                return next;
        }
        if (params.nTrimTape == 1 && copy == 0) {
            if (Status trimmed = TrimPage(job, sheet); !trimmed.Ok())
                return trimmed;
        }
        // The later copies come from the copy file only: without it they
        // cannot be made, and the job stops.
        if (copyCount > 1) {
            if (copy == 0) {
                output.CopyFileFd = CreateCopyFile(output.CopyFilePath, sizeof output.CopyFilePath);
                if (output.CopyFileFd < 0)
                    return CopyFileFailure();
            } else if (output.CopyFileFd < 0 || lseek(output.CopyFileFd, 0, SEEK_SET) != 0) {
                return CopyFileReadFailure();
            }
        }
        job.copyIndex = copy;
        if (Status begun = BeginSheet(job, sheet); !begun.Ok())
            return begun;
        if (Status printed = PrintSheet(job, sheet); !printed.Ok())
            return printed;
        if (copyCount > 1 && copy == copyCount - 1)
            DiscardCopyFile(output);
    }
    return {};
}

// Writes all bytes to the output, continuing partial writes. False when the
// output fails or accepts nothing.
bool WriteToOutput(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
            return false;
        }
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies one work file to the output and deletes it. False when it cannot
// be opened or read, or the output does not take it.
bool CopyWorkFileToOutput(const std::string& path, int out, uint8_t* buffer)
{
    UniqueFd file(OpenWorkFile(path));
    if (!file.IsOpen())
        return false;
    for (;;) {
        ssize_t got = read(file.Get(), buffer, kOutputChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!WriteToOutput(out, buffer, static_cast<size_t>(got)))
            return false;
    }
    file.Reset();
    RemoveWorkFile(path);
    return true;
}

FILE* OutputOf(const FilterJob& job)
{
    return job.args.pOutput != nullptr ? job.args.pOutput : stdout;
}

// Sends the init file, unless it went out already, then the spool files not
// yet sent, up to (not including) spool file end; each goes once sent. The
// first file that cannot be sent ends the copy, and it and the files after
// it stay where they are. Ok, or the failure "ERROR: Send data failed."
// when one could not be sent.
Status SendSheets(FilterJob& job, FILE* out, int end)
{
    // The files go to the stream's descriptor: nothing buffered in the
    // stream may come after them, nor may a buffer it could not write be
    // forgotten.
    if (std::fflush(out) != 0)
        return SendDataFailure();
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kOutputChunk]);
    if (buffer == nullptr)
        return SendDataFailure();
    if (!job.initSent) {
        if (!CopyWorkFileToOutput(job.files.InitFilePath(), fileno(out), buffer.get()))
            return SendDataFailure();
        job.initSent = true;
    }
    for (; job.sentSheets < end; ++job.sentSheets) {
        if (!CopyWorkFileToOutput(job.files.SpoolFilePath(job.sentSheets), fileno(out), buffer.get()))
            return SendDataFailure();
    }
    return {};
}

// A streamed job's sheets that are complete: every spool file but the one
// being written.
Status SendCompleteSheets(FilterJob& job, FILE* out)
{
    if (job.output.SpoolFileCount <= job.sentSheets)
        return {};
    return SendSheets(job, out, job.output.SpoolFileCount);
}

// The init file, then the spool files in order (a streamed job: those not
// yet sent). A streamed job's init file made again for its later sheets
// stays behind once the first went out: it goes.
Status SendJobOutput(FilterJob& job, FILE* out)
{
    Status sent = SendSheets(job, out, job.output.SpoolFileCount);
    if (sent.Ok() && job.streamSheets)
        RemoveWorkFile(job.files.InitFilePath());
    return sent;
}

// The wait after the output, for the printer to take the job; tests set
// VD_END_WAIT_MS (milliseconds) to shorten it.
long EndWaitMs()
{
    const char* value = std::getenv("VD_END_WAIT_MS");
    if (value == nullptr || *value == '\0')
        return kDefaultEndWaitMs;
    char* end = nullptr;
    errno = 0;
    long ms = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || ms < 0)
        return kDefaultEndWaitMs;
    return ms;
}

void WaitAfterOutput(const FilterJob& job)
{
    long ms = job.endWaitMs >= 0 ? job.endWaitMs : EndWaitMs();
    if (ms == 0)
        return;
    timespec rest{static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// How the job ended, from its first failure: see RunJob.
Status JobOutcome(const FilterJob& job, int result)
{
    Status outcome{result, job.messages.failure.message};
    // A job stopped by its caller has no failure of its own to tell.
    if (outcome.message.empty() && job.output.StopFlag != 0)
        outcome.message = "The job was stopped.";
    return outcome;
}

Status FinishJob(FilterJob& job, int pagesRead)
{
    FilterArgs& args = job.args;
    JobOutputState& output = job.output;
    int result = 0;
    if (pagesRead > 0) {
        // A spool file whose last bytes were lost would send a broken
        // sheet: the job stops instead.
        if (output.StopFlag == 0) {
            if (Status ended = FinishLastSheet(job); !ended.Ok())
                StopJob(job, ended);
        } else if (job.handlesTermination) {
            // The stopped job's sheet was abandoned: it has ended too.
            IgnoreTermination();
        }
    } else {
        result = 1;
    }
    FreeSendBuffer(job.sendBuffer);
    // The copy of a page is of no use once the job is over, however it ended.
    DiscardCopyFile(output);
    if (output.StopFlag == 0 && job.StopRequested())
        StopJob(job, {});
    if (output.StopFlag == 1)
        return JobOutcome(job, result);

    // Still open only when no page was read: the job goes on to its end.
    NoteFailure(job, CloseSpoolFile(output));
    NoteFailure(job, SendJobOutput(job, OutputOf(job)));
    if (args.pOutput != nullptr) {
        // The output file's bytes may be lost when its close fails.
        if (std::fclose(args.pOutput) != 0)
            NoteFailure(job, SendDataFailure());
        args.pOutput = nullptr;
    } else if (std::fflush(stdout) != 0) {
        NoteFailure(job, SendDataFailure());
    }
    WaitAfterOutput(job);
    return JobOutcome(job, result);
}

}  // namespace

int CreateCopyFile(char* path, size_t size)
{
    if (path == nullptr || size < 2)
        return -1;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string directory = tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : ResolvePath("/tmp");
    for (int attempt = 0; attempt < kCopyFileAttempts; ++attempt) {
        timeval now{};
        gettimeofday(&now, nullptr);
        std::snprintf(path, size - 1, "%s/%08lx%05lx", directory.c_str(), static_cast<unsigned long>(now.tv_sec),
                      static_cast<unsigned long>(now.tv_usec));
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void NoteFailure(FilterJob& job, const Status& failure)
{
    Say(&job.messages, failure);
}

Status BeginJob(FilterJob& job)
{
    TraceEnter("job", "BeginJob");
    JobOutputState& output = job.output;
    BuildToneTables(job.raster.tone, job.params.nBrightness, job.params.nContrast);
    // Without its send buffer the job could not send a line: it stops
    // before it starts.
    if (Status allocated = AllocSendBuffer(job.sendBuffer, 1); !allocated.Ok()) {
        StopJob(job, allocated);
        return allocated;
    }
    output.SpoolFileCount = 0;
    output.StopFlag = 0;
    if (Status opened = OpenSpoolFile(job, 0); !opened.Ok()) {
        StopJob(job, opened);
        FreeSendBuffer(job.sendBuffer);
        return opened;
    }
    job.pagesRead = 0;
    job.copyCount = 0;
    return {};
}

int PrintNextPage(FilterJob& job)
{
    FilterArgs& args = job.args;
    JobOutputState& output = job.output;
    if (output.StopFlag != 0)
        return -1;
    if (job.StopRequested()) {
        StopJob(job, {});
        return -1;
    }
    int header = ReadPageHeader(args.pInput, job.pagesRead, &args.pageForm);
    if (header == 1)
        return 0;
    // A malformed page header is said, and the page is printed all the same
    // when the job makes sheets: the filter has always done so.
    const bool failedPage = header != 0;
    if (failedPage)
        NoteFailure(job, DriverError(kErrPrintPhase, nullptr));
    if (job.pagesRead == 0)
        job.copyCount = args.nCollate > 0 ? 1 : args.nCopies;
    const int page = job.pagesRead++;
    if (job.copyCount < 1) {
        if (failedPage)
            StopJob(job, {});
    } else if (Status printed = PrintPageCopies(job, page, job.copyCount); !printed.Ok()) {
        StopJob(job, printed);
    }
    if (output.StopFlag != 0)
        return -1;
    if (job.streamSheets) {
        if (Status sent = SendCompleteSheets(job, OutputOf(job)); !sent.Ok()) {
            StopJob(job, sent);
            return -1;
        }
    }
    return 1;
}

Status EndJob(FilterJob& job)
{
    return FinishJob(job, job.pagesRead);
}

Status RunJob(FilterJob& job)
{
    TraceEnter("job", "RunJob");
    if (!BeginJob(job).Ok())
        return JobOutcome(job, 0);
    while (PrintNextPage(job) > 0) {
    }
    return EndJob(job);
}
