// Grey pages ("P5") through the whole filter: every job of grey pages must
// send the printer exactly the bytes of the same job with each page widened
// to colour ("P6", three equal samples), whatever the halftone method, the
// medium, trimming and rotation, copies, or a mix of both forms in one job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "tests/support/filter_job_root.h"

using namespace vdtest;

namespace {

const std::string kModel = "kx7620em";
constexpr int kPageWidth = 1164;
constexpr int kPageLines = 700;   // two blocks of lines
constexpr int kBlankTop = 40;     // blank margins for the tape's trimming
constexpr int kBlankBottom = 90;

// The grey samples of a label: blank margins, a ramp across and down, speckle
// from a fixed sequence and a black bar; every grey level occurs.
std::string GreySamples(uint32_t seed)
{
    std::string samples;
    samples.reserve(static_cast<size_t>(kPageWidth) * kPageLines);
    uint32_t state = seed;
    for (int line = 0; line < kPageLines; ++line) {
        const bool blank = line < kBlankTop || line >= kPageLines - kBlankBottom;
        for (int dot = 0; dot < kPageWidth; ++dot) {
            state = state * 1664525u + 1013904223u;
            int grey = 255;
            if (!blank) {
                const int speckle = static_cast<int>(state >> 26) - 32;
                grey = std::clamp((dot * 255 / (kPageWidth - 1) + line * 255 / (kPageLines - 1)) / 2 + speckle, 0,
                                  255);
                if (dot >= 100 && dot < 108)
                    grey = 0;
            }
            samples.push_back(static_cast<char>(grey));
        }
    }
    return samples;
}

std::string GreyPage(const std::string& samples)
{
    return "P5\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageLines) + "\n255\n" + samples;
}

// The same page with every grey sample g written as the pixel (g, g, g).
std::string ColourWidening(const std::string& samples)
{
    std::string page = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageLines) + "\n255\n";
    page.reserve(page.size() + 3 * samples.size());
    for (char g : samples)
        page.append(3, g);
    return page;
}

class FilterGreyInput : public FilterJobRoot {
protected:
    FilterGreyInput() : FilterJobRoot(kPageWidth, kPageLines, kModel) {}
};

struct GreyJob {
    const char* what;   // what breaks when the bytes differ
    std::map<std::string, std::string> settings;
    const char* forms;  // per page: 'g' grey page, 'c' its colour widening
};

TEST_F(FilterGreyInput, AGreyJobSendsTheBytesOfItsColourWidening)
{
    const std::vector<GreyJob> jobs = {
        {"error diffusion of a grey page", {{"Compress", "ON"}}, "g"},
        {"ordered dither of a grey page", {{"Halftone", "DITHER"}}, "g"},
        {"binary threshold of a grey page", {{"Halftone", "BINARY"}, {"Compress", "ON"}}, "g"},
        {"die-cut label, two pages", {{"MediaSize", "102x152"}, {"Halftone", "DITHER"}}, "gg"},
        {"trimmed and rotated tape of grey pages",
         {{"Trimtape", "ON"}, {"RotatePrinting", "ON"}, {"Compress", "ON"}},
         "gg"},
        {"rotated tape without trimming, read straight from the input", {{"RotatePrinting", "ON"}}, "g"},
        {"three copies of grey pages from the copy file",
         {{"MediaSize", "102x152"}, {"Copies", "3"}, {"Compress", "ON"}},
         "gg"},
        {"grey and colour pages mixed in one job, trimmed",
         {{"Trimtape", "ON"}, {"Compress", "ON"}},
         "gcgc"},
        {"grey and colour pages mixed, two copies", {{"Copies", "2"}, {"Halftone", "BINARY"}}, "cgg"},
    };
    for (const GreyJob& job : jobs) {
        WriteSettings(job.settings);
        std::string input;
        std::string widened;
        uint32_t seed = 1;
        for (const char* form = job.forms; *form != '\0'; ++form, ++seed) {
            const std::string samples = GreySamples(seed);
            input += *form == 'g' ? GreyPage(samples) : ColourWidening(samples);
            widened += ColourWidening(samples);
        }
        const RunResult grey = RunJob(input);
        const RunResult colour = RunJob(widened);
        EXPECT_EQ(grey.status, 0) << job.what << ": " << grey.err;
        EXPECT_EQ(grey.err, "") << job.what;
        EXPECT_EQ(colour.status, 0) << job.what << ": " << colour.err;
        EXPECT_GT(colour.out.size(), 1000u) << job.what;
        EXPECT_TRUE(grey.out == colour.out) << job.what << ": " << grey.out.size() << " bytes against "
                                            << colour.out.size();
    }
}

// A grey page that ends early fails as the colour page does; a grey page of
// two-byte samples is refused as a malformed page.
TEST_F(FilterGreyInput, ShortAndWideSampledGreyPages)
{
    WriteSettings({});
    const std::string samples = GreySamples(7);
    const std::string shortSamples = samples.substr(0, samples.size() - kPageWidth);
    const RunResult greyShort = RunJob(GreyPage(shortSamples));
    const RunResult colourShort = RunJob(ColourWidening(shortSamples));
    EXPECT_EQ(greyShort.status, colourShort.status);
    EXPECT_EQ(greyShort.err, colourShort.err);
    EXPECT_TRUE(greyShort.out == colourShort.out) << greyShort.out.size() << " bytes against " << colourShort.out.size();

    // Refused like a page of an unknown form with the same bytes after it.
    const std::string rest = std::to_string(kPageWidth) + " " + std::to_string(kPageLines) + "\n65535\n" + samples;
    const RunResult wide = RunJob("P5\n" + rest + samples);
    const RunResult unknown = RunJob("P7\n" + rest + samples);
    EXPECT_NE(wide.err.find("error occurred at print phase"), std::string::npos) << wide.err;
    EXPECT_EQ(wide.status, unknown.status);
    EXPECT_EQ(wide.err, unknown.err);
    EXPECT_TRUE(wide.out == unknown.out) << wide.out.size() << " bytes against " << unknown.out.size();
}

}  // namespace
