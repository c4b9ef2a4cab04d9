// One spooler job through the print filter's library in the caller's process:
// the page file, the job object with the job's own settings, and its run.
#include "jobdriver/filterrun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/settings.h"

namespace {

// Bytes gathered before a write into the page file: a few rows of a page.
constexpr size_t kBatchBytes = 256 * 1024;

struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file != nullptr)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A stream of its own onto descriptor fd, so that the job may close it.
FILE* OutputStream(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return nullptr;
    FILE* stream = fdopen(copy, "wb");
    if (stream == nullptr)
        close(copy);
    return stream;
}

}  // namespace

FilterRun::~FilterRun()
{
    if (pages_ != nullptr)
        std::fclose(pages_);
}

int FilterRun::Start(const FilterRunSetup& setup)
{
    setup_ = setup;
    messagesPath_ = setup.directory + "/messages";
    // The page file holds the user's pages: private, and without a name
    // once open, so that it goes with the job however the job ends.
    const std::string pagesPath = setup.directory + "/pages";
    const int fd = open(pagesPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    unlink(pagesPath.c_str());
    pages_ = fdopen(fd, "w+b");
    if (pages_ == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    batch_.reserve(kBatchBytes);
    return 0;
}

bool FilterRun::Write(std::span<const uint8_t> bytes)
{
    if (pages_ == nullptr || stopped_)
        return false;
    if (batch_.size() + bytes.size() > kBatchBytes && !Flush())
        return false;
    if (bytes.size() >= kBatchBytes)
        return std::fwrite(bytes.data(), 1, bytes.size(), pages_) == bytes.size();
    batch_.insert(batch_.end(), bytes.begin(), bytes.end());
    return true;
}

bool FilterRun::Flush()
{
    if (pages_ == nullptr || stopped_)
        return false;
    const bool written = batch_.empty() || std::fwrite(batch_.data(), 1, batch_.size(), pages_) == batch_.size();
    batch_.clear();
    return written;
}

int FilterRun::Finish()
{
    if (pages_ == nullptr || stopped_ || !Flush() || std::fflush(pages_) != 0 || std::ferror(pages_) != 0)
        return -1;
    std::rewind(pages_);
    FilePtr messages(std::fopen(messagesPath_.c_str(), "wxe"));
    if (messages == nullptr)
        return -1;
    std::setvbuf(messages.get(), nullptr, _IONBF, 0);
    return RunFilterJob(setup_, pages_, messages.get());
}

int RunFilterJob(const FilterRunSetup& setup, FILE* pages, FILE* messages)
{
    std::unique_ptr<FilterJob> job(new (std::nothrow) FilterJob(setup.tag));
    if (job == nullptr)
        return -1;
    job->handlesTermination = setup.handlesTermination;
    job->endWaitMs = setup.endWaitMs;
    job->stopRequested = setup.stopRequested;
    job->stopContext = setup.stopContext;
    job->output.Messages = messages;
    FilterArgs& args = job->args;
    args.pInput = pages;
    args.pszPaperInfPath = setup.paperInfPath.c_str();
    args.pszRcPath = nullptr;
    args.pOutput = nullptr;
    // BuildJobParams takes the record to fill in the custom medium's key.
    RcInfo settings = setup.settings;
    TakeCopySettings(settings, args);
    if (int result = BuildJobParams(job->params, settings, args, messages); result != 0)
        return result;
    if (setup.output >= 0) {
        args.pOutput = OutputStream(setup.output);
        if (args.pOutput == nullptr)
            return -1;
    }
    args.pJobParams = &job->params;
    const int result = RunJob(*job);
    // The job closes its output once it has sent the job; a job that stopped
    // leaves it open, and its work files, which go now.
    if (args.pOutput != nullptr)
        std::fclose(args.pOutput);
    job->files.RemoveFromHandler(job->output.SpoolFileCount + 1);
    return result;
}

int FilterRun::Stop()
{
    stopped_ = true;
    batch_.clear();
    return 0;
}
