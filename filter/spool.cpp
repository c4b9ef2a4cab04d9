// The sheet's spool file, the page's copy file and the reading back of the
// filter's work files in /var/tmp.
#include "filter/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/safefile.h"
#include "filter/workfiles.h"

void UniqueFd::Reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

int OpenSpoolFile(int number)
{
    g_JobOutput.SpoolFile = CreateExclusiveStream(SpoolFilePath(number), kWorkFileMode);
    if (g_JobOutput.SpoolFile != nullptr)
        return 0;
    // The job stops here; the spooler learns why.
    std::fputs("ERROR: Unable to create the spool file for the next sheet.\n", stderr);
    return -1;
}

// A spool file any of whose writes failed (the stream's error indicator
// stays set) or that could not be closed lacks bytes of its sheet.
int CloseSpoolFile()
{
    FILE* spool = g_JobOutput.SpoolFile;
    if (spool == nullptr)
        return 0;
    g_JobOutput.SpoolFile = nullptr;
    const bool failedWrite = std::ferror(spool) != 0;
    const bool closed = std::fclose(spool) == 0;
    if (failedWrite || !closed) {
        std::fputs("ERROR: Sending data failed!\n", stderr);
        return -1;
    }
    return 0;
}

int StartNextSpoolFile()
{
    int closed = CloseSpoolFile();
    g_JobOutput.SpoolFileCount += 1;
    if (closed != 0)
        return -1;
    return OpenSpoolFile(g_JobOutput.SpoolFileCount);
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

void DiscardCopyFile()
{
    if (g_JobOutput.CopyFileFd < 0)
        return;
    close(g_JobOutput.CopyFileFd);
    g_JobOutput.CopyFileFd = -1;
    unlink(g_JobOutput.CopyFilePath);
}

void RemoveWorkFile(const std::string& path)
{
    unlink(path.c_str());
}
