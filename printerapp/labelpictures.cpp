// The kept pictures of printed labels: <spool>/labels/<printer id>/<job id>/
// holds the bytes the device got ("stream"), the medium and whether it was
// the test label ("job"); the web page's first look makes a "labels" file
// with the first labels' sizes and the medium's outline, and label-<n>.png
// of each label it shows, from the stream: a job pays for a second name of
// its output file only. A job's folder is made hidden beside it and renamed
// into place whole.
#include "printerapp/labelpictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "common/safefile.h"
#include "printerapp/testpage.h"
#include "tools/vdstreaminspect/sheetpng.h"
#include "tools/vdstreaminspect/streamparse.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSweepSeconds = 60;
constexpr const char* kInfoFile = "labels";
constexpr const char* kStreamFile = "stream";  // the bytes the device got
constexpr const char* kJobFile = "job";        // the medium and whether it was the test label

std::string g_root;  // <spool>/labels
// One lock per printer's folder, by printer ID: what is kept, renamed and
// removed there. A printer's jobs and pages wait for that printer's pictures
// only, never for another printer's (reading a stream or drawing a picture
// takes a while).
std::mutex g_folderLocksMutex;  // the map below
std::map<int, std::mutex> g_folderLocks;

std::mutex& FolderLock(int printerId)
{
    std::lock_guard<std::mutex> lock(g_folderLocksMutex);
    return g_folderLocks[printerId];
}

std::mutex& FolderLock(pappl_printer_t* printer)
{
    return FolderLock(papplPrinterGetID(printer));
}

std::string PrinterFolder(pappl_printer_t* printer)
{
    return g_root + "/" + std::to_string(papplPrinterGetID(printer));
}

std::string JobFolder(pappl_printer_t* printer, int jobId)
{
    return PrinterFolder(printer) + "/" + std::to_string(jobId);
}

std::string PictureName(int label)
{
    return "label-" + std::to_string(label) + ".png";
}

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Makes a folder of mode 0700, or checks that it is one of ours.
bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           chmod(path.c_str(), 0700) == 0;
}

// Forwards one sheet of a stream to the picture writer.
class OneSheet : public vdinspect::LineSink {
public:
    OneSheet(vdinspect::SheetPngWriter& out, size_t index) : out_(out), index_(index) {}
    void BeginSheet(size_t index) override
    {
        on_ = index == index_;
        if (on_)
            out_.BeginSheet(index);
    }
    void Line(const vdinspect::HeadLine& line) override
    {
        if (on_)
            out_.Line(line);
    }
    void EndSheet(const vdinspect::SheetInfo& sheet) override
    {
        if (on_)
            out_.EndSheet(sheet);
    }

private:
    vdinspect::SheetPngWriter& out_;
    size_t index_;
    bool on_ = false;
};

std::string InfoText(const PictureJob& kept)
{
    std::string text = "labels " + std::to_string(kept.labelCount) + "\ntest " + (kept.testLabel ? "1" : "0") + "\n";
    for (const LabelPicture& p : kept.labels) {
        char line[160];
        std::snprintf(line, sizeof line, "picture %d %d %d %d %d %d %d\n", p.number, p.width, p.height,
                      p.medium.left, p.medium.top, p.medium.width, p.medium.height);
        text += line;
    }
    return text;
}

// Reads a job's "labels" file; false when it is missing or not ours.
bool ReadInfo(const std::string& folder, PictureJob& kept)
{
    std::ifstream in(folder + "/" + kInfoFile);
    std::string line;
    int count = 0, test = 0;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "labels %d", &count) != 1 || !std::getline(in, line) ||
        std::sscanf(line.c_str(), "test %d", &test) != 1)
        return false;
    kept.labelCount = count;
    kept.testLabel = test == 1;
    while (std::getline(in, line)) {
        LabelPicture p;
        if (std::sscanf(line.c_str(), "picture %d %d %d %d %d %d %d", &p.number, &p.width, &p.height, &p.medium.left,
                        &p.medium.top, &p.medium.width, &p.medium.height) != 7 ||
            p.number <= 0 || p.number > kKeptLabelsPerJob)
            return false;
        kept.labels.push_back(p);
    }
    return true;
}

// The job folders of a printer, newest first.
std::vector<int> KeptJobIds(const std::string& folder)
{
    std::vector<int> ids;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (const int id = PictureNumber(entry.path().filename().native()); id > 0)
            ids.push_back(id);
    }
    std::sort(ids.rbegin(), ids.rend());
    return ids;
}

// The medium and the test label flag of a kept job ("job" file).
std::string JobFactsText(const PrintedMedium& medium, bool testLabel)
{
    return "medium " + std::to_string(medium.widthDots) + " " + std::to_string(medium.lengthDots) + "\ntest " +
           (testLabel ? "1" : "0") + "\n";
}

bool ReadJobFacts(const std::string& folder, PictureJob& kept, PrintedMedium* medium = nullptr)
{
    std::ifstream in(folder + "/" + kJobFile);
    std::string line;
    PrintedMedium read;
    int test = 0;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "medium %d %d", &read.widthDots, &read.lengthDots) != 2 ||
        !std::getline(in, line) || std::sscanf(line.c_str(), "test %d", &test) != 1)
        return false;
    kept.testLabel = test == 1;
    if (medium != nullptr)
        *medium = read;
    return true;
}

// Keeps the newest jobs and the newest test label among the jobs PAPPL
// still has in its history; removes the rest. Called with the printer's folder lock held.
void PruneLocked(pappl_printer_t* printer)
{
    const std::string folder = PrinterFolder(printer);
    int newer = 0;
    bool testKept = false;
    for (const int id : KeptJobIds(folder)) {
        const std::string jobFolder = folder + "/" + std::to_string(id);
        PictureJob kept;
        const bool readable = ReadJobFacts(jobFolder, kept);
        const bool inHistory = papplPrinterFindJob(printer, id) != nullptr;
        const bool keep = readable && inHistory &&
                          (newer < kKeptPictureJobs || (kept.testLabel && !testKept));
        if (!keep) {
            RemoveTree(jobFolder);
            continue;
        }
        testKept = testKept || kept.testLabel;
        ++newer;
    }
}

void Warn(pappl_job_t* job, const std::string& text)
{
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "No pictures of the labels: %s", text.c_str());
}

// Copies the job's output (the bytes its device got) into folder's stream
// file, without holding it in memory.
bool CopyStream(int from, off_t size, const std::string& path)
{
    const int to = CreateExclusiveFile(path, 0600, O_WRONLY);
    if (to < 0)
        return false;
    off_t offset = 0;
    bool ok = true;
    while (ok && offset < size) {
        const ssize_t copied = copy_file_range(from, &offset, to, nullptr, static_cast<size_t>(size - offset), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        ok = copied > 0;
    }
    ok = close(to) == 0 && ok;
    return ok;
}

// The job's output becomes folder's stream file: a second name for the
// output file when both lie on one file system and the file holds just the
// bytes sent, else a copy.
bool KeepStream(const std::string& outputPath, int from, off_t size, const std::string& folder)
{
    const std::string path = folder + "/" + kStreamFile;
    struct stat info {};
    if (fstat(from, &info) == 0 && info.st_size == size && link(outputPath.c_str(), path.c_str()) == 0)
        return true;
    return CopyStream(from, size, path);
}

// Writes a new file of the job's folder. Not synced: the folder is renamed
// into place whole, and a folder cut short by a crash is one whose facts
// cannot be read, which is removed.
bool WriteNewFile(const std::string& path, const std::string& text)
{
    const int fd = CreateExclusiveFile(path, 0600, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.data(), text.size()) == 0;
    return close(fd) == 0 && written;
}

// The list of a kept job's first labels ("labels" file), made from its
// stream the first time it is needed. False when the stream cannot be
// read: the job then has no pictures. Called with the printer's folder lock held.
bool IndexLocked(const std::string& folder, PictureJob& kept)
{
    if (ReadInfo(folder, kept))
        return true;
    PrintedMedium medium;
    if (!ReadJobFacts(folder, kept, &medium))
        return false;
    std::ifstream in(folder + "/" + kStreamFile, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    vdinspect::StreamInfo info;
    vdinspect::StreamError error;
    kept.labels.clear();
    if (vdinspect::ParseStream(stream, info, error) == 0) {
        kept.labelCount = static_cast<int>(info.sheets.size());
        const bool dieCut = info.label.kind != 0;
        for (size_t i = 0; i < info.sheets.size() && i < static_cast<size_t>(kKeptLabelsPerJob); ++i) {
            const int lines = static_cast<int>(info.sheets[i].lines);
            if (lines == 0)
                continue;  // the writer makes no picture of a sheet without lines
            LabelPicture picture{static_cast<int>(i) + 1, vdinspect::kHeadDots, lines, {}};
            picture.medium = OutlineOf(medium, dieCut, info.label.topDots, picture.width, lines);
            kept.labels.push_back(picture);
        }
    } else {
        kept.labelCount = 0;  // a stream that breaks shows no pictures
    }
    const std::string text = InfoText(kept);
    ReplaceFileContents(folder + "/" + kInfoFile, text.data(), text.size(), 0600);
    return !kept.labels.empty() || kept.labelCount == 0;
}

// The picture of label (from 1) at path, drawn from the job's stream the
// first time it is asked for. Called with the printer's folder lock held.
bool DrawPicture(const std::string& folder, int label, const std::string& path)
{
    if (access(path.c_str(), F_OK) == 0)
        return true;
    std::ifstream in(folder + "/" + kStreamFile, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Drawn beside the picture, then renamed onto it: a picture is whole or
    // not there.
    const std::string prefix = folder + "/.drawing";
    vdinspect::SheetPngWriter writer(prefix);
    OneSheet sink(writer, static_cast<size_t>(label - 1));
    vdinspect::StreamInfo info;
    vdinspect::StreamError error;
    const std::string drawn = prefix + "-" + std::to_string(label) + ".png";
    if (vdinspect::ParseStream(stream, info, error, &sink) != 0 || !writer.Failure().empty() ||
        chmod(drawn.c_str(), 0600) != 0 || std::rename(drawn.c_str(), path.c_str()) != 0) {
        unlink(drawn.c_str());
        return false;
    }
    return true;
}

void SweepPrinter(pappl_printer_t* printer, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(std::to_string(papplPrinterGetID(printer)));
    std::lock_guard<std::mutex> lock(FolderLock(printer));
    PruneLocked(printer);
}

// Called by PAPPL's main loop: the pictures of jobs dropped from the
// history go, and the folders of printers that are gone.
bool SweepEveryPrinter(pappl_system_t* system, void*)
{
    std::vector<std::string> printers;
    papplSystemIteratePrinters(system, SweepPrinter, &printers);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_root, error)) {
        const std::string name = entry.path().filename().native();
        if (std::find(printers.begin(), printers.end(), name) != printers.end())
            continue;
        std::lock_guard<std::mutex> lock(FolderLock(PictureNumber(name)));
        RemoveTree(entry.path());
    }
    return true;
}

// Work folders left by a server that ended while it made pictures.
void RemoveUnfinishedPictures()
{
    std::error_code error;
    for (const fs::directory_entry& printer : fs::directory_iterator(g_root, error)) {
        std::error_code inner;
        for (const fs::directory_entry& entry : fs::directory_iterator(printer.path(), inner)) {
            if (PictureNumber(entry.path().filename().native()) == 0)
                RemoveTree(entry.path());
        }
    }
}

}  // namespace

MediumOutline OutlineOf(const PrintedMedium& medium, bool dieCut, int topDots, int width, int lines)
{
    MediumOutline outline;
    outline.width = std::clamp(medium.widthDots, 1, width);
    outline.left = (width - outline.width) / 2;
    outline.top = dieCut ? -std::max(topDots, 0) : 0;
    outline.height = dieCut && medium.lengthDots > 0 ? medium.lengthDots : lines;
    return outline;
}

void InstallLabelPictures(pappl_system_t* system, const std::string& spoolDir)
{
    g_root = spoolDir + "/labels";
    if (!MakePrivateFolder(g_root)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No pictures of printed labels: cannot make %s: %s", g_root.c_str(),
                 std::strerror(errno));
        g_root.clear();
        return;
    }
    RemoveUnfinishedPictures();
    papplSystemAddTimerCallback(system, time(nullptr), kSweepSeconds, SweepEveryPrinter, nullptr);
}

void KeepLabelPictures(pappl_job_t* job, const PrintedMedium& medium, const std::string& streamPath, int streamFd,
                       off_t streamBytes)
{
    if (g_root.empty())
        return;
    if (streamBytes > static_cast<off_t>(kMaxPictureStreamBytes)) {
        Warn(job, "the job sent more than " + std::to_string(kMaxPictureStreamBytes >> 20) + " MB to the printer");
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const int jobId = papplJobGetID(job);
    const std::string folder = PrinterFolder(printer);
    const std::string work = folder + "/.new-" + std::to_string(jobId);
    {
        std::lock_guard<std::mutex> lock(FolderLock(printer));
        if (!MakePrivateFolder(folder)) {
            Warn(job, "cannot make " + folder + ": " + std::strerror(errno));
            return;
        }
        RemoveTree(work);
        if (mkdir(work.c_str(), 0700) != 0) {
            Warn(job, "cannot make " + work + ": " + std::strerror(errno));
            return;
        }
    }
    const char* file = papplJobGetFilename(job);
    const std::string facts = JobFactsText(medium, file != nullptr && IsTestLabelFile(file));
    const bool written =
        KeepStream(streamPath, streamFd, streamBytes, work) && WriteNewFile(work + "/" + kJobFile, facts);
    if (!written)
        Warn(job, std::string("cannot keep the stream: ") + std::strerror(errno));
    std::lock_guard<std::mutex> lock(FolderLock(printer));
    const std::string target = JobFolder(printer, jobId);
    RemoveTree(target);
    if (!written || std::rename(work.c_str(), target.c_str()) != 0) {
        RemoveTree(work);
        return;
    }
    PruneLocked(printer);
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The labels' stream kept for their pictures in %.3f s.",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void ForgetDeletedPrinterPictures(pappl_printer_t* printer)
{
    // A printer also goes this way when the server shuts down: its jobs stay
    // in the state file, and their pictures with them.
    if (g_root.empty() || papplSystemIsShutdown(papplPrinterGetSystem(printer)))
        return;
    std::lock_guard<std::mutex> lock(FolderLock(printer));
    RemoveTree(PrinterFolder(printer));
}

std::vector<PictureJob> KeptPictures(pappl_printer_t* printer)
{
    std::vector<PictureJob> jobs;
    if (g_root.empty())
        return jobs;
    std::lock_guard<std::mutex> lock(FolderLock(printer));
    PruneLocked(printer);
    for (const int id : KeptJobIds(PrinterFolder(printer))) {
        PictureJob kept;
        kept.jobId = id;
        if (IndexLocked(JobFolder(printer, id), kept))
            jobs.push_back(kept);
    }
    return jobs;
}

std::vector<uint8_t> LabelPictureBytes(pappl_printer_t* printer, int jobId, int label)
{
    if (g_root.empty() || jobId <= 0 || label <= 0 || label > kKeptLabelsPerJob)
        return {};
    std::lock_guard<std::mutex> lock(FolderLock(printer));
    PruneLocked(printer);
    PictureJob kept;
    const std::string folder = JobFolder(printer, jobId);
    if (!IndexLocked(folder, kept) ||
        std::none_of(kept.labels.begin(), kept.labels.end(), [&](const LabelPicture& p) { return p.number == label; }))
        return {};
    const std::string path = folder + "/" + PictureName(label);
    if (!DrawPicture(folder, label, path))
        return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int PictureNumber(std::string_view text)
{
    int value = 0;
    if (text.empty() || text.front() < '1' || text.front() > '9')
        return 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}
