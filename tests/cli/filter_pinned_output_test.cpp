// Pinned output of whole filter jobs: a grey, coloured and noisy page through
// every halftone method and the line passes, compared by a hash of every byte
// the printer receives, so that a faster path can never change a single dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/filter_job_root.h"

using namespace vdtest;

namespace {

const std::string kModel = "kx7620em";
constexpr int kPageWidth = 1164;
constexpr int kPageLines = 700;   // two blocks: errors and dither rows carry across
constexpr int kBlankTop = 40;
constexpr int kBlankBottom = 90;

// A label in colour: blank margins at the top and the bottom, a grey ramp
// across the line, a ramp down the page in the first and third samples,
// speckle from a fixed pseudo-random sequence, and a black bar with a pure
// colour stripe beside it. Every ink value from 0 to 255 occurs.
std::string LabelPage(uint32_t seed)
{
    std::string page = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageLines) + "\n255\n";
    page.reserve(page.size() + static_cast<size_t>(kPageWidth) * kPageLines * 3);
    uint32_t state = seed;
    for (int line = 0; line < kPageLines; ++line) {
        const bool blank = line < kBlankTop || line >= kPageLines - kBlankBottom;
        for (int dot = 0; dot < kPageWidth; ++dot) {
            state = state * 1664525u + 1013904223u;
            uint8_t s[3] = {255, 255, 255};
            if (!blank) {
                const int across = dot * 255 / (kPageWidth - 1);
                const int down = line * 255 / (kPageLines - 1);
                const int speckle = static_cast<int>(state >> 27) - 16;
                s[0] = static_cast<uint8_t>(std::clamp(down + speckle, 0, 255));
                s[1] = static_cast<uint8_t>(across);
                s[2] = static_cast<uint8_t>(std::clamp(255 - down + speckle, 0, 255));
                if (dot >= 100 && dot < 108)
                    s[0] = s[1] = s[2] = 0;
                if (dot >= 200 && dot < 230)
                    s[0] = 255, s[1] = 0, s[2] = 0;
            }
            page.append(reinterpret_cast<const char*>(s), 3);
        }
    }
    return page;
}

// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string Fingerprint(const std::string& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

struct PinnedJob {
    const char* what;
    std::map<std::string, std::string> settings;  // rc items that differ from the plain ones
    int pages;
    size_t outputSize;
    const char* fingerprint;
};

class FilterPinnedOutput : public FilterJobRoot {
protected:
    FilterPinnedOutput() : FilterJobRoot(kPageWidth, kPageLines, kModel) {}
};

TEST_F(FilterPinnedOutput, EveryHalftoneMethodAndLinePassSendsTheSameBytesAsBefore)
{
    const std::vector<PinnedJob> jobs = {
        {"error diffusion, compressed", {{"Compress", "ON"}}, 1, 88744, "66f98b853425495a"},
        {"error diffusion, two pages: rows cleared per sheet", {}, 2, 228754, "9ac43cedf32c01a3"},
        {"ordered dither", {{"Halftone", "DITHER"}}, 1, 114621, "e2e156333f73f1b0"},
        {"binary threshold, compressed", {{"Halftone", "BINARY"}, {"Compress", "ON"}}, 1, 15301, "541c627fffd432bf"},
        {"tone, mirror and vertical line adjustment",
         {{"Brightness", "20"}, {"Contrast", "30"}, {"MirrorPrinting", "ON"}, {"Vladst", "ON"}, {"Compress", "ON"}},
         1, 76560, "53e46658813b7299"},
        {"darker and flatter, dithered",
         {{"Brightness", "-35"}, {"Contrast", "-40"}, {"Halftone", "DITHER"}, {"Vladst", "ON"}},
         1, 114621, "1a793b37a8339c91"},
        {"trimmed and rotated continuous tape",
         {{"Trimtape", "ON"}, {"RotatePrinting", "ON"}, {"Compress", "ON"}},
         2, 175291, "194f66ebccfa4b1e"},
        {"label medium, two copies from the copy file",
         {{"MediaSize", "102x152"}, {"Copies", "2"}, {"Halftone", "DITHER"}, {"Compress", "ON"}},
         1, 51066, "c760c9c49adb99c4"},
    };
    for (const PinnedJob& job : jobs) {
        WriteSettings(job.settings);
        std::string input;
        for (int page = 0; page < job.pages; ++page)
            input += LabelPage(static_cast<uint32_t>(page + 1));
        RunResult run = RunJob(input);
        EXPECT_EQ(run.status, 0) << job.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << job.what;
        EXPECT_EQ(run.out.size(), job.outputSize) << job.what;
        EXPECT_EQ(Fingerprint(run.out), job.fingerprint) << job.what;
    }
}

}  // namespace
