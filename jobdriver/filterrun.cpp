// One spooler job through the print filter's library in the caller's process:
// the page file, the job object with the job's own settings, and its run.
#include "jobdriver/filterrun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/messages.h"
#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/settings.h"

namespace {

// A stream of its own onto descriptor fd, so that the job may close it.
FILE* OutputStream(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return nullptr;
    FILE* stream = fdopen(copy, "wb");
    if (stream == nullptr)
        (void)close(copy);  // never written
    return stream;
}

}  // namespace

// A job of the print filter's library made from a setup: its settings, its
// output stream and its messages; it ends (output closed, work files gone)
// with the object.
class LibraryJob {
public:
    LibraryJob(const FilterRunSetup& setup, FILE* pages, FILE* messages) : setup_(setup)
    {
        job_.reset(new (std::nothrow) FilterJob(setup.tag));
        if (job_ == nullptr)
            return;
        job_->handlesTermination = setup.handlesTermination;
        job_->streamSheets = setup.streamSheets;
        job_->endWaitMs = setup.endWaitMs;
        job_->stopRequested = setup.stopRequested;
        job_->stopContext = setup.stopContext;
        job_->messages.stream = messages;
        FilterArgs& args = job_->args;
        args.pInput = pages;
        args.pszPaperInfPath = setup_.paperInfPath.c_str();
        args.pszRcPath = nullptr;
        args.pOutput = nullptr;
    }
    LibraryJob(const LibraryJob&) = delete;
    LibraryJob& operator=(const LibraryJob&) = delete;
    ~LibraryJob()
    {
        if (job_ == nullptr)
            return;
        // The job closes its output once it has sent the job; a job that
        // stopped (its status says why) leaves it open, and its work files,
        // which go now: nothing of it was written to the output.
        if (job_->args.pOutput != nullptr)
            (void)std::fclose(job_->args.pOutput);
        if (begun_)
            job_->files.RemoveFromHandler(job_->output.SpoolFileCount + 1);
    }

    // The job's parameters and output, and its start. Ok; or how the job
    // ended before its first page: code -1 when nothing could be made, the
    // settings' failure code, or code 0 when it stopped at its start, as the
    // filter program's job does. A failure of the job's own is said on its
    // messages, and the status has its first line.
    Status Begin()
    {
        if (job_ == nullptr)
            return Failure(-1, "The job could not be made.");
        FilterArgs& args = job_->args;
        TakeCopySettings(setup_.settings, args);
        if (Status built = BuildJobParams(job_->params, setup_.settings, args); !built.Ok()) {
            Say(&job_->messages, built);
            return Status{built.code, job_->messages.failure.message};
        }
        if (setup_.output >= 0) {
            args.pOutput = OutputStream(setup_.output);
            if (args.pOutput == nullptr)
                return Failure(-1, std::string("The job's output could not be opened: ") + std::strerror(errno) + ".");
        }
        args.pJobParams = &job_->params;
        begun_ = true;
        if (!BeginJob(*job_).Ok())
            return Status{0, job_->messages.failure.message};
        return {};
    }

    int PrintNextPage() { return ::PrintNextPage(*job_); }
    // The stream the job's next pages come from.
    void ReadPagesFrom(FILE* pages) { job_->args.pInput = pages; }
    Status End() { return EndJob(*job_); }

    // How the job ended, from the status of its start or its end: the
    // filter program's exit status and the job's first failure.
    Status Outcome(Status status) const
    {
        if (status.code == 1 && status.message.empty() && job_ != nullptr && job_->pagesRead == 0)
            status.message = "The job holds no page.";
        else if (status.code != 0 && status.message.empty())
            status.message = "The job's settings could not be used.";
        return status;
    }

private:
    FilterRunSetup setup_;
    std::unique_ptr<FilterJob> job_;
    bool begun_ = false;
};

// Every page left in the input, then the job's end.
Status PrintRest(LibraryJob& job)
{
    while (job.PrintNextPage() > 0) {
    }
    return job.End();
}

FilterRun::FilterRun() = default;

FilterRun::~FilterRun()
{
    job_.reset();
    // The messages file is unbuffered, each message written as it was said:
    // its close loses nothing.
    if (messages_ != nullptr)
        (void)std::fclose(messages_);
    // A lent page file starts again for its next job.
    if (pages_ != nullptr)
        pages_->Restart();
}

int FilterRun::Start(const FilterRunSetup& setup)
{
    setup_ = setup;
    messagesPath_ = setup.directory + "/messages";
    if (setup.pageFile != nullptr && setup.pageFile->IsOpen()) {
        pages_ = setup.pageFile;
        pages_->Restart();
        return 0;
    }
    // The page file holds the user's pages: private, and without a name
    // once open, so that it goes with the job however the job ends.
    if (ownPages_.Open(setup.directory) != 0)
        return -1;
    pages_ = &ownPages_;
    return 0;
}

bool FilterRun::Write(std::span<const uint8_t> bytes)
{
    if (pages_ == nullptr || stopped_)
        return false;
    return pages_->Write(bytes);
}

bool FilterRun::Flush()
{
    if (pages_ == nullptr || stopped_)
        return false;
    return pages_->Flush();
}

// Makes the job once: a job whose start failed stays failed, so that a
// later call does not start it again on the pages left.
bool FilterRun::Begin(FILE* pages)
{
    if (job_ != nullptr)
        return begun_.Ok();
    if (!failure_.empty() || pages == nullptr || stopped_)
        return false;
    messages_ = std::fopen(messagesPath_.c_str(), "wxe");
    if (messages_ == nullptr) {
        failure_ = std::string("The job's messages file could not be made: ") + std::strerror(errno) + ".";
        return false;
    }
    std::setvbuf(messages_, nullptr, _IONBF, 0);
    job_ = std::make_unique<LibraryJob>(setup_, pages, messages_);
    begun_ = job_->Begin();
    return begun_.Ok();
}

// The pages written so far, as a stream read from their start; nullptr on
// a failure of the page file.
FILE* FilterRun::WrittenPages()
{
    if (pages_ == nullptr || stopped_)
        return nullptr;
    return pages_->ReadWritten();
}

int FilterRun::PageDone()
{
    if (pages_ == nullptr || stopped_ || !failure_.empty())
        return -1;
    FILE* written = WrittenPages();
    if (written == nullptr) {
        failure_ = "The job's page file could not be written.";
        return -1;
    }
    if (!Begin(written))
        return -1;
    job_->ReadPagesFrom(written);
    const int printed = job_->PrintNextPage();
    // The page has been read: the file starts again for the next one.
    pages_->Restart();
    return printed;
}

Status FilterRun::Finish()
{
    if (stopped_)
        return Failure(-1, "The job was stopped.");
    if (!failure_.empty())
        return Failure(-1, failure_);
    FILE* written = WrittenPages();
    if (written == nullptr)
        return Failure(-1, "The job's page file could not be written.");
    if (!Begin(written)) {
        if (job_ == nullptr)
            return Failure(-1, failure_.empty() ? "The job could not be made." : failure_);
        return job_->Outcome(begun_);
    }
    job_->ReadPagesFrom(written);
    return job_->Outcome(PrintRest(*job_));
}

Status RunFilterJob(const FilterRunSetup& setup, FILE* pages, FILE* messages)
{
    LibraryJob job(setup, pages, messages);
    if (Status begun = job.Begin(); !begun.Ok())
        return job.Outcome(begun);
    return job.Outcome(PrintRest(job));
}

void FilterRun::Stop()
{
    stopped_ = true;
    job_.reset();
}
