// Fuzz target: the filter's command line (words separated by NUL bytes, the
// first the program name). Words are used as paths in the private working
// folder ("/" becomes "_"), which is emptied after every run.
#include <cstdint>
#include <cstdio>

#include "filter/args.h"
#include "filter/records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    fuzz::PutFile(fuzz::RootPath("work/page.ppm"), "P6\n1 1\n255\n\xff\xff\xff");
    fuzz::PutFile(fuzz::RootPath("work/rc"), "[kx7620em]\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string work = fuzz::RootPath("work");
    fuzz::ArgumentList arguments(data, size, true);
    FilterArgs args{};
    const int result = ParseCommandLine(arguments.Count(), arguments.Words(), args);
    if (result != 0 && result != 1 && result != 2)
        __builtin_trap();
    if (result == 0 && (args.pszRcPath == nullptr || args.pszPaperInfPath == nullptr))
        __builtin_trap();
    if (args.pInput != nullptr && args.pInput != stdin)
        std::fclose(args.pInput);
    if (args.pOutput != nullptr)
        std::fclose(args.pOutput);
    // Output files the run created go; the fixtures come back.
    fuzz::ResetDirectory(work);
    fuzz::PutFile(work + "/page.ppm", "P6\n1 1\n255\n\xff\xff\xff");
    fuzz::PutFile(work + "/rc", "[kx7620em]\n");
    return 0;
}
