// Fuzz target: the filter's command line (words separated by NUL bytes, the
// first the program name). Words are used as paths in the private working
// folder ("/" becomes "_"), which is swept now and then.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/args.h"
#include "filter/records.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const kPage = "P6\n1 1\n255\n\xff\xff\xff";
const char* const kRc = "[kx7620em]\n";

// The working folder with its two fixtures; files the runs created (named
// by fuzzed -out words) are swept out now and then, not after every run.
void RestoreWorkFolder(bool sweep)
{
    static const std::string work = fuzz::RootPath("work");
    if (sweep)
        fuzz::ResetDirectory(work);
    auto intact = [](const std::string& path, const char* content) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && info.st_size == static_cast<off_t>(std::strlen(content));
    };
    if (sweep || !intact(work + "/page.ppm", kPage))
        fuzz::PutFile(work + "/page.ppm", kPage);
    if (sweep || !intact(work + "/rc", kRc))
        fuzz::PutFile(work + "/rc", kRc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    RestoreWorkFolder(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned runs = 0;
    fuzz::ArgumentList arguments(data, size, true);
    FilterArgs args{};
    const int result = ParseCommandLine(arguments.Count(), arguments.Words(), args).code;
    if (result != 0 && result != 1 && result != 2)
        __builtin_trap();
    if (result == 0 && (args.pszRcPath == nullptr || args.pszPaperInfPath == nullptr))
        __builtin_trap();
    if (args.pInput != nullptr && args.pInput != stdin)
        std::fclose(args.pInput);
    if (args.pOutput != nullptr)
        std::fclose(args.pOutput);
    RestoreWorkFolder(++runs % 1000 == 0);
    return 0;
}
