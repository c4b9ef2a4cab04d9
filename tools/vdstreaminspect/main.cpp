// vdstreaminspect: checks a printer command stream written by the print
// filter, prints what each sheet asks of the printer and can draw the sheets.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vdstreaminspect/sheetpng.h"
#include "tools/vdstreaminspect/streamparse.h"
#include "tools/vdstreaminspect/summary.h"

namespace {

// Loads the whole stream into memory, lets ParseStream check it, and prints the label record and
// the sheets only when the entire stream is well formed. With --png a SheetPngWriter is handed to
// the parser as its sink, so pictures are written during parsing, before any summary line. Usage,
// I/O and format errors each have their own exit status.
constexpr int kExitMalformed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;

void PrintUsage(const char* program)
{
    std::fprintf(stderr,
                 "Usage: %s [--png PREFIX] STREAM\n"
                 "Checks a printer command stream (\"-\" reads standard input) and prints one\n"
                 "line per sheet. --png writes each sheet's dots as PREFIX-<n>.png.\n",
                 program);
}

int ReadAll(const char* path, std::vector<uint8_t>& bytes)
{
    bool useStdin = std::strcmp(path, "-") == 0;
    FILE* file = useStdin ? stdin : std::fopen(path, "rb");
    if (file == nullptr)
        return -1;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // Asked before fclose, since the handle is gone afterwards; fread returns 0 both at end of
    // file and on an error.
    bool failed = std::ferror(file) != 0;
    if (!useStdin)
        std::fclose(file);
    return failed ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pngPrefix = nullptr;
    const char* streamPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        // A trailing --png without a prefix fails this test and, as it starts with a dash, ends in
        // the usage branch. So does a second stream path.
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            pngPrefix = argv[++i];
        } else if (streamPath == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
            streamPath = argv[i];
        } else {
            PrintUsage(argv[0]);
            return kExitUsage;
        }
    }
    if (streamPath == nullptr) {
        PrintUsage(argv[0]);
        return kExitUsage;
    }

    std::vector<uint8_t> stream;
    if (ReadAll(streamPath, stream) != 0) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], streamPath, std::strerror(errno));
        return kExitIo;
    }

    vdinspect::StreamInfo info;
    vdinspect::StreamError error;
    vdinspect::SheetPngWriter pictures(pngPrefix != nullptr ? pngPrefix : "");
    // Without --png the parser gets no sink, and the writer stays idle with empty results.
    int result = vdinspect::ParseStream(stream, info, error, pngPrefix != nullptr ? &pictures : nullptr);
    // Sheets completed before the fault may already have their pictures on disk; they are not
    // removed.
    if (result != 0) {
        std::fprintf(stderr, "%s: %s: offset %zu (0x%zX): %s\n", argv[0], streamPath, error.offset, error.offset,
                     error.message.c_str());
        return kExitMalformed;
    }

    std::printf("%s: %zu bytes, %zu sheet(s)\n", streamPath, stream.size(), info.sheets.size());
    std::printf("%s\n", vdinspect::DescribeLabelRecord(info.label).c_str());
    for (size_t i = 0; i < info.sheets.size(); ++i)
        std::printf("%s\n", vdinspect::DescribeSheet(i, info.sheets[i]).c_str());
    for (const std::string& path : pictures.Written())
        std::printf("wrote %s\n", path.c_str());
    // Checked last, so a failed picture still leaves the full text report on standard output.
    if (!pictures.Failure().empty()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], pictures.Failure().c_str());
        return kExitIo;
    }
    return 0;
}
