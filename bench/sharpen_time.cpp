// vdbench_sharpen: CPU time of the edge sharpening on the made-up 1164 x 1800
// label, the work a front end adds before the print filter: as the label is
// made (crisp edges) and softened as a scaled raster is (every sample the
// mean of a 2 x 2 square, so every edge is grey). Prints, for each, the
// median milliseconds per page over the rounds and how many pixels it made
// pure; with --out FILE also writes the sharpened soft page (P6) to look at.
// Usage: vdbench_sharpen [--rounds N] [--out FILE]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/labelpage.h"
#include "jobdriver/edgesharpen.h"

namespace {

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Each sample the mean of itself and its right, lower and lower right
// neighbours.
std::vector<uint8_t> Softened(const std::vector<uint8_t>& samples, int width, int lines)
{
    std::vector<uint8_t> soft(samples.size());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < lines; ++y) {
        const size_t below = y + 1 < lines ? row : 0;
        for (int x = 0; x < width; ++x) {
            const size_t right = x + 1 < width ? 3 : 0;
            for (size_t c = 0; c < 3; ++c) {
                const size_t at = static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3 + c;
                soft[at] = static_cast<uint8_t>((samples[at] + samples[at + right] + samples[at + below] +
                                                 samples[at + below + right] + 2) / 4);
            }
        }
    }
    return soft;
}

struct Measure {
    double ms;
    long changed;
};

Measure Sharpen(const std::vector<uint8_t>& samples, int width, int lines, int rounds, std::vector<uint8_t>& page)
{
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Timed rounds hand the rows on to nothing, as the time of writing them
    // to the print filter is the front end's with or without sharpening.
    EdgeSharpener sharpener(width, 3);
    const PageRowWriter discard = [](std::span<const uint8_t>) { return true; };
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const double start = CpuMs();
        for (int y = 0; y < lines; ++y)
            sharpener.PushRow(std::span<const uint8_t>(samples.data() + y * rowBytes, rowBytes), discard);
        sharpener.Finish(discard);
        times.push_back(CpuMs() - start);
    }
    std::sort(times.begin(), times.end());

    page.assign(samples.size(), 0);
    size_t at = 0;
    const PageRowWriter keep = [&](std::span<const uint8_t> row) {
        std::memcpy(page.data() + at, row.data(), row.size());
        at += row.size();
        return true;
    };
    for (int y = 0; y < lines; ++y)
        sharpener.PushRow(std::span<const uint8_t>(samples.data() + y * rowBytes, rowBytes), keep);
    sharpener.Finish(keep);
    long changed = 0;
    for (size_t i = 0; i < page.size(); i += 3)
        changed += page[i] != samples[i] || page[i + 1] != samples[i + 1] || page[i + 2] != samples[i + 2];
    return {times[times.size() / 2], changed};
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 21;
    const char* outPath = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--out") == 0)
            outPath = argv[i + 1];
    }
    const int width = vdbench::kLabelWidth;
    const int lines = vdbench::kLabelLines;
    const std::vector<uint8_t> samples = vdbench::LabelSamples(width, lines, 1);
    std::vector<uint8_t> page;
    const Measure crisp = Sharpen(samples, width, lines, rounds, page);
    const Measure soft = Sharpen(Softened(samples, width, lines), width, lines, rounds, page);
    std::printf("%.3f %ld %.3f %ld\n", crisp.ms, crisp.changed, soft.ms, soft.changed);

    if (outPath != nullptr) {
        FILE* out = std::fopen(outPath, "wb");
        const std::string header = vdbench::PageHeader(width, lines);
        const bool ok = out != nullptr && std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                        std::fwrite(page.data(), 1, page.size(), out) == page.size();
        if (out != nullptr && std::fclose(out) != 0)
            return 1;
        return ok ? 0 : 1;
    }
    return 0;
}
