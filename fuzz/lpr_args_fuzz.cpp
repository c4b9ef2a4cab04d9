// Fuzz target: the LPRng paper size tool's whole run on a fuzzed command
// line (words separated by NUL bytes, the first the program name) against
// the data files of model kx7620em, restored before every run; the CUPS tool
// is not started.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "papertool/lprtool.h"
#include "papertool/lprupdate.h"

namespace {

const char* const kDefinition = "[SelectionItem]\nMediaSize={102x152,102x50}\n[CustomTape]\nVdL091E01E73A5C/New Label\n";
const char* const kRc = "[kx7620em]\nCopies=1\nMediaSize=VdL091E01E73A5C\nCollate=OFF\n";
const char* const kPaperInf = "102x152/102mm x 152mm:\t1181\t1795\nVdL091E01E73A5C/New Label:\t318\t283\n";
const char* const kImagingArea = "ImagingArea\n102x152:\t4.25\t8.50\t284.88\t422.36\nVdL091E01E73A5C:\t4.25\t8.50\t80.79\t76.54\n";
const char* const kPaperDimension = "PaperDimension\n102x152:\t289.13\t430.87\nVdL091E01E73A5C:\t85.04\t85.04\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ModelDataFiles files = DataFilesOf("kx7620em");
    static const std::string customTape = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/customtape");
    fuzz::PutFile(files.definition, kDefinition);
    fuzz::PutFile(files.paperInf, kPaperInf);
    fuzz::PutFile(files.rc, kRc);
    fuzz::PutFile(files.imagingArea, kImagingArea);
    fuzz::PutFile(files.paperDimension, kPaperDimension);
    fuzz::ResetDirectory(customTape);
    fuzz::ArgumentList arguments(data, size, false);
    const int status = RunLprPaperTool(arguments.Count(), arguments.Words());
    if (status != 0 && status != 255)
        __builtin_trap();
    return 0;
}
