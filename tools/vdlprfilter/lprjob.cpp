// The spooler input filter: copies the job aside, renders it with Ghostscript
// into page images of the medium's size, runs the print filter on them and
// passes the printer stream on only when both succeeded.
#include "tools/vdlprfilter/lprjob.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/paths.h"
#include "common/rcfile.h"
#include "common/safefile.h"
#include "printlang/records.h"
#include "filter/settings.h"
#include "jobdriver/filterrun.h"
#include "jobdriver/jobsettings.h"

namespace vdlpr {

namespace {

struct ModelNumber {
    const char* number;
    const char* model;
};

// The same table, in the same order, as the settings tool's.
constexpr std::array<ModelNumber, 8> kModels = {{
    {"7310", "kx7310e"},
    {"7510", "kx7510e"},
    {"7520", "kx7520em"},
    {"7610", "kx7610e"},
    {"7620", "kx7620em"},
    {"7650", "kx7650emvc"},
    {"6130", "kx6130m"},
    {"6020", "kx6020"},
}};

constexpr const char* kGhostscript = "/usr/bin/gs";
constexpr int kResolutionDpi = 300;
constexpr int kExecFailed = 127;

// A work file of this run in /var/tmp: created exclusively, removed at the end.
class WorkFile {
public:
    explicit WorkFile(const char* pattern) : path_(FormatSystemPath(pattern, static_cast<int>(getpid())))
    {
        fd_ = CreateExclusiveFile(path_, 0600);
    }
    ~WorkFile()
    {
        if (fd_ >= 0)
            close(fd_);
        unlink(path_.c_str());
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

void ReportError(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "ERROR: %s%s\n", what, detail.c_str());
}

// Copies the job from standard input into the work file and keeps its first
// bytes for the check of its kind.
int SaveJob(int fd, std::vector<uint8_t>& head)
{
    std::array<uint8_t, 65536> chunk{};
    for (;;) {
        ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        if (head.size() < 16)
            head.insert(head.end(), chunk.begin(), chunk.begin() + std::min<ssize_t>(got, 16));
        if (WriteAll(fd, chunk.data(), static_cast<size_t>(got)) != 0)
            return -1;
    }
}

// Starts program with the argument list (no shell), standard input and
// output on the given descriptors, every other descriptor of ours closed.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, int in, int out)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
        _exit(kExecFailed);
    close_range(3, ~0U, 0);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "ERROR: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(kExecFailed);
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// The print filter's work on the page images read from pages, in this
// process: the model's settings as the filter program reads them, the
// printer stream into out. Its status: the filter program's exit status
// and the job's first failure.
Status FilterPages(std::string_view model, FILE* pages, int out)
{
    const std::string name(model);
    const std::string rcPath = ModelRcPath(name);
    FilterRunSetup setup;
    setup.paperInfPath = ModelPaperInfPath(name);
    setup.tag = std::to_string(getpid());
    setup.output = out;
    // Said here, once: the status that goes up carries no message.
    if (const Status loaded = LoadRcFile(rcPath.c_str(), &setup.settings); !loaded.Ok()) {
        Say(nullptr, loaded);
        return Status{loaded.code, {}};
    }
    // Its messages are already in the spooler's log.
    return RunFilterJob(setup, pages, stderr);
}

// Ghostscript reading the job into a pipe, the print filter's work reading
// the pipe and writing the printer stream into out. Returns the job exit
// status.
int RenderAndFilter(std::string_view model, const PageSize& size, const std::string& jobPath, int out)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        ReportError("cannot make a pipe: ", std::strerror(errno));
        return kJobRetry;
    }
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> gsArgs = GhostscriptArguments(size, jobPath);
    pid_t gs = StartProgram(kGhostscript, gsArgs, devNull < 0 ? STDIN_FILENO : devNull, pipeFds[1]);
    close(pipeFds[1]);
    if (devNull >= 0)
        close(devNull);
    if (gs < 0) {
        close(pipeFds[0]);
        ReportError("cannot start a process: ", std::strerror(errno));
        return kJobRetry;
    }
    FILE* pages = fdopen(pipeFds[0], "rb");
    if (pages == nullptr)
        close(pipeFds[0]);
    const Status filtered = pages != nullptr ? FilterPages(model, pages, out) : Status{-1, {}};
    const int filterStatus = filtered.code;
    if (pages != nullptr)
        std::fclose(pages);  // a filter that stopped early: Ghostscript's writes end
    int gsStatus = WaitForExit(gs);
    if (gsStatus == kExecFailed)
        return kJobAbort;
    // A job that failed in either program sends nothing, not even the pages
    // made before the failure.
    if (gsStatus != 0)
        ReportError("Ghostscript could not render the job, status ", std::to_string(gsStatus));
    if (filterStatus != 0)
        ReportError("the print filter ended with status ", std::to_string(filterStatus));
    if (gsStatus != 0 || filterStatus != 0)
        return kJobRemove;
    // A job the print filter stopped (status 0, its message in the log) has
    // sent nothing whole; the trouble may pass: the job is tried again.
    // Nothing of it goes to the printer.
    if (!filtered.Ok()) {
        ReportError("the print filter stopped the job: ", filtered.message);
        return kJobRetry;
    }
    return kJobDone;
}

// Sends the printer stream to standard output. An empty stream means the
// filter stopped the job (its message is in the log): nothing is sent.
int SendToPrinter(int fd)
{
    off_t size = lseek(fd, 0, SEEK_END);
    if (size <= 0 || lseek(fd, 0, SEEK_SET) != 0) {
        ReportError("the print filter produced no printer data", "");
        return kJobRetry;
    }
    std::array<uint8_t, 65536> chunk{};
    for (;;) {
        ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && WriteAll(STDOUT_FILENO, chunk.data(), static_cast<size_t>(got)) != 0)) {
            ReportError("sending to the printer failed: ", std::strerror(errno));
            return kJobRetry;
        }
        if (got == 0)
            return kJobDone;
    }
}

}  // namespace

std::string_view ModelFromProgramName(std::string_view programPath)
{
    size_t slash = programPath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    for (const ModelNumber& entry : kModels) {
        if (name.find(entry.number) != std::string_view::npos)
            return entry.model;
    }
    return {};
}

int FindPageSize(std::string_view model, PageSize& size)
{
    const std::string name(model);
    const std::string rcPath = ModelRcPath(name);
    const std::string paperInfPath = ModelPaperInfPath(name);
    RcInfo settings;
    if (const Status loaded = LoadRcFile(rcPath.c_str(), &settings); !loaded.Ok()) {
        Say(nullptr, loaded);
        return loaded.code;
    }
    PrintJobParams params{};
    std::snprintf(params.szModelName, sizeof params.szModelName, "%s", settings.szPrinterName);
    const Status media = SelectMedia(paperInfPath.c_str(), params, settings);
    if (!media.Ok()) {
        Say(nullptr, media);
        return media.code;
    }
    size.widthDots = params.nWidth;
    size.lengthDots = params.nLength;
    return 0;
}

JobKind DetectJobKind(std::span<const uint8_t> head)
{
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (!text.empty() && text.front() == '\x04')
        text.remove_prefix(1);
    if (text.starts_with("%PDF-"))
        return JobKind::kPdf;
    if (text.starts_with("%!"))
        return JobKind::kPostScript;
    return JobKind::kUnknown;
}

std::vector<std::string> GhostscriptArguments(const PageSize& size, const std::string& jobPath)
{
    return {
        "gs",
        "-q",
        "-dSAFER",
        "-dBATCH",
        "-dNOPAUSE",
        "-dNOPROMPT",
        "-sDEVICE=ppmraw",
        "-r" + std::to_string(kResolutionDpi),
        "-g" + std::to_string(size.widthDots) + "x" + std::to_string(size.lengthDots),
        "-dFIXEDMEDIA",
        "-dFitPage",
        "-sstdout=%stderr",
        "-sOutputFile=-",
        "-f",
        jobPath,
    };
}

int RunInputFilter(const char* programPath)
{
    std::string_view model = ModelFromProgramName(programPath != nullptr ? programPath : "");
    if (model.empty()) {
        ReportError("the program name carries no supported model number: ", programPath != nullptr ? programPath : "");
        return kJobAbort;
    }
    PageSize size;
    if (FindPageSize(model, size) != 0)
        return kJobAbort;
    if (size.widthDots <= 0 || size.lengthDots <= 0) {
        ReportError("the paper information gives no page size for the medium", "");
        return kJobAbort;
    }

    WorkFile job("/var/tmp/vdlprfilter_job_%d");
    WorkFile printerData("/var/tmp/vdlprfilter_out_%d");
    if (job.Fd() < 0 || printerData.Fd() < 0) {
        ReportError("cannot create a work file in /var/tmp: ", std::strerror(errno));
        return kJobRetry;
    }
    std::vector<uint8_t> head;
    if (SaveJob(job.Fd(), head) != 0) {
        ReportError("cannot store the job: ", std::strerror(errno));
        return kJobRetry;
    }
    if (DetectJobKind(head) == JobKind::kUnknown) {
        ReportError("the job is neither PostScript nor PDF", "");
        return kJobRemove;
    }
    int result = RenderAndFilter(model, size, job.Path(), printerData.Fd());
    if (result != kJobDone)
        return result;
    return SendToPrinter(printerData.Fd());
}

}  // namespace vdlpr
