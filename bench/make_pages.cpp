// vdbench_pages: writes a job of made-up shipping labels to standard output,
// the input of the whole-program measurements.
// Usage: vdbench_pages [pages [lines [width]]]   (defaults 1, 1800, 1164)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/labelpage.h"

namespace {

int Argument(int argc, char** argv, int index, int fallback)
{
    if (argc <= index)
        return fallback;
    const int value = std::atoi(argv[index]);
    return value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = Argument(argc, argv, 1, 1);
    const int lines = Argument(argc, argv, 2, vdbench::kLabelLines);
    const int width = Argument(argc, argv, 3, vdbench::kLabelWidth);
    for (int page = 0; page < pages; ++page) {
        const std::string header = vdbench::PageHeader(width, lines);
        const auto samples = vdbench::LabelSamples(width, lines, static_cast<uint32_t>(page + 1));
        if (std::fwrite(header.data(), 1, header.size(), stdout) != header.size() ||
            std::fwrite(samples.data(), 1, samples.size(), stdout) != samples.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
