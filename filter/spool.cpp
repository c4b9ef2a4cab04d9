// The sheet's spool file, the page's copy file and the reading back of the
// filter's work files in /var/tmp.
#include "filter/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "common/safefile.h"
#include "filter/filterjob.h"
#include "filter/jobfailures.h"
#include "filter/workfiles.h"
#include "printlang/sendbuffer.h"

void UniqueFd::Reset(int fd)
{
    if (fd_ >= 0)
        (void)close(fd_);
    fd_ = fd;
}

bool UniqueFd::Close()
{
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
}

Status OpenSpoolFile(FilterJob& job, int number)
{
    job.output.SpoolFile = CreateExclusiveStream(job.files.SpoolFilePath(number), kWorkFileMode);
    if (job.output.SpoolFile != nullptr) {
        // glibc keeps its 4 KB buffer unless the stream is given one; the
        // bytes written are the same either way.
        if (job.spoolStreamBuffer == nullptr)
            job.spoolStreamBuffer.reset(new (std::nothrow) char[FilterJob::kSpoolStreamBytes]);
        if (job.spoolStreamBuffer != nullptr)
            std::setvbuf(job.output.SpoolFile, job.spoolStreamBuffer.get(), _IOFBF, FilterJob::kSpoolStreamBytes);
        return {};
    }
    // The job stops here; the spooler learns why.
    return SpoolFileFailure();
}

// A spool file any of whose writes failed (the stream's error indicator
// stays set) or that could not be closed lacks bytes of its sheet.
Status CloseSpoolFile(JobOutputState& output)
{
    FILE* spool = output.SpoolFile;
    if (spool == nullptr)
        return {};
    output.SpoolFile = nullptr;
    const bool failedWrite = std::ferror(spool) != 0;
    const bool closed = std::fclose(spool) == 0;
    if (failedWrite || !closed)
        return SpoolWriteFailure();
    return {};
}

Status StartNextSpoolFile(FilterJob& job)
{
    Status closed = CloseSpoolFile(job.output);
    job.output.SpoolFileCount += 1;
    if (!closed.Ok())
        return closed;
    return OpenSpoolFile(job, job.output.SpoolFileCount);
}

int OpenWorkFile(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

FILE* OpenWorkStream(const std::string& path)
{
    int fd = OpenWorkFile(path);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr)
        (void)close(fd);  // never used
    return stream;
}

void DiscardCopyFile(JobOutputState& output)
{
    if (output.CopyFileFd < 0)
        return;
    (void)close(output.CopyFileFd);
    output.CopyFileFd = -1;
    unlink(output.CopyFilePath);
}

void RemoveWorkFile(const std::string& path)
{
    unlink(path.c_str());
}
