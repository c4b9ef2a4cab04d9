// Fuzz target: the CUPS paper size tool's whole run on a fuzzed command line
// (words separated by NUL bytes, the first the program name) against a queue
// "q" whose PPD is restored before every run.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "papertool/cupstool.h"

namespace {

const char* const kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: VdL091E01E73A5C\n"
    "*PageSize 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*PageSize VdL091E01E73A5C/New Label:\t\t\"          \"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion/Media Size: PickOne\n"
    "*PageRegion 102x152/102mm x 152mm:\t\t\"          \"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: 102x152\n"
    "*ImageableArea 102x152/102mm x 152mm:\t\"4.25 8.50 284.88 422.36\"\n"
    "*DefaultPaperDimension: 102x152\n"
    "*PaperDimension 102x152/102mm x 152mm:\t\"289.13 430.87\"\n"
    "*UIConstraints:\t*VdMargin 15\t*PageSize VdL091E01E73A5C\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string ppd = fuzz::RootPath("etc/cups/ppd/q.ppd");
    fuzz::PutFile(ppd, kPpd);
    fuzz::ArgumentList arguments(data, size, false);
    const int status = RunCupsPaperTool(arguments.Count(), arguments.Words());
    if (status != 0 && status != 1)
        __builtin_trap();
    return 0;
}
