// The sheet's spool file, the page's copy file and the reading back of the
// filter's work files in /var/tmp.
#include "filter/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/safefile.h"
#include "filter/filterjob.h"
#include "filter/workfiles.h"

void UniqueFd::Reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

int OpenSpoolFile(FilterJob& job, int number)
{
    job.output.SpoolFile = CreateExclusiveStream(job.files.SpoolFilePath(number), kWorkFileMode);
    if (job.output.SpoolFile != nullptr)
        return 0;
    // The job stops here; the spooler learns why.
    Say(job.output.Messages, "ERROR: Unable to create the spool file for the next sheet.\n");
    return -1;
}

// A spool file any of whose writes failed (the stream's error indicator
// stays set) or that could not be closed lacks bytes of its sheet.
int CloseSpoolFile(JobOutputState& output)
{
    FILE* spool = output.SpoolFile;
    if (spool == nullptr)
        return 0;
    output.SpoolFile = nullptr;
    const bool failedWrite = std::ferror(spool) != 0;
    const bool closed = std::fclose(spool) == 0;
    if (failedWrite || !closed) {
        Say(output.Messages, "ERROR: Sending data failed!\n");
        return -1;
    }
    return 0;
}

int StartNextSpoolFile(FilterJob& job)
{
    int closed = CloseSpoolFile(job.output);
    job.output.SpoolFileCount += 1;
    if (closed != 0)
        return -1;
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
        close(fd);
    return stream;
}

void DiscardCopyFile(JobOutputState& output)
{
    if (output.CopyFileFd < 0)
        return;
    close(output.CopyFileFd);
    output.CopyFileFd = -1;
    unlink(output.CopyFilePath);
}

void RemoveWorkFile(const std::string& path)
{
    unlink(path.c_str());
}
