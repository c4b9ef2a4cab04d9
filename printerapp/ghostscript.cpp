// Ghostscript runs for the PDF filter: spawned without a shell, in a
// process group of its own with a memory limit, read through pipes with
// deadlines, and killed as a group when a deadline passes.
#include "printerapp/ghostscript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr const char* kGhostscript = "/usr/bin/gs";
constexpr const char* kPrlimit = "/usr/bin/prlimit";
// Address space of one Ghostscript: its own needs and one banded page.
constexpr rlim_t kAddressSpaceBytes = rlim_t{1} << 30;
// Ghostscript renders in bands above this many bytes of page bitmap.
constexpr const char* kMaxBitmap = "-dMaxBitmap=50000000";
// The end of Ghostscript's messages kept for a job's reason.
constexpr size_t kMessageTailBytes = 4096;
// More page lines than this and the document is not a label document.
constexpr size_t kMaxInfoBytes = 8u << 20;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A child with its standard output and error on pipes.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int messages = -1;
};

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Waits for the child (WNOHANG in options: only if it has ended); true
// once it is reaped.
bool Reap(pid_t& pid, int options, int& status)
{
    pid_t done;
    while ((done = waitpid(pid, &status, options)) < 0 && errno == EINTR) {
    }
    if (done == 0)
        return false;
    pid = -1;
    return true;
}

// Kills the child's whole group (Ghostscript has no helpers today, but a
// group leaves nothing behind) and reaps it.
void KillAndReap(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    Reap(pid, 0, status);
}

// Starts Ghostscript with args after the program name. Its standard output
// and error go to separate pipes unless joined; its input is /dev/null.
std::string SpawnGhostscript(const std::vector<std::string>& args, bool joinMessages, Child& child)
{
    int out[2], err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string("Unable to make a pipe for Ghostscript: ") + std::strerror(errno) + ".";
    if (!joinMessages && pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return std::string("Unable to make a pipe for Ghostscript: ") + std::strerror(errno) + ".";
    }
    // Ghostscript starts under its address-space limit: util-linux's prlimit
    // sets it and then becomes Ghostscript (the same process), so no page is
    // read before the limit holds.
    std::vector<char*> argv;
    std::vector<std::string> owned = {"prlimit", "--as=" + std::to_string(kAddressSpaceBytes), "--", kGhostscript};
    owned.insert(owned.end(), args.begin(), args.end());
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // A clean environment: GS_OPTIONS and the like of the server's own
    // environment must not reach it.
    std::string path = "PATH=/usr/bin:/bin";
    std::string locale = "LC_ALL=C";
    char* envp[] = {path.data(), locale.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, joinMessages ? out[1] : err[1], STDERR_FILENO);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kPrlimit, &actions, &attributes, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        if (err[0] >= 0)
            close(err[0]);
        return std::string("Unable to start Ghostscript (") + kGhostscript + "): " + std::strerror(spawned) + ".";
    }
    child.pid = pid;
    child.output = out[0];
    child.messages = err[0];
    return {};
}

// What Ghostscript said last: its last error if it gave one, else its
// last line, without stars and "Error:".
std::string LastLineOf(const std::string& text)
{
    std::istringstream in(text);
    std::string line, last, lastError;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" *\t");
        if (start == std::string::npos)
            continue;
        std::string trimmed = line.substr(start);
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\r'))
            trimmed.pop_back();
        if (trimmed.empty() || trimmed.find("Output may be incorrect") != std::string::npos)
            continue;
        if (trimmed.starts_with("Error: ")) {
            lastError = trimmed.substr(7);
            continue;
        }
        last = trimmed;
    }
    std::string said = lastError.empty() ? last : lastError;
    while (!said.empty() && (said.back() == '.' || said.back() == ' '))
        said.pop_back();
    return said;
}

// "Page 3 MediaBox: [0 0 144 72]    Rotate = 90" as a turned page size.
bool ParsePageLine(const std::string& line, PageSize& size)
{
    const size_t box = line.find("MediaBox: [");
    if (!line.starts_with("Page ") || box == std::string::npos)
        return false;
    double x0, y0, x1, y1;
    if (std::sscanf(line.c_str() + box + 11, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1) != 4)
        return false;
    int rotate = 0;
    if (const size_t at = line.find("Rotate = "); at != std::string::npos)
        rotate = std::atoi(line.c_str() + at + 9);
    const double width = std::fabs(x1 - x0), height = std::fabs(y1 - y0);
    const bool turned = ((rotate % 360 + 360) % 360) % 180 == 90;
    size.widthPt = turned ? height : width;
    size.heightPt = turned ? width : height;
    return true;
}

// The complete tokens of a PGM header read so far: a token counts once the
// blank after it has arrived. Comments run to the end of their line.
std::vector<std::string> HeaderTokens(const std::string& header)
{
    std::vector<std::string> tokens;
    std::string token;
    bool comment = false;
    for (const char c : header) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '#' && token.empty()) {
            comment = true;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    return tokens;
}

}  // namespace

// The page count of "File has 12 pages." once that line is complete, else -1.
long PageCountSaid(const std::string& text)
{
    const size_t at = text.find("File has ");
    if (at == std::string::npos || text.find('\n', at) == std::string::npos)
        return -1;
    return std::atol(text.c_str() + at + 9);
}

std::string ReadPdfPageSizes(const std::string& path, int seconds, unsigned maxPages, std::vector<PageSize>& pages)
{
    pages.clear();
    Child child;
    std::string reason = SpawnGhostscript({"-q", "-dSAFER", "-dNOPLATFONTS", "-dBATCH", "-dNOPAUSE", "-dNODISPLAY",
                                           "-dPDFINFO", "-f", path},
                                          true, child);
    if (!reason.empty())
        return reason;
    constexpr long kPagesPerPeriod = 500;
    std::string text;
    const int64_t started = NowMs();
    for (;;) {
        const long listed = static_cast<long>(std::count(text.begin(), text.end(), '\n')) / 2;
        const int64_t left = started + (1 + listed / kPagesPerPeriod) * seconds * 1000 - NowMs();
        if (left <= 0) {
            reason = "Reading the document's pages took longer than " + std::to_string(seconds) + " s.";
            break;
        }
        const long count = PageCountSaid(text);
        if (count > static_cast<long>(maxPages)) {
            reason = "The document has " + std::to_string(count) + " pages; at most " + std::to_string(maxPages) +
                     " are printed in one job.";
            break;
        }
        pollfd fd{child.output, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            reason = std::string("Unable to read Ghostscript's answer: ") + std::strerror(errno) + ".";
            break;
        }
        if (ready <= 0)
            continue;
        char buffer[8192];
        const ssize_t got = read(child.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kMaxInfoBytes) {
            reason = "The document lists too much about its pages.";
            break;
        }
    }
    CloseFd(child.output);
    if (!reason.empty()) {
        KillAndReap(child.pid);
        return reason;
    }
    int status = 0;
    Reap(child.pid, 0, status);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        PageSize size;
        if (ParsePageLine(line, size))
            pages.push_back(size);
    }
    const long count = PageCountSaid(text);
    if (pages.empty() || (count >= 0 && static_cast<size_t>(count) != pages.size())) {
        const std::string said = LastLineOf(text);
        pages.clear();
        return "The document is not a readable PDF" + (said.empty() ? std::string(".") : ": " + said + ".");
    }
    return {};
}

PageRenderer::~PageRenderer()
{
    Stop();
}

std::string PageRenderer::Start(const std::string& path, const RenderRun& run)
{
    run_ = run;
    messageTail_.clear();
    char resolution[64], size[64], first[32], last[32], offset[128];
    std::snprintf(resolution, sizeof resolution, "-r%.6f", run.dpi);
    std::snprintf(size, sizeof size, "-g%dx%d", run.width, run.height);
    std::snprintf(first, sizeof first, "-dFirstPage=%d", run.firstPage);
    std::snprintf(last, sizeof last, "-dLastPage=%d", run.lastPage);
    // The page's lower-left corner lies on the window's lower-left corner;
    // PageOffset moves it (in points, x to the right, y down) so that the
    // window's top-left pixel is the page pixel (windowX, windowY).
    const double pageHeightPx = run.pageHeightPt * run.dpi / 72.0;
    const double downPx = pageHeightPx - run.height - run.windowY;
    std::snprintf(offset, sizeof offset, "<</PageOffset [%.6f %.6f]>> setpagedevice", -run.windowX * 72.0 / run.dpi,
                  downPx * 72.0 / run.dpi);
    Child child;
    // No interpolation and no anti-aliasing: a document's image at the
    // printer's resolution reaches the printer dot for dot, and edges stay
    // sharp for the halftoning.
    std::string reason = SpawnGhostscript({"-q", "-dSAFER", "-dNOPLATFONTS", "-dBATCH", "-dNOPAUSE",
                                           "-dNOINTERPOLATE", "-dInterpolateControl=0", "-dGraphicsAlphaBits=1",
                                           "-dTextAlphaBits=1", kMaxBitmap, "-sDEVICE=pgmraw", resolution, size,
                                           "-dFIXEDMEDIA", first, last, "-sOutputFile=-", "-c", offset, "-f", path},
                                          false, child);
    if (!reason.empty())
        return reason;
    pid_ = child.pid;
    output_ = child.output;
    messages_ = child.messages;
    return {};
}

void PageRenderer::DrainMessages()
{
    if (messages_ < 0)
        return;
    char buffer[4096];
    for (;;) {
        pollfd fd{messages_, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || fd.revents == 0)
            return;
        const ssize_t got = read(messages_, buffer, sizeof buffer);
        if (got <= 0) {
            CloseFd(messages_);
            return;
        }
        messageTail_.append(buffer, static_cast<size_t>(got));
        if (messageTail_.size() > kMessageTailBytes)
            messageTail_.erase(0, messageTail_.size() - kMessageTailBytes);
    }
}

std::string PageRenderer::LastMessage() const
{
    const std::string line = LastLineOf(messageTail_);
    return line.empty() ? "" : ": " + line;
}

// Reads until into holds want bytes. False with a reason at the deadline,
// at the stream's end or when stopNow says so.
bool PageRenderer::ReadSome(std::vector<uint8_t>& into, size_t want, int64_t deadlineMs,
                            const std::function<bool()>& stopNow, std::string& reason)
{
    while (into.size() < want) {
        const int64_t left = deadlineMs - NowMs();
        if (left <= 0) {
            reason = "timeout";
            return false;
        }
        if (stopNow && stopNow()) {
            reason = "stopped";
            return false;
        }
        pollfd fds[2] = {{output_, POLLIN, 0}, {messages_, POLLIN, 0}};
        const int ready = poll(fds, messages_ >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 250)));
        if (ready < 0 && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        if (messages_ >= 0 && fds[1].revents != 0)
            DrainMessages();
        if (fds[0].revents == 0)
            continue;
        uint8_t buffer[65536];
        const size_t room = std::min(sizeof buffer, want - into.size());
        const ssize_t got = read(output_, buffer, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            reason = "end";
            return false;
        }
        into.insert(into.end(), buffer, buffer + got);
    }
    return true;
}

std::string PageRenderer::NextPage(std::vector<uint8_t>& pixels, int seconds, const std::function<bool()>& stopNow)
{
    const int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
    std::string why;
    // The header: "P5", width, height and 255, with comment lines between.
    std::string header;
    std::vector<std::string> tokens;
    while (tokens.size() < 4 && why.empty() && header.size() < 512) {
        std::vector<uint8_t> one;
        if (!ReadSome(one, 1, deadline, stopNow, why))
            break;
        header.push_back(static_cast<char>(one[0]));
        tokens = HeaderTokens(header);
    }
    int width = 0, height = 0;
    if (why.empty()) {
        if (tokens.size() == 4) {
            width = std::atoi(tokens[1].c_str());
            height = std::atoi(tokens[2].c_str());
        }
        if (tokens.size() != 4 || tokens[0] != "P5" || width != run_.width || height != run_.height)
            why = "bad page";
    }
    if (why.empty()) {
        pixels.clear();
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        ReadSome(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), deadline, stopNow, why);
    }
    if (why.empty())
        return {};
    Stop();
    if (why == "timeout")
        return "Rendering a page took longer than " + std::to_string(seconds) + " s; the document is too complex.";
    if (why == "stopped")
        return "stopped";
    if (why == "end" && header.empty())
        return "Ghostscript ended early" + LastMessage() + ".";
    return "Ghostscript failed" + LastMessage() + ".";
}

std::string PageRenderer::Finish(int seconds)
{
    CloseFd(output_);
    const int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
    int status = 0;
    while (pid_ > 0) {
        if (Reap(pid_, WNOHANG, status))
            break;
        if (NowMs() > deadline) {
            Stop();
            return "Ghostscript did not end after its last page.";
        }
        DrainMessages();
        usleep(20000);
    }
    DrainMessages();
    CloseFd(messages_);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return "Ghostscript failed" + LastMessage() + ".";
}

void PageRenderer::Stop()
{
    KillAndReap(pid_);
    CloseFd(output_);
    CloseFd(messages_);
}
