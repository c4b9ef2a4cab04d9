// Jobs of the filter library in one process: two jobs with different
// settings, run at the same time on two threads, each print exactly what
// they print alone, and what the filter program prints for the same job.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "common/params.h"
#include "filter/filterjob.h"
#include "filter/job.h"
#include "filter/settings.h"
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

// One job of the library: its settings read from the rc file beforehand (the
// settings record is the settings tool's), its output into a file.
struct LibraryJob {
    std::unique_ptr<FilterJob> job;
    std::string input;
    std::string outPath;
    FILE* in = nullptr;
    int status = -1;

    void Run()
    {
        status = RunJob(*job);
        std::fclose(in);
        in = nullptr;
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
                                        uint32_t seed)
    {
        WriteSettings(settings);
        WriteFile(root_ / ("rc-" + tag), ReadFile(root_ / "rc"));
        rcPaths_[tag] = root_ / ("rc-" + tag);
        auto prepared = std::make_unique<LibraryJob>();
        prepared->input = GreyPage(seed) + GreyPage(seed + 1);
        prepared->outPath = root_ / ("out-" + tag);
        prepared->job = std::make_unique<FilterJob>(tag);
        FilterJob& job = *prepared->job;
        job.args.pszRcPath = rcPaths_[tag].c_str();
        job.args.pszPaperInfPath = paperInf_.c_str();
        ResetRcInfo();
        EXPECT_EQ(LoadJobSettings(job.params, job.args), 0);
        job.args.pJobParams = &job.params;
        prepared->in = fmemopen(prepared->input.data(), prepared->input.size(), "rb");
        job.args.pInput = prepared->in;
        job.args.pOutput = std::fopen(prepared->outPath.c_str(), "wb");
        EXPECT_NE(job.args.pOutput, nullptr);
        return prepared;
    }

    // What the filter program prints for the same settings and pages.
    std::string ProgramOutput(const std::map<std::string, std::string>& settings, uint32_t seed)
    {
        WriteSettings(settings);
        RunResult run = RunJob(GreyPage(seed) + GreyPage(seed + 1));
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    std::string paperInf_ = root_ / "paperinf";
    std::map<std::string, std::string> rcPaths_;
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
        EXPECT_EQ(single->status, 0);
        EXPECT_TRUE(ReadFile(single->outPath) == firstAlone) << "the library alone";

        auto first = Prepare(pair.first, "first", 11);
        auto second = Prepare(pair.second, "second", 23);
        std::thread one([&first] { first->Run(); });
        std::thread two([&second] { second->Run(); });
        one.join();
        two.join();
        EXPECT_EQ(first->status, 0);
        EXPECT_EQ(second->status, 0);
        EXPECT_TRUE(ReadFile(first->outPath) == firstAlone) << "the first job beside the second";
        EXPECT_TRUE(ReadFile(second->outPath) == secondAlone) << "the second job beside the first";
    }
}

}  // namespace
