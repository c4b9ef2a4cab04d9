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
#include "filter/ppm.h"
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

void Report(const FilterJob& job, const char* text)
{
    Say(job.output.Messages, text);
}

// The stop path: the sheet in progress is abandoned and nothing of the job
// reaches the output.
void StopJob(JobOutputState& output)
{
    CloseSpoolFile(output);
    output.StopFlag = 1;
}

// Produces the sheets of one page: copyCount sheets, the later ones replayed
// from the copy file.
void PrintPageCopies(FilterJob& job, int page, int copyCount)
{
    PrintJobParams& params = job.params;
    JobOutputState& output = job.output;
    for (int copy = 0; copy < copyCount && output.StopFlag == 0; ++copy) {
        const long long sequence = static_cast<long long>(copyCount) * page + copy + 1;
        const int sheet = sequence > INT_MAX ? INT_MAX : static_cast<int>(sequence);
        params.nSheetNo = static_cast<int16_t>(sheet);
        if (sequence > 1) {
            FinishSheet(job, 0);
            if (StartNextSpoolFile(job) != 0) {
                output.StopFlag = 1;
                break;
            }
        }
        if (params.nTrimTape == 1 && copy == 0) {
            TrimPage(job, sheet);
            if (output.StopFlag != 0) {
                StopJob(output);
                break;
            }
        }
        if (copyCount > 1) {
            if (copy == 0) {
                output.CopyFileFd = CreateCopyFile(output.CopyFilePath, sizeof output.CopyFilePath);
                if (output.CopyFileFd < 0)
                    Report(job, "ERROR: Unable to create a temporay file\n");
            } else if (output.CopyFileFd >= 0) {
                lseek(output.CopyFileFd, 0, SEEK_SET);
            }
        }
        job.copyIndex = copy;
        if (BeginSheet(job, sheet) != 0 || PrintSheet(job, sheet) != 0) {
            StopJob(output);
            break;
        }
        if (copyCount > 1 && copy == copyCount - 1)
            DiscardCopyFile(output);
    }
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
// it stay where they are. False when one could not be sent.
bool SendSheets(FilterJob& job, FILE* out, int end)
{
    std::fflush(out);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kOutputChunk]);
    if (buffer == nullptr)
        return false;
    if (!job.initSent) {
        if (!CopyWorkFileToOutput(job.files.InitFilePath(), fileno(out), buffer.get()))
            return false;
        job.initSent = true;
    }
    for (; job.sentSheets < end; ++job.sentSheets) {
        if (!CopyWorkFileToOutput(job.files.SpoolFilePath(job.sentSheets), fileno(out), buffer.get()))
            return false;
    }
    return true;
}

// A streamed job's sheets that are complete: every spool file but the one
// being written.
bool SendCompleteSheets(FilterJob& job, FILE* out)
{
    if (job.output.SpoolFileCount <= job.sentSheets)
        return true;
    if (SendSheets(job, out, job.output.SpoolFileCount))
        return true;
    Report(job, "ERROR: Send data failed.\n");
    return false;
}

// The init file, then the spool files in order (a streamed job: those not
// yet sent). A streamed job's init file made again for its later sheets
// stays behind once the first went out: it goes.
void SendJobOutput(FilterJob& job, FILE* out)
{
    if (!SendSheets(job, out, job.output.SpoolFileCount))
        Report(job, "ERROR: Send data failed.\n");
    else if (job.streamSheets)
        RemoveWorkFile(job.files.InitFilePath());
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

int FinishJob(FilterJob& job, int pagesRead)
{
    FilterArgs& args = job.args;
    JobOutputState& output = job.output;
    int result = 0;
    if (pagesRead > 0) {
        FinishSheet(job, 1);
        if (output.StopFlag == 0) {
            // A spool file whose last bytes were lost would send a broken
            // sheet: the job stops instead.
            if (CloseSpoolFile(output) != 0)
                output.StopFlag = 1;
            output.SpoolFileCount += 1;
        }
    } else {
        result = 1;
    }
    FreeSendBuffer(job.sendBuffer);
    // The copy of a page is of no use once the job is over, however it ended.
    DiscardCopyFile(output);
    if (output.StopFlag == 0 && job.StopRequested())
        StopJob(output);
    if (output.StopFlag == 1)
        return result;

    CloseSpoolFile(output);  // still open only when no page was read
    SendJobOutput(job, OutputOf(job));
    if (args.pOutput != nullptr) {
        // The output file's bytes may be lost when its close fails.
        if (std::fclose(args.pOutput) != 0)
            Report(job, "ERROR: Send data failed.\n");
        args.pOutput = nullptr;
    } else {
        std::fflush(stdout);
    }
    WaitAfterOutput(job);
    return result;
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

int BeginJob(FilterJob& job)
{
    TraceEnter("job", "BeginJob");
    JobOutputState& output = job.output;
    BuildToneTables(job.raster.tone, job.params.nBrightness, job.params.nContrast);
    // Without its send buffer the job could not send a line: it stops
    // before it starts.
    if (AllocSendBuffer(job.sendBuffer, 1) != 0) {
        output.StopFlag = 1;
        return -1;
    }
    output.SpoolFileCount = 0;
    output.StopFlag = 0;
    if (OpenSpoolFile(job, 0) != 0) {
        output.StopFlag = 1;
        FreeSendBuffer(job.sendBuffer);
        return -1;
    }
    job.pagesRead = 0;
    job.copyCount = 0;
    return 0;
}

int PrintNextPage(FilterJob& job)
{
    FilterArgs& args = job.args;
    JobOutputState& output = job.output;
    if (output.StopFlag != 0)
        return -1;
    if (job.StopRequested()) {
        StopJob(output);
        return -1;
    }
    int header = ReadPageHeader(args.pInput, job.pagesRead, &args.pageForm);
    if (header == 1)
        return 0;
    const bool failedPage = header != 0;
    if (failedPage)
        ReportDriverError(output.Messages, kErrPrintPhase, nullptr);
    if (job.pagesRead == 0)
        job.copyCount = args.nCollate > 0 ? 1 : args.nCopies;
    const int page = job.pagesRead++;
    if (job.copyCount < 1) {
        if (failedPage)
            StopJob(output);
    } else {
        PrintPageCopies(job, page, job.copyCount);
    }
    if (output.StopFlag != 0)
        return -1;
    if (job.streamSheets && !SendCompleteSheets(job, OutputOf(job)))
        StopJob(output);
    return output.StopFlag != 0 ? -1 : 1;
}

int EndJob(FilterJob& job)
{
    return FinishJob(job, job.pagesRead);
}

int RunJob(FilterJob& job)
{
    TraceEnter("job", "RunJob");
    if (BeginJob(job) != 0)
        return 0;
    while (PrintNextPage(job) > 0) {
    }
    return EndJob(job);
}
