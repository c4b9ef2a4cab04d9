// The state file: a damaged file is cleaned before PAPPL reads it (PAPPL 1.3.1
// stops reading at the first bad printer line and takes half-written values
// as they come), and the state PAPPL writes is completed with the defaults it
// leaves out, then written through a temporary.
#include "printerapp/state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <thread>
#include <ctime>

#include "common/safefile.h"
#include "printerapp/jobonce.h"
#include "printerapp/pausestate.h"
#include "printerapp/statelines.h"
#include "printerapp/system.h"

namespace {

constexpr size_t kMaxLine = 2000;        // PAPPL reads lines into 2048 bytes
constexpr size_t kMaxLoggedSkips = 20;   // skipped lines named one by one in the log

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view known : names)
        if (EqualsNoCase(name, known))
            return true;
    return false;
}

// Printable UTF-8 with tabs, nothing else.
bool IsCleanText(std::string_view line)
{
    for (size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        const size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        if (length == 0 || c >= 0xf5 || i + length > line.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(line[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool IsName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

bool IsInteger(std::string_view value, long low, long high)
{
    if (value.empty() || value.size() > 11)
        return false;
    const std::string text(value);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && number >= low && number <= high;
}

// The name=value options of a line's value, as PAPPL parses them.
struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    explicit Options(const std::string& value) { count = cupsParseOptions(value.c_str(), 0, &list); }
    ~Options() { cupsFreeOptions(count, list); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    const char* Get(const char* name) const { return cupsGetOption(name, count, list); }
    bool Has(const char* name) const
    {
        const char* value = Get(name);
        return value != nullptr && *value != '\0';
    }
    bool PositiveId() const
    {
        const char* id = Get("id");
        return id != nullptr && IsInteger(id, 1, 0x7fffffff);
    }
};

bool IsPrinterHeader(std::string_view value)
{
    if (value.empty() || value.back() != '>')
        return false;
    const Options options(std::string(value.substr(0, value.size() - 1)));
    return options.count == 5 && options.PositiveId() && options.Has("name") && options.Get("did") != nullptr &&
           options.Has("uri") && options.Has("driver");
}

bool IsSystemLine(std::string_view name, std::string_view value)
{
    if (EqualsNoCase(name, "Contact"))  // PAPPL writes an empty contact without a value
        return true;
    if (OneOf(name, {"DNSSDName", "Location", "GeoLocation", "Organization", "OrganizationalUnit", "AdminGroup",
                     "DefaultPrintGroup", "Password", "UUID"}))
        return !value.empty();
    if (OneOf(name, {"DefaultPrinterID", "NextPrinterID"}))
        return IsInteger(value, 0, 0x7fffffff);
    if (EqualsNoCase(name, "MaxImageSize")) {
        long size = 0;
        int width = 0, height = 0;
        char extra = 0;
        return std::sscanf(std::string(value).c_str(), "%ld%d%d %c", &size, &width, &height, &extra) == 3;
    }
    return false;
}

bool IsMediaCol(std::string_view value)
{
    const Options options{std::string(value)};
    return options.Has("name") || (options.Has("width") && options.Has("length"));
}

bool IsJobLine(std::string_view value)
{
    const Options options{std::string(value)};
    return options.PositiveId() && options.Has("name") && options.Get("username") != nullptr && options.Has("format");
}

// One line inside a printer block.
bool IsPrinterLine(std::string_view name, std::string_view value)
{
    if (OneOf(name, {"HoldNewJobs", "Contact"}))
        return true;
    if (std::string(name).append(" ").append(value) == kPausedLine)
        return true;
    if (value.empty())
        return false;
    if (OneOf(name, {"DNSSDName", "Location", "GeoLocation", "Organization", "OrganizationalUnit", "PrintGroup"}))
        return true;
    if (OneOf(name, {"MaxActiveJobs", "MaxCompletedJobs", "NextJobId", "ImpressionsCompleted",
                     "label-tear-offset-configured", "print-speed-default"}))
        return IsInteger(value, 0, 0x7fffffff);
    if (OneOf(name, {"print-darkness-default", "printer-darkness-configured"}))
        return IsInteger(value, 0, 100);
    if (EqualsNoCase(name, "media-col-default"))
        return IsMediaCol(value);
    if (name.size() > 15 && EqualsNoCase(name.substr(0, 15), "media-col-ready"))
        return IsInteger(name.substr(15), 0, PAPPL_MAX_SOURCE - 1) && IsMediaCol(value);
    if (EqualsNoCase(name, "Job"))
        return IsJobLine(value);
    return name.ends_with("-default") || EqualsNoCase(name, "label-mode-configured");
}

std::string LineNote(size_t number, const char* what)
{
    return "line " + std::to_string(number) + " skipped: " + what;
}

}  // namespace

CleanedState CleanStateText(std::string_view raw)
{
    CleanedState out;
    if (raw.empty()) {
        out.skipped.push_back("the file is empty");
        return out;
    }
    bool inBlock = false;       // inside a printer block that is kept
    bool skippingBlock = false; // inside a printer block whose header is damaged
    size_t blockLine = 0;
    size_t number = 0;
    size_t start = 0;
    auto closeBlock = [&](const char* why) {
        out.text += "</Printer>\n";
        out.skipped.push_back("line " + std::to_string(blockLine) + ": the printer block starting here " + why);
        inBlock = false;
    };
    while (start < raw.size()) {
        const size_t end = raw.find('\n', start);
        ++number;
        if (end == std::string_view::npos) {
            out.skipped.push_back(LineNote(number, "incomplete last line"));
            break;
        }
        const std::string_view line = raw.substr(start, end - start);
        start = end + 1;
        if (line.size() > kMaxLine || !IsCleanText(line)) {
            if (!skippingBlock)
                out.skipped.push_back(LineNote(number, "not text"));
            continue;
        }
        const size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);

        if (name == "<Printer") {
            if (inBlock)
                closeBlock("has no end (closed)");
            skippingBlock = !IsPrinterHeader(value);
            if (skippingBlock) {
                out.skipped.push_back(LineNote(number, "damaged printer header, and the lines of its printer"));
                continue;
            }
            inBlock = true;
            blockLine = number;
            out.text.append(line).append("\n");
            continue;
        }
        if (line == "</Printer>") {
            if (inBlock)
                out.text += "</Printer>\n";
            else if (!skippingBlock)
                out.skipped.push_back(LineNote(number, "printer end without a printer"));
            inBlock = skippingBlock = false;
            continue;
        }
        if (skippingBlock)
            continue;
        const bool known = IsName(name) && (inBlock ? IsPrinterLine(name, value) : IsSystemLine(name, value));
        if (!known) {
            out.skipped.push_back(LineNote(number, "not a state line"));
            continue;
        }
        out.text.append(line).append("\n");
    }
    if (inBlock)
        closeBlock("has no end (closed)");
    return out;
}

std::string AddMissingDefaults(std::string_view text,
                               const std::function<std::optional<SavedDefaults>(int printerId)>& lookup)
{
    std::string out;
    out.reserve(text.size() + 256);
    std::optional<SavedDefaults> defaults;
    bool hasDarkness = false, hasSpeed = false, hasConfigured = false, hasPaused = false;
    ForEachStateLine(text, [&](std::string_view line, int printerId) {
        if (line.starts_with("<Printer ")) {
            defaults = printerId == 0 ? std::nullopt : lookup(printerId);
            hasDarkness = hasSpeed = hasConfigured = hasPaused = false;
        } else if (line.starts_with("print-darkness-default ")) {
            hasDarkness = true;
        } else if (line.starts_with("print-speed-default ")) {
            hasSpeed = true;
        } else if (line.starts_with("printer-darkness-configured ")) {
            hasConfigured = true;
        } else if (line.starts_with(kPausedLine)) {
            hasPaused = true;
        } else if (line.starts_with("</Printer>") && defaults) {
            if (!hasDarkness)
                out += "print-darkness-default " + std::to_string(defaults->darkness) + "\n";
            if (!hasSpeed)
                out += "print-speed-default " + std::to_string(defaults->speed) + "\n";
            if (!hasConfigured)
                out += "printer-darkness-configured " + std::to_string(defaults->darknessConfigured) + "\n";
            if (defaults->paused && !hasPaused)
                out.append(kPausedLine).append("\n");
            defaults.reset();
        }
        out.append(line);
    });
    return out;
}

EndedJobs EndInterruptedJobs(std::string_view text, long now)
{
    EndedJobs out;
    out.text.reserve(text.size() + 64);
    ForEachStateLine(text, [&](std::string_view lineText, int printerId) {
        std::string line(lineText);
        if (printerId > 0 && line.starts_with("Job ")) {
            const bool newline = line.ends_with('\n');
            const Options options(line.substr(4, line.size() - 4 - (newline ? 1 : 0)));
            const char* state = options.Get("state");
            const char* id = options.Get("id");
            if (state != nullptr && id != nullptr && (std::strcmp(state, "5") == 0 || std::strcmp(state, "6") == 0)) {
                const size_t at = line.find(std::string(" state=\"") + state + "\"");
                if (at != std::string::npos) {
                    line[at + 8] = '8';
                    if (options.Get("completed") == nullptr)
                        line.insert(line.size() - (newline ? 1 : 0), " completed=\"" + std::to_string(now) + "\"");
                    out.ended.emplace_back(printerId, std::atoi(id));
                }
            }
        }
        out.text += line;
    });
    return out;
}

namespace {

std::optional<SavedDefaults> PrinterDefaults(pappl_system_t* system, int id)
{
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr);
    if (printer == nullptr)
        return std::nullopt;
    pappl_pr_driver_data_t data;
    if (!papplPrinterGetDriverData(printer, &data))
        return std::nullopt;
    return SavedDefaults{data.darkness_default, data.speed_default, data.darkness_configured, PrinterNotedPaused(id)};
}

// The whole file, or an errno.
int ReadWholeFile(const std::string& path, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return error;
}

// Hands PAPPL the cleaned text through a private file of the work directory.
bool LoadText(pappl_system_t* system, const std::string& text, const std::string& workDir)
{
    std::string folder = workDir + "/load-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    const std::string file = folder + "/state";
    const int fd = CreateExclusiveFile(file, 0600, O_WRONLY);
    bool ok = fd >= 0 && WriteAll(fd, text.data(), text.size()) == 0;
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    if (ok)
        papplSystemLoadState(system, file.c_str());
    unlink(file.c_str());
    rmdir(folder.c_str());
    return ok;
}

void LogSkipped(pappl_system_t* system, const std::string& path, const std::vector<std::string>& skipped)
{
    for (size_t i = 0; i < skipped.size() && i < kMaxLoggedSkips; ++i)
        papplLog(system, PAPPL_LOGLEVEL_WARN, "State file %s: %s.", path.c_str(), skipped[i].c_str());
    if (skipped.size() > kMaxLoggedSkips)
        papplLog(system, PAPPL_LOGLEVEL_WARN, "State file %s: %u more skipped.", path.c_str(),
                 static_cast<unsigned>(skipped.size() - kMaxLoggedSkips));
}

// Removes the state pipe folders a killed server left in workDir: folders
// named as StatePipe names them, of this user, holding at most their FIFO.
// Anything else in such a folder keeps it where it is.
void RemoveLeftPipeFolders(const std::string& workDir)
{
    DIR* dir = opendir(workDir.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with("state-") || name.size() != std::string_view("state-XXXXXX").size())
            continue;
        const std::string folder = workDir + "/" + std::string(name);
        struct stat info {};
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        const std::string fifo = folder + "/state";
        if (lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            unlink(fifo.c_str());
        rmdir(folder.c_str());
    }
    closedir(dir);
}

// The FIFO PAPPL writes the state into, in a private folder of the work
// directory: made at the first save and kept for the ones that follow (PAPPL
// asks for one after every job), so that a save does not make and remove a
// folder and a FIFO each time. Both go when the process ends; a killed
// server leaves them behind, empty, and the next server's first save
// removes them.
class StatePipe {
public:
    ~StatePipe() { Remove(); }

    // The FIFO for workDir, made (again when remake) as needed; "" when none
    // can be made.
    std::string For(const std::string& workDir, bool remake)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (workDir == workDir_ && !remake)
            return fifo_;
        Remove();
        if (workDir != sweptDir_) {
            RemoveLeftPipeFolders(workDir);
            sweptDir_ = workDir;
        }
        std::string folder = workDir + "/state-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            return "";
        folder_ = folder;
        if (mkfifo((folder + "/state").c_str(), 0600) != 0)
            return "";
        workDir_ = workDir;
        fifo_ = folder + "/state";
        return fifo_;
    }

private:
    void Remove()
    {
        if (!folder_.empty()) {
            unlink((folder_ + "/state").c_str());
            rmdir(folder_.c_str());
        }
        folder_.clear();
        workDir_.clear();
        fifo_.clear();
    }

    std::mutex mutex_;
    std::string workDir_, folder_, fifo_;
    std::string sweptDir_;  // the work directory already rid of left folders
};

StatePipe g_StatePipe;

// Opens the state pipe for reading without waiting for a writer; -1 when it
// is gone or is no longer a FIFO.
int OpenPipeReader(const std::string& fifo)
{
    const int fd = fifo.empty() ? -1 : open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads everything from reader until its last writer closes.
bool DrainPipe(int reader, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        text.append(buffer, static_cast<size_t>(got));
    }
}

// Drains the state pipe while PAPPL writes into it, on a thread of its own
// made at the first save and kept for the next ones: a thread per save
// would cost more than the reading (the server's threads have large stacks,
// see threadstack.h). One save drains at a time.
class PipeDrainer {
public:
    // Reads reader to its end (its last writer closing) on the drain thread
    // while write runs on the caller's; false when the reading failed.
    template <typename Write>
    bool DrainWhile(int reader, std::string& text, Write write)
    {
        std::lock_guard<std::mutex> oneSave(saving_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_) {
                std::thread(&PipeDrainer::Run, this).detach();
                started_ = true;
            }
            reader_ = reader;
            text_ = &text;
            finished_ = false;
        }
        wake_.notify_one();
        const bool written = write();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
        return written && readOk_;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return reader_ >= 0; });
            const int reader = reader_;
            std::string* text = text_;
            lock.unlock();
            const bool ok = DrainPipe(reader, *text);
            lock.lock();
            reader_ = -1;
            readOk_ = ok;
            finished_ = true;
            done_.notify_one();
        }
    }

    std::mutex saving_;  // held by the save being drained
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool started_ = false;
    int reader_ = -1;
    std::string* text_ = nullptr;
    bool finished_ = false;
    bool readOk_ = false;
};

// Kept for the process's life: its thread never ends.
PipeDrainer& StateDrainer()
{
    static PipeDrainer* drainer = new PipeDrainer;
    return *drainer;
}

// PAPPL writes its state to a path and checks none of its writes, and the
// CUPS library it writes with opens no descriptor links: it writes into a
// pipe here (a FIFO in a private folder of the spool directory), and only
// the complete text goes to the state file, through a temporary whose every
// call is checked.
bool StateText(pappl_system_t* system, const std::string& workDir, std::string& text)
{
    std::string fifo = g_StatePipe.For(workDir, false);
    int reader = OpenPipeReader(fifo);
    if (reader < 0) {
        // Removed or replaced since the last save: made again.
        fifo = g_StatePipe.For(workDir, true);
        reader = OpenPipeReader(fifo);
    }
    if (reader < 0)
        return false;
    // Our own writer keeps the reader from seeing an end before PAPPL opens.
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = writer >= 0 && fcntl(reader, F_SETFL, 0) == 0;
    if (ok) {
        ok = StateDrainer().DrainWhile(reader, text, [&] {
            const bool saved = papplSystemSaveState(system, fifo.c_str());
            close(writer);
            return saved;
        });
    } else if (writer >= 0) {
        close(writer);
    }
    close(reader);
    return ok;
}

}  // namespace

void LoadStateSafely(pappl_system_t* system, const std::string& path, const std::string& workDir)
{
    const std::string damaged = path + ".damaged";
    std::string raw;
    if (const int error = ReadWholeFile(path, raw); error == ENOENT) {
        papplLog(system, PAPPL_LOGLEVEL_INFO, "No state file %s yet: starting with no printers.", path.c_str());
        return;
    } else if (error != 0) {
        const bool moved = rename(path.c_str(), damaged.c_str()) == 0;
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to read the state file %s: %s; starting with no printers%s.",
                 path.c_str(), std::strerror(error), moved ? (", the file is kept as " + damaged).c_str() : "");
        return;
    }
    const CleanedState cleaned = CleanStateText(raw);
    if (!cleaned.skipped.empty()) {
        const bool kept = ReplaceFileContents(damaged, raw.data(), raw.size(), 0600) == 0;
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "The state file %s is damaged: %u part(s) skipped, starting with what could be read%s.", path.c_str(),
                 static_cast<unsigned>(cleaned.skipped.size()), kept ? ("; the file as found is kept as " + damaged).c_str() : "");
        LogSkipped(system, path, cleaned.skipped);
    }
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Loading the state from %s.", path.c_str());
    // PAPPL 1.3.1 reads no paused state: quilby's own lines are taken out
    // and the printers paused once PAPPL has made them.
    const PausedPrinters paused = TakePausedPrinters(cleaned.text);
    const EndedJobs interrupted = EndInterruptedJobs(paused.text, static_cast<long>(time(nullptr)));
    if (!LoadText(system, interrupted.text, workDir)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to hand the state of %s over in %s: %s; starting with no printers.",
                 path.c_str(), workDir.c_str(), std::strerror(errno));
        return;
    }
    for (const auto& [printerId, jobId] : interrupted.ended) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, jobId) : nullptr;
        if (job == nullptr)
            continue;
        papplJobSetMessage(job, "The server stopped while this job printed: it is not printed again.");
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "Job %d on \"%s\" was printing when the server stopped: it ends aborted, not printed again.", jobId,
                 papplPrinterGetName(printer));
    }
    for (int id : paused.ids) {
        if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) {
            NotePrinterPaused(id, true);
            papplPrinterPause(printer);
            papplLog(system, PAPPL_LOGLEVEL_INFO, "Printer \"%s\" is paused, as it was when the state was saved.",
                     papplPrinterGetName(printer));
        }
    }
    // The damaged text is not read twice: the state as loaded replaces it.
    if (!cleaned.skipped.empty())
        SaveStateSafely(system, path, workDir);
}

bool SaveStateSafely(pappl_system_t* system, const std::string& path, const std::string& workDir)
{
    // Ended before the state is read: the saved state shows them ended.
    const std::vector<JobStartLedger::JobKey> ended = EndedRecordedJobs(system);
    std::string text;
    if (!StateText(system, workDir, text)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in %s: the state could not be read.",
                 path.c_str());
        return false;
    }
    text = AddMissingDefaults(text, [system](int id) { return PrinterDefaults(system, id); });
    if (ReplaceFileContents(path, text.data(), text.size(), 0600) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    JobStarts().Forget(ended);
    return true;
}

bool SaveStateCallback(pappl_system_t* system, void* data)
{
    const auto* places = static_cast<const SystemPlaces*>(data);
    return SaveStateSafely(system, places->stateFile, places->spoolDir);
}
