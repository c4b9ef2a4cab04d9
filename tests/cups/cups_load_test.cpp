// A print server under load: one private CUPS scheduler with a queue for each
// model, 400 jobs (PDF, PNG and text, one to five pages, different media and
// options) submitted at once and 20 of them cancelled while they print. Each
// queue's device is a small backend that keeps every job's printer stream in
// a file named by its job id, so that each job's output can be compared with
// the same document and options printed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testkit/cli.h"
#include "testkit/cupsdharness.h"
#include "testkit/docfixture.h"
#include "tools/cupsfilter/ppdinfo.h"

using namespace vdtest;

namespace {

constexpr int kJobs = 400;
constexpr int kCancels = 20;
// The whole load must end within this time; a job alone within kSoloSeconds.
constexpr auto kLoadLimit = std::chrono::minutes(12);
constexpr int kSoloSeconds = 120;

// The backend: "vdcapture:<directory>" keeps the job's stream in
// <directory>/<job id>.prn, after a second's wait, as a printer that takes
// its time (so that a cancel finds the job still printing).
const char* const kCaptureBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct vdcapture \"Unknown\" \"Job capture\"'; exit 0; fi\n"
    "dir=\"${DEVICE_URI#vdcapture:}\"\n"
    ": > \"$dir/$1.prn\"\n"
    "sleep 1\n"
    "if [ $# -ge 6 ]; then exec cat \"$6\" > \"$dir/$1.prn\"; fi\n"
    "exec cat > \"$dir/$1.prn\"\n";

void InstallProgram(const std::string& from, const std::string& to)
{
    MakeDirs(std::filesystem::path(to).parent_path().string());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms(0755));
}

// A document and its options: a job as an application would submit it.
struct Combination {
    std::string queue;
    std::string document;
    std::vector<std::string> options;
    std::string name;
};

// A PDF of pages pages, each with a bar at another place, made with
// Ghostscript from a small PostScript program.
std::string MakePdf(const TempRoot& root, const std::string& name, double width, double height, int pages)
{
    std::ostringstream ps;
    ps << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n";
    for (int page = 0; page < pages; ++page)
        ps << "newpath " << 10 + 8 * page << " " << 10 + 6 * page << " " << width / 3 << " " << height / 4
           << " rectfill showpage\n";
    const std::string psPath = root / ("docs/" + name + ".ps");
    const std::string pdfPath = root / ("docs/" + name + ".pdf");
    WriteFile(psPath, ps.str());
    const RunResult gs = Run("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                             "-o", pdfPath, psPath});
    EXPECT_EQ(gs.status, 0) << gs.err;
    return pdfPath;
}

// The smallest die-cut media of a PPD (both sizes given), smallest first.
std::vector<PpdPageSize> SmallDieCutMedia(const PpdInfo& ppd)
{
    std::vector<PpdPageSize> sizes;
    for (const PpdPageSize& size : ppd.pageSizes) {
        if (size.isChoice && size.hasArea && size.hasDimension && size.keyword.find('X') == std::string::npos)
            sizes.push_back(size);
    }
    std::sort(sizes.begin(), sizes.end(), [](const PpdPageSize& a, const PpdPageSize& b) {
        return a.dimension[0] * a.dimension[1] < b.dimension[0] * b.dimension[1];
    });
    return sizes;
}

// Whether capture is a start of solo followed by at most 600 zero bytes:
// what a job cancelled while printing may leave (the filter ends a cut job
// with zeros that bring the printer back to a known state).
bool IsCancelledPrefix(const std::string& capture, const std::string& solo)
{
    size_t common = 0;
    while (common < capture.size() && common < solo.size() && capture[common] == solo[common])
        ++common;
    const std::string rest = capture.substr(common);
    return rest.size() <= 600 && rest.find_first_not_of('\0') == std::string::npos;
}

// The process id in the name of one of the print filter's work files in
// var/tmp, or "" for any other name.
std::string WorkFilePid(const std::string& name)
{
    for (const char* prefix : {"quilbybak_KX6130M_", "quilbyinitVDLM_", "quilbybak_header_", "_vdsplit_page_tmp_",
                               "rotate_ras_file_", "_trim_page_tmp_"}) {
        const std::string_view p(prefix);
        if (name.rfind(p, 0) != 0)
            continue;
        const size_t end = name.find_first_not_of("0123456789", p.size());
        if (end == p.size())
            return "";
        return name.substr(p.size(), end == std::string::npos ? std::string::npos : end - p.size());
    }
    return "";
}

class CupsLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        VD_SKIP_UNLESS_ROOT_FOR_CUPSD();
        const TempRoot& root = root_;
        InstallProgram(VD_CUPS_FILTER_BIN, root / "cupsfilter/rastertovandrelcups");
        for (const char* dir : {"var/tmp", "tmp", "out", "docs"}) {
            MakeDirs(root / dir);
            std::filesystem::permissions(root / dir, std::filesystem::perms(01777));
        }
        // The scheduler's programs: CUPS' own, and the capture backend.
        const std::string bin = root / "serverbin";
        MakeDirs(bin + "/backend");
        for (const char* dir : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
            std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + dir, bin + "/" + dir);
        WriteFile(bin + "/backend/vdcapture", kCaptureBackend, 0755);

        for (const std::string& model : ListDirectory(VD_MODEL_DATA_DIR)) {
            const std::string data = std::string(VD_MODEL_DATA_DIR) + "/" + model + "/inf";
            if (!std::filesystem::is_directory(data))
                continue;
            const std::string home = root / ("opt/vandrel/Quilby/" + model);
            for (const std::string& name : ListDirectory(data))
                WriteFile(home + "/inf/" + name, ReadFile(data + "/" + name), 0644);
            InstallProgram(kFilterBin, home + "/lpd/rastertovandrelqb1");
            std::string ppd = ReadFile(std::string(VD_PPD_DIR) + "/" + model + ".ppd");
            const std::string filterWord = " rastertovandrelcups\"";
            const size_t at = ppd.find(filterWord);
            ASSERT_NE(at, std::string::npos) << model;
            std::string filterLine = " ";
            filterLine += root / "cupsfilter/rastertovandrelcups";
            filterLine += "\"";
            ppd.replace(at, filterWord.size(), filterLine);
            WriteFile(root / ("ppd/" + model + ".ppd"), ppd);
            models_.push_back(model);
        }
        ASSERT_EQ(models_.size(), 8u) << "a queue for each of the eight models";

        cupsd_.SetServerBin(bin);
        ASSERT_EQ(cupsd_.Start(root.Path()), "");
        for (const std::string& model : models_)
            ASSERT_EQ(cupsd_.AddQueueWithUri(model, root / ("ppd/" + model + ".ppd"), "vdcapture:" + (root / "out")),
                      "");
    }

    void TearDown() override { cupsd_.Stop(); }

    // Two combinations for each queue: a PDF of one to five pages on the
    // smallest die-cut label, and a PNG (two copies) or a text of two pages
    // on the next one, with other driver options.
    std::vector<Combination> Combinations()
    {
        std::vector<Combination> combinations;
        for (size_t i = 0; i < models_.size(); ++i) {
            const std::string& model = models_[i];
            PpdInfo ppd;
            EXPECT_EQ(ReadPpdInfo((root_ / ("ppd/" + model + ".ppd")).c_str(), ppd), 0);
            const std::vector<PpdPageSize> media = SmallDieCutMedia(ppd);
            if (media.size() < 2) {
                ADD_FAILURE() << model << " has fewer than two die-cut media";
                continue;
            }
            const PpdPageSize& small = media[0];
            const PpdPageSize& next = media[1];
            const int pages = static_cast<int>(i % 5) + 1;
            combinations.push_back(
                {model, MakePdf(root_, model + "-pdf", small.dimension[0], small.dimension[1], pages),
                 {"media=" + small.keyword, "VdHalftone=DITHER"},
                 model + ": PDF of " + std::to_string(pages) + " pages on " + small.keyword});
            if (i % 2 == 0) {
                const int width = static_cast<int>((next.area[2] - next.area[0]) * 300 / 72);
                const int length = static_cast<int>((next.area[3] - next.area[1]) * 300 / 72);
                const std::string png = root_ / ("docs/" + model + ".png");
                WriteFile(png, MakeBarPng(width, length, width / 4, length / 4, width / 2, length / 2));
                combinations.push_back({model, png, {"media=" + next.keyword, "VdHalftone=BINARY", "copies=2"},
                                        model + ": PNG, two copies on " + next.keyword});
            } else {
                const std::string text = root_ / ("docs/" + model + ".txt");
                WriteFile(text, "Label " + model + "\nline two\n\fsecond page\n");
                combinations.push_back({model, text, {"media=" + next.keyword, "VdBrightness=10"},
                                        model + ": text of two pages on " + next.keyword});
            }
        }
        return combinations;
    }

    int Submit(const Combination& c)
    {
        std::string error;
        const int job = cupsd_.Print(c.queue, c.document, c.options, error);
        EXPECT_NE(job, 0) << c.name << ": " << error;
        return job;
    }

    std::string Capture(int job) const
    {
        const std::string path = root_ / ("out/" + std::to_string(job) + ".prn");
        return FileExists(path) ? ReadFile(path) : std::string();
    }

    TempRoot root_;
    PrivateCupsd cupsd_;
    std::vector<std::string> models_;
};

TEST_F(CupsLoad, FourHundredJobsPrintAsEachAloneAndCancelledJobsHarmNoOther)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Combination> combinations = Combinations();
    ASSERT_EQ(combinations.size(), 2 * models_.size());

    // Each combination alone first: the output every copy of it must match.
    std::vector<std::string> solo;
    for (const Combination& c : combinations) {
        const int job = Submit(c);
        ASSERT_EQ(cupsd_.WaitForJob(job, kSoloSeconds), kJobCompleted) << c.name << "\n" << cupsd_.JobLog(job);
        solo.push_back(Capture(job));
        ASSERT_FALSE(solo.back().empty()) << c.name;
    }
    const auto soloEnd = std::chrono::steady_clock::now();

    // All jobs at once, the combinations interleaved: the queues hold them
    // until every job is in, then all start together. Without the hold the
    // queues print while lp still submits, and the jobs meant to be cancelled
    // have ended before the first cancel can be sent.
    for (const std::string& model : models_)
        ASSERT_EQ(cupsd_.Client("/usr/sbin/cupsdisable", {model}).status, 0) << model;
    std::map<int, size_t> combinationOf;  // job id -> combination
    std::map<int, std::string> queueOf;
    std::vector<int> jobs;
    for (int n = 0; n < kJobs; ++n) {
        const size_t which = static_cast<size_t>(n * 7) % combinations.size();
        const int job = Submit(combinations[which]);
        ASSERT_NE(job, 0);
        combinationOf[job] = which;
        queueOf[job] = combinations[which].queue;
        jobs.push_back(job);
    }
    const auto submitEnd = std::chrono::steady_clock::now();
    for (const std::string& model : models_)
        ASSERT_EQ(cupsd_.Client("/usr/sbin/cupsenable", {model}).status, 0) << model;

    // Cancels jobs while they print: 20 targets spread over the second half
    // of the jobs, each cancelled once its backend has started and the
    // scheduler reports it processing (the backend then waits a second
    // before it takes the stream). A target found ended before its cancel
    // could be sent is replaced by the next job of its queue.
    std::vector<size_t> targets;
    for (int i = 0; i < kCancels; ++i)
        targets.push_back(static_cast<size_t>(kJobs / 2 + i * (kJobs / 2 - 10) / kCancels));
    auto nextInQueue = [&](size_t index) {
        for (size_t next = index + 1; next < jobs.size(); ++next) {
            if (queueOf[jobs[next]] == queueOf[jobs[index]] &&
                std::find(targets.begin(), targets.end(), next) == targets.end())
                return next;
        }
        return jobs.size();
    };
    std::set<int> attempted;
    std::set<int> cancelled;
    int refused = 0;
    std::vector<bool> done(targets.size(), false);
    auto allDone = [&] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); };
    while (!allDone() && std::chrono::steady_clock::now() - start < kLoadLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (size_t t = 0; t < targets.size(); ++t) {
            if (done[t])
                continue;
            if (targets[t] >= jobs.size()) {
                done[t] = true;  // no job left to cancel in that queue
                continue;
            }
            const int job = jobs[targets[t]];
            if (!attempted.count(job)) {
                if (!FileExists(root_ / ("out/" + std::to_string(job) + ".prn")))
                    continue;
                if (cupsd_.JobStateOf(job) != kJobProcessing) {
                    targets[t] = nextInQueue(targets[t]);  // it ended before the cancel
                    continue;
                }
                attempted.insert(job);
                if (!cupsd_.CancelJob(job)) {
                    ++refused;
                    targets[t] = nextInQueue(targets[t]);
                }
                continue;
            }
            const int state = cupsd_.JobStateOf(job);
            if (state == kJobCanceled) {
                cancelled.insert(job);
                done[t] = true;
            } else if (state >= kJobStopped) {
                done[t] = true;  // accepted, yet it ended otherwise: the checks below report it
            }
        }
    }
    std::map<int, int> states;

    // Waits for the rest of the jobs.
    auto printingJobsRemain = [&] {
        for (int job : jobs) {
            if (!states.count(job) || states.at(job) <= kJobProcessing)
                return true;
        }
        return false;
    };
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        states = cupsd_.JobStates();
    } while (printingJobsRemain() && std::chrono::steady_clock::now() - start < kLoadLimit);
    const auto loadEnd = std::chrono::steady_clock::now();
    ASSERT_FALSE(printingJobsRemain()) << "jobs still pending or printing after the time limit";

    // Every job that was not cancelled printed as it prints alone; a
    // cancelled one sent a start of its job and the reset at most.
    int completed = 0;
    int cancelledWhilePrinting = 0;
    for (int job : jobs) {
        const int state = states.count(job) ? states.at(job) : 0;
        const std::string& expected = solo[combinationOf.at(job)];
        const std::string capture = Capture(job);
        const std::string& name = combinations[combinationOf.at(job)].name;
        if (cancelled.count(job) && state == kJobCanceled) {
            ++cancelledWhilePrinting;
            EXPECT_TRUE(IsCancelledPrefix(capture, expected))
                << "cancelled job " << job << " (" << name << ") sent " << capture.size() << " bytes";
            continue;
        }
        EXPECT_EQ(state, kJobCompleted) << "job " << job << " (" << name << ")\n" << cupsd_.JobLog(job);
        if (state != kJobCompleted)
            continue;
        ++completed;
        EXPECT_TRUE(capture == expected) << "job " << job << " (" << name << ") sent " << capture.size()
                                         << " bytes, alone " << expected.size();
    }
    EXPECT_EQ(cancelledWhilePrinting, kCancels);
    // The next job after each cancelled one in its queue printed whole.
    for (int job : cancelled) {
        auto next = std::find_if(jobs.begin(), jobs.end(), [&](int other) {
            return other > job && queueOf[other] == queueOf[job] && !cancelled.count(other);
        });
        if (next == jobs.end())
            continue;
        EXPECT_EQ(states[*next], kJobCompleted) << "job " << *next << " after cancelled job " << job;
        EXPECT_TRUE(Capture(*next) == solo[combinationOf.at(*next)]) << "job " << *next << " after cancelled " << job;
    }

    // No work file of the driver stays behind: not the print filter's in
    // var/tmp (a cancelled job's included, even one cancelled while the
    // print filter sent its work files), not the CUPS filter's work
    // directories.
    const std::vector<std::string> leftOver = ListDirectory(root_ / "var/tmp");
    for (const std::string& name : leftOver)
        ADD_FAILURE() << name << " left in var/tmp"
                      << (WorkFilePid(name).empty() ? "" : " by the print filter of process " + WorkFilePid(name));
    for (const std::string& name : ListDirectory(root_ / "spool/tmp"))
        EXPECT_EQ(name.rfind("vdcups.", 0), std::string::npos) << name << " left in the scheduler's temporary folder";

    // Each job went to its backend once: none printed twice.
    std::map<int, int> backendStarts;
    {
        std::istringstream log(cupsd_.ErrorLog());
        std::string line;
        while (std::getline(log, line)) {
            const size_t at = line.find("[Job ");
            if (at != std::string::npos && line.find("] Started backend ", at) != std::string::npos)
                ++backendStarts[std::atoi(line.c_str() + at + 5)];
        }
    }
    for (int job : jobs)
        EXPECT_EQ(backendStarts[job], 1) << "job " << job << " started its backend " << backendStarts[job] << " times";

    // The scheduler logged no error but about the cancelled jobs.
    std::istringstream log(cupsd_.ErrorLog());
    std::string line;
    while (std::getline(log, line)) {
        if (line.rfind("E ", 0) != 0)
            continue;
        // A cancel that came as its job ended is refused: that is about a
        // cancellation too.
        bool aboutCancelled = false;
        for (int job : attempted) {
            const std::string id = std::to_string(job);
            aboutCancelled = aboutCancelled || line.find("[Job " + id + "]") != std::string::npos ||
                             line.find("Cancel-Job (ipp://127.0.0.1:" + std::to_string(cupsd_.Port()) + "/jobs/" + id +
                                       ")") != std::string::npos;
        }
        EXPECT_TRUE(aboutCancelled) << line;
    }

    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    std::printf("[ load     ] %zu combinations alone in %.1f s; %d jobs submitted in %.1f s, then (%d completed, "
                "%d cancelled while printing, %zu cancels sent, %d refused, %zu work files left) in %.1f s\n",
                combinations.size(), seconds(soloEnd - start), kJobs, seconds(submitEnd - soloEnd), completed,
                cancelledWhilePrinting, attempted.size(), refused, leftOver.size(), seconds(loadEnd - submitEnd));
    ::testing::Test::RecordProperty("load_seconds", static_cast<int>(seconds(loadEnd - submitEnd)));
}

}  // namespace
