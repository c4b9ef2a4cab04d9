// The speed bench through CUPS: one private scheduler with three queues
// (the driver's queue for the 102 x 152 mm label, CUPS' own Zebra ZPL queue
// at 300 dpi and 4 x 6 in, and a queue with the driver's PPD whose filter
// only copies the raster), the same documents printed on each in interleaved
// rounds, the median time from lp to job completed, and the CPU time of the
// driver's CUPS filter per sheet (it does the print filter's work in its
// own process), run on the very rasters the scheduler made. Not part of the tests: scripts/bench-cups.sh runs it.
//
//   vdbench_cups [ROUNDS]      (default 7)
//
// VD_BENCH_CUPS_FILTER and VD_BENCH_PRINT_FILTER, when set, name other
// builds of the two programs to put on the driver's queue (an earlier
// version, for a before-and-after comparison).
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/cups/documents.h"
#include "bench/cups/jobclock.h"
#include "testkit/cli.h"
#include "testkit/cupsdharness.h"
#include "testkit/driverroot.h"

using namespace vdtest;
using namespace vdbench;

namespace {

constexpr const char* kModel = "kx7620em";
constexpr const char* kLabelSize = "102x152";
constexpr int kJobSeconds = 120;
constexpr int kCpuRuns = 7;

// The CUPS filter the queue runs: this build's, or the one named.
const char* CupsFilterBuild()
{
    const char* other = std::getenv("VD_BENCH_CUPS_FILTER");
    return other != nullptr && *other != '\0' ? other : VD_CUPS_FILTER_BIN;
}

const std::vector<std::string> kQueues = {"ours", "zebra", "copy"};

struct Document {
    std::string name;
    std::string path;
    std::string raster;  // the CUPS raster the copy queue received
    int sheets = 0;
    std::map<std::string, std::vector<double>> seconds;  // by queue
    std::vector<double> cupsFilterMs;  // CPU per run of the CUPS filter, the print filter's work included
};

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void CopyProgram(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms(0755));
}

// The driver's PPD with its filter replaced by the copying one.
std::string CopyQueuePpd(const TempRoot& root, const std::string& ppd)
{
    std::string text = ReadFile(ppd);
    const std::string filter = root / "cupsfilter/rastertovandrelcups";
    const std::string copier = root / "cupsfilter/vdbench_copyraster";
    CopyProgram(VD_COPYRASTER_BIN, copier);
    text.replace(text.find(filter), filter.size(), copier);
    WriteFile(root / "copy.ppd", text);
    return root / "copy.ppd";
}

std::string Admin(const PrivateCupsd& cupsd, const std::vector<std::string>& args)
{
    RunResult r = cupsd.Client("/usr/sbin/lpadmin", args);
    return r.status == 0 ? std::string() : "lpadmin: " + r.out + r.err;
}

std::string AddQueues(const PrivateCupsd& cupsd, const TempRoot& root, const std::string& ppd)
{
    std::string error = cupsd.AddQueue("ours", ppd, root / "out/ours.prn");
    if (error.empty())
        error = cupsd.AddQueue("copy", CopyQueuePpd(root, ppd), root / "out/copy.prn");
    for (const char* queue : {"ours", "copy"}) {
        if (error.empty())
            error = Admin(cupsd, {"-p", queue, "-o", std::string("PageSize=") + kLabelSize});
    }
    if (error.empty())
        error = Admin(cupsd, {"-p", "zebra", "-E", "-v", "file://" + (root / "out/zebra.prn"), "-m",
                              "drv:///sample.drv/zebra.ppd", "-o", "Resolution=300dpi", "-o", "PageSize=w288h432"});
    return error;
}

// Shows each queue's page size and resolution as lpoptions lists them.
void ShowQueueSettings(const PrivateCupsd& cupsd)
{
    for (const std::string& queue : kQueues) {
        RunResult r = cupsd.Client("/usr/bin/lpoptions", {"-p", queue, "-l"});
        size_t start = 0;
        while (start < r.out.size()) {
            size_t end = r.out.find('\n', start);
            if (end == std::string::npos)
                end = r.out.size();
            const std::string line = r.out.substr(start, end - start);
            if (line.starts_with("PageSize") || line.starts_with("Resolution")) {
                const size_t star = line.find('*');
                const size_t stop = line.find(' ', star);
                std::printf("  %-6s %s -> %s\n", queue.c_str(), line.substr(0, line.find('/')).c_str(),
                            line.substr(star, stop - star).c_str());
            }
            start = end + 1;
        }
    }
}

// The number of pages in a CUPS raster file, with the first page's size.
int CountRasterPages(const std::string& path, std::string& size)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    int pages = 0;
    std::vector<unsigned char> line;
    while (raster != nullptr && cupsRasterReadHeader2(raster, &header)) {
        if (pages++ == 0)
            size = std::to_string(header.cupsWidth) + "x" + std::to_string(header.cupsHeight) + " " +
                   std::to_string(header.cupsBitsPerPixel) + " bit";
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y)
            cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine);
    }
    if (raster != nullptr)
        cupsRasterClose(raster);
    close(fd);
    return pages;
}

std::vector<Document> WriteDocuments(const TempRoot& root)
{
    std::vector<Document> docs;
    for (const auto& [name, file] : {std::pair{"PDF label", "label.pdf"}, {"PNG photo 4x6", "photo.png"},
                                     {"text, 60 lines", "text.txt"}, {"PDF, 5 labels", "labels5.pdf"},
                                     {"PDF, 20 labels", "labels20.pdf"}}) {
        Document doc;
        doc.name = name;
        doc.path = root / (std::string("docs/") + file);
        docs.push_back(doc);
    }
    WriteFile(docs[0].path, MakeLabelsPdf(1));
    WriteFile(docs[1].path, MakePhotoPng());
    WriteFile(docs[2].path, MakeText(60));
    WriteFile(docs[3].path, MakeLabelsPdf(5));
    WriteFile(docs[4].path, MakeLabelsPdf(20));
    return docs;
}

// One job of every document on every queue, not counted: caches warm, and
// the copy queue's raster of each document kept for the CPU runs.
bool WarmUp(const PrivateCupsd& cupsd, const TempRoot& root, std::vector<Document>& docs)
{
    for (Document& doc : docs) {
        for (const std::string& queue : kQueues) {
            TimedJob job = TimeJob(cupsd, queue, doc.path, kJobSeconds);
            if (!job.error.empty()) {
                std::fprintf(stderr, "%s on %s: %s\n", doc.name.c_str(), queue.c_str(), job.error.c_str());
                return false;
            }
            if (std::filesystem::file_size(root / ("out/" + queue + ".prn")) == 0) {
                std::fprintf(stderr, "%s on %s: nothing reached the device\n", doc.name.c_str(), queue.c_str());
                return false;
            }
        }
        doc.raster = doc.path + ".ras";
        std::filesystem::copy_file(root / "out/copy.prn", doc.raster);
        std::string size;
        doc.sheets = CountRasterPages(doc.raster, size);
        std::printf("  %-16s %d sheet(s) of %s\n", doc.name.c_str(), doc.sheets, size.c_str());
    }
    return true;
}

// Rounds of every document on every queue; the queues' order turns with
// the round and the document so that the load falls alike on all.
bool TimeRounds(const PrivateCupsd& cupsd, std::vector<Document>& docs, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (size_t d = 0; d < docs.size(); ++d) {
            for (size_t q = 0; q < kQueues.size(); ++q) {
                const std::string& queue = kQueues[(q + round + d) % kQueues.size()];
                TimedJob job = TimeJob(cupsd, queue, docs[d].path, kJobSeconds);
                if (!job.error.empty()) {
                    std::fprintf(stderr, "%s on %s: %s\n", docs[d].name.c_str(), queue.c_str(), job.error.c_str());
                    return false;
                }
                docs[d].seconds[queue].push_back(job.seconds);
            }
        }
        std::fprintf(stderr, "round %d of %d done, load %.2f\n", round + 1, rounds, LoadAverage());
    }
    return true;
}

// Runs the CUPS filter on a raster file as the scheduler would, on the
// driver installed below root; returns the CPU milliseconds of the filter
// and everything it waited for, or -1.
double RunCupsFilter(const TempRoot& root, const std::string& ppd, const std::string& raster)
{
    const std::string filter = root / "cupsfilter/rastertovandrelcups";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("PPD", ppd.c_str(), 1);
        setenv("VD_SYSROOT", root.Path().c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("VD_END_WAIT_MS", "0", 1);
        setenv("PRINTER", "ours", 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
            _exit(127);
        execl(filter.c_str(), filter.c_str(), "1", "bench", "speed", "1", "", raster.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU time of the CUPS filter, which does the print filter's work in its
// own process.
bool MeasureCpu(const TempRoot& root, const std::string& ppd, std::vector<Document>& docs)
{
    for (int run = 0; run < kCpuRuns; ++run) {
        for (Document& doc : docs) {
            const double whole = RunCupsFilter(root, ppd, doc.raster);
            if (whole < 0) {
                std::fprintf(stderr, "the CUPS filter failed on %s\n", doc.raster.c_str());
                return false;
            }
            doc.cupsFilterMs.push_back(whole);
        }
    }
    return true;
}

void PrintTable(const std::vector<Document>& docs, int rounds)
{
    std::printf("\nMedians of %d rounds, seconds from lp to job completed:\n\n", rounds);
    std::printf("| document | sheets | ours s | Zebra s | copy s | ours/Zebra | ours-copy ms/sheet | CUPS filter CPU ms/sheet |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Document& doc : docs) {
        const double ours = Median(doc.seconds.at("ours"));
        const double zebra = Median(doc.seconds.at("zebra"));
        const double copy = Median(doc.seconds.at("copy"));
        std::printf("| %s | %d | %.3f | %.3f | %.3f | %.2f | %.1f | %.1f |\n", doc.name.c_str(), doc.sheets,
                    ours, zebra, copy, ours / zebra, (ours - copy) * 1e3 / doc.sheets,
                    Median(doc.cupsFilterMs) / doc.sheets);
    }
}

// How the labels' time grows: milliseconds per added label between the
// 1-, 5- and 20-label documents, per queue.
void PrintGrowth(const std::vector<Document>& docs)
{
    std::printf("\nPer added label, ms (1 -> 5 labels, 5 -> 20 labels):\n");
    const Document& one = docs[0];
    const Document& five = docs[3];
    const Document& twenty = docs[4];
    for (const std::string& queue : kQueues) {
        const double t1 = Median(one.seconds.at(queue));
        const double t5 = Median(five.seconds.at(queue));
        const double t20 = Median(twenty.seconds.at(queue));
        std::printf("  %-6s %.1f  %.1f\n", queue.c_str(), (t5 - t1) * 1e3 / (five.sheets - one.sheets),
                    (t20 - t5) * 1e3 / (twenty.sheets - five.sheets));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
        return 2;
    }
    if (const char* other = std::getenv("VD_BENCH_PRINT_FILTER"); other != nullptr && *other != '\0')
        kFilterBin = other;
    TempRoot root;
    const std::string ppd = InstallDriver(root, kModel, {CupsFilterBuild(), VD_PPD_DIR, VD_MODEL_DATA_DIR});
    PrivateCupsd cupsd;
    std::string error = ppd.empty() ? "the model's PPD names no filter" : cupsd.Start(root.Path());
    if (error.empty())
        error = AddQueues(cupsd, root, ppd);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Queues (lpoptions -l):\n");
    ShowQueueSettings(cupsd);
    std::vector<Document> docs = WriteDocuments(root);
    std::printf("Documents (as the copy queue received them):\n");
    const double loadBefore = LoadAverage();
    if (!WarmUp(cupsd, root, docs) || !TimeRounds(cupsd, docs, rounds))
        return 1;
    const double loadAfter = LoadAverage();
    cupsd.Stop();
    if (!MeasureCpu(root, cupsd.ServerRoot() + "/ppd/ours.ppd", docs))
        return 1;
    PrintTable(docs, rounds);
    PrintGrowth(docs);
    std::printf("\nLoad average (1 min): %.2f before, %.2f after the rounds; %ld cores.\n", loadBefore, loadAfter,
                sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
