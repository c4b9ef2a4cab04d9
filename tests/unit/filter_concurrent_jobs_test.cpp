// Jobs of the filter library in one process, as the front ends run them:
// the job's settings record handed over directly (no rc file inside the
// job), its pages written in pieces into the job's page file. Two jobs with
// different settings, run at the same time on two threads, each print
// exactly what they print alone, and what the filter program prints for
// the same job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/filterrun.h"
#include "testkit/cli.h"
#include "tests/support/filter_job_root.h"
#include "tests/support/scoped_env.h"

using namespace vdtest;

namespace {

constexpr int kPageWidth = 600;
constexpr int kPageLines = 560;  // two blocks: diffusion rows and held lines carry across

// A grey page: a ramp across, a ramp down and speckle, with blank margins
// and a black bar, so that every halftone method and line pass has work.
std::string GreyPage(uint32_t seed)
{
    std::string page = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageLines) + "\n255\n";
    uint32_t state = seed;
    for (int line = 0; line < kPageLines; ++line) {
        for (int dot = 0; dot < kPageWidth; ++dot) {
            state = state * 1664525u + 1013904223u;
            int value = 255;
            if (line >= 30 && line < kPageLines - 50)
                value = (dot * 255 / kPageWidth + line * 255 / kPageLines) / 2 + static_cast<int>(state >> 28) - 8;
            if (dot >= 100 && dot < 104)
                value = 0;
            const char sample = static_cast<char>(value < 0 ? 0 : (value > 255 ? 255 : value));
            page.append(3, sample);
        }
    }
    return page;
}

// One job of the library: its settings record made beforehand, its pages
// handed over in uneven pieces as a front end makes them, its output into a
// file.
struct LibraryJob {
    FilterRun run;
    std::string input;
    std::string outPath;
    int out = -1;
    Status status = Failure(-1, "not run");

    ~LibraryJob()
    {
        if (out >= 0)
            close(out);
    }

    void Run()
    {
        bool written = true;
        const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
        for (size_t done = 0, piece = 1; done < input.size(); done += piece, piece = piece * 3 + 1) {
            piece = std::min(piece, input.size() - done);
            written = written && run.Write({bytes + done, piece});
        }
        status = written ? run.Finish() : Failure(-2, "a page was not taken");
    }
};

struct JobPair {
    const char* what;
    std::map<std::string, std::string> first;
    std::map<std::string, std::string> second;
};

class ConcurrentJobs : public FilterJobRoot {
protected:
    ConcurrentJobs() : FilterJobRoot(kPageWidth, kPageLines) {}

    // A job on rc settings and pages of the seed; tag names its work files.
    std::unique_ptr<LibraryJob> Prepare(const std::map<std::string, std::string>& settings, const std::string& tag,
                                        uint32_t seed, bool streamSheets = false, PageFile* pageFile = nullptr,
                                        int pages = 2)
    {
        WriteSettings(settings);
        WriteFile(root_ / ("rc-" + tag), ReadFile(root_ / "rc"));
        rcPaths_[tag] = root_ / ("rc-" + tag);
        auto prepared = std::make_unique<LibraryJob>();
        for (int page = 0; page < pages; ++page)
            prepared->input += GreyPage(seed + static_cast<uint32_t>(page));
        prepared->outPath = root_ / ("out-" + tag);
        prepared->out = open(prepared->outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(prepared->out, 0);
        FilterRunSetup setup;
        EXPECT_EQ(LoadRcFile(rcPaths_[tag].c_str(), &setup.settings).code, 0);
        setup.paperInfPath = paperInf_;
        const std::string dir = root_ / ("job-" + tag + "-" + std::to_string(++jobCount_));
        MakeDirs(dir);
        setup.directory = dir;
        setup.tag = tag;
        setup.output = prepared->out;
        setup.endWaitMs = 0;
        setup.streamSheets = streamSheets;
        setup.pageFile = pageFile;
        EXPECT_EQ(prepared->run.Start(setup), 0);
        return prepared;
    }

    // What the filter program prints for the same settings and pages.
    std::string ProgramOutput(const std::map<std::string, std::string>& settings, uint32_t seed, int pages = 2)
    {
        WriteSettings(settings);
        std::string input;
        for (int page = 0; page < pages; ++page)
            input += GreyPage(seed + static_cast<uint32_t>(page));
        RunResult run = RunJob(input);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    std::string paperInf_ = root_ / "paperinf";
    std::map<std::string, std::string> rcPaths_;
    int jobCount_ = 0;  // each job has a work directory of its own
    ScopedEnv noWait_{"VD_END_WAIT_MS", "0"};
    ScopedEnv sysroot_{"VD_SYSROOT", root_.Path().c_str()};
};

TEST_F(ConcurrentJobs, TwoJobsAtOnceEachPrintWhatTheyPrintAlone)
{
    const JobPair pairs[] = {
        {"error diffusion beside ordered dither", {{"Halftone", "ERROR"}}, {{"Halftone", "DITHER"}}},
        {"tone and line adjustment beside plain diffusion",
         {{"Brightness", "25"}, {"Contrast", "-30"}, {"Vladst", "ON"}},
         {{"Halftone", "ERROR"}, {"Compress", "ON"}}},
        {"trimmed, rotated tape beside mirrored copies",
         {{"Trimtape", "ON"}, {"RotatePrinting", "ON"}},
         {{"MirrorPrinting", "ON"}, {"Copies", "2"}, {"MediaSize", "102x152"}}},
    };
    for (const JobPair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const std::string firstAlone = ProgramOutput(pair.first, 11);
        const std::string secondAlone = ProgramOutput(pair.second, 23);
        ASSERT_NE(firstAlone, secondAlone) << "the settings must make the jobs differ";

        // Each alone in the library prints what the program prints.
        auto single = Prepare(pair.first, "single", 11);
        single->Run();
        EXPECT_TRUE(single->status.Ok()) << single->status.message;
        EXPECT_TRUE(ReadFile(single->outPath) == firstAlone) << "the library alone";

        auto first = Prepare(pair.first, "first", 11);
        auto second = Prepare(pair.second, "second", 23);
        std::thread one([&first] { first->Run(); });
        std::thread two([&second] { second->Run(); });
        one.join();
        two.join();
        EXPECT_TRUE(first->status.Ok()) << first->status.message;
        EXPECT_TRUE(second->status.Ok()) << second->status.message;
        EXPECT_TRUE(ReadFile(first->outPath) == firstAlone) << "the first job beside the second";
        EXPECT_TRUE(ReadFile(second->outPath) == secondAlone) << "the second job beside the first";
    }
}

// A job whose sheets go out as they are complete (as quilby prints, so that
// a long document's first labels print while its later pages render) sends
// the same stream as the filter program, which sends the job after its last
// page; its first sheet is out before the last page is handed over.
TEST_F(ConcurrentJobs, StreamedSheetsMakeTheProgramsStreamAndTheFirstGoesOutEarly)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
    };
    const Case cases[] = {
        {"one sheet a page", {{"Halftone", "ERROR"}}},
        {"two copies of each page", {{"Copies", "2"}, {"MediaSize", "102x152"}}},
        {"collated copies", {{"Copies", "2"}, {"Collate", "ON"}}},
        {"trimmed, rotated tape", {{"Trimtape", "ON"}, {"RotatePrinting", "ON"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = ProgramOutput(c.settings, 5);
        auto job = Prepare(c.settings, "streamed", 5, true);
        const std::string pages[] = {GreyPage(5), GreyPage(6)};
        for (const std::string& page : pages) {
            ASSERT_TRUE(job->run.Write({reinterpret_cast<const uint8_t*>(page.data()), page.size()}));
            ASSERT_EQ(job->run.PageDone(), 1);
        }
        // A sheet is complete once the next starts: the last page's stay.
        const std::string early = ReadFile(job->outPath);
        EXPECT_FALSE(early.empty()) << "the first sheet is out before the job ends";
        EXPECT_LT(early.size(), whole.size()) << "the last sheet waits for the job's end";
        EXPECT_EQ(whole.compare(0, early.size(), early), 0) << "what went out early begins the job's stream";
        const Status finished = job->run.Finish();
        ASSERT_TRUE(finished.Ok()) << finished.message;
        EXPECT_TRUE(ReadFile(job->outPath) == whole) << "the streamed job's whole stream";
    }
}

// A server keeps one page file for job after job and writes each page over
// the last: a job reads only its own pages, never what an earlier, longer
// job left in the file, whether it prints page by page or at its end.
TEST_F(ConcurrentJobs, APageFileKeptFromJobToJobHoldsOnlyEachJobsOwnPages)
{
    struct Job {
        std::map<std::string, std::string> settings;
        uint32_t seed;
        int pages;
    };
    struct Case {
        const char* what;
        bool pageByPage;
        std::vector<Job> jobs;
    };
    const Case cases[] = {
        {"three pages, then one, sent at the end", false,
         {{{{"Halftone", "ERROR"}}, 41, 3}, {{{"Halftone", "DITHER"}}, 51, 1}}},
        {"three pages, then one, sent page by page", true,
         {{{{"Copies", "2"}, {"MediaSize", "102x152"}}, 61, 3}, {{}, 71, 1}, {{{"Trimtape", "ON"}}, 81, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageFile kept;
        ASSERT_EQ(kept.Open(root_.Path()), 0);
        for (const Job& j : c.jobs) {
            const std::string alone = ProgramOutput(j.settings, j.seed, j.pages);
            auto job = Prepare(j.settings, "kept", j.seed, c.pageByPage, &kept, j.pages);
            if (c.pageByPage) {
                for (int page = 0; page < j.pages; ++page) {
                    const std::string bytes = GreyPage(j.seed + static_cast<uint32_t>(page));
                    ASSERT_TRUE(job->run.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
                    ASSERT_EQ(job->run.PageDone(), 1);
                }
                job->status = job->run.Finish();
            } else {
                job->Run();
            }
            EXPECT_TRUE(job->status.Ok()) << job->status.message;
            EXPECT_TRUE(ReadFile(job->outPath) == alone) << j.pages << "-page job after the one before";
        }
    }
}

// A job that fails tells its caller why in its status, the job's first
// failure as its messages say it; the messages stay the filter program's.
TEST_F(ConcurrentJobs, AFailedJobsStatusIsItsFirstFailure)
{
    struct Case {
        const char* what;
        std::string input;
        bool withoutWorkFolder;
        bool withoutPaperInf;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no page at all: there is no sheet to send", "", false, false, 1, "Send data failed."},
        {"no work folder for the sheets", GreyPage(3), true, false, 0,
         "Unable to create the spool file for the next sheet."},
        {"no paper information", GreyPage(3), false, true, 1, "cannot open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.withoutWorkFolder)
            std::filesystem::remove_all(root_ / "var/tmp");
        auto job = Prepare({}, "failing", 3);
        if (c.withoutPaperInf)
            std::filesystem::remove(paperInf_);
        job->input = c.input;
        job->Run();
        EXPECT_FALSE(job->status.Ok());
        EXPECT_EQ(job->status.code, c.code) << job->status.message;
        EXPECT_NE(job->status.message.find(c.message), std::string::npos) << job->status.message;
        EXPECT_TRUE(ReadFile(job->outPath).empty()) << "a failed job sends nothing";
    }
}

}  // namespace
