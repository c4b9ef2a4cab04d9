// Fuzz target: the settings tool's whole run on a fuzzed command line (words
// separated by NUL bytes, the first the program name) against a model with
// its definition and rc files, restored before every run.
#include <cstdint>
#include <string>

#include "common/params.h"
#include "fuzz/fuzz_support.h"
#include "printconf/printconf.h"

namespace {

const char* const kDefinition =
    "[SelectionItem]\n"
    "CutAtEnd={OFF,ON}\n"
    "Halftone={ERROR,BINARY,DITHER}\n"
    "MediaSize={102x152,102x50,60x80PP}\n"
    "Brightness={\"-10~10\"}\n"
    "Copies={\"1~99\"}\n"
    "[CustomTape]\n"
    "VdL091E01E73A5C/New Label\n";

const char* const kRc =
    "[kx7620em]\nCopies=1\nCutAtEnd=OFF\nBrightness=0\nHalftone=ERROR\nMediaSize=VdL091E01E73A5C\nCollate=OFF\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string inf = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/");
    fuzz::PutFile(inf + "vdkx7620emfunc", kDefinition);
    fuzz::PutFile(inf + "vdkx7620emrc", kRc);
    fuzz::PutFile("rc", kRc);  // for -rcfile rc, in the private working folder
    // "/" becomes "_": an -rcfile path stays in the private working folder.
    fuzz::ArgumentList arguments(data, size, true);
    PrintconfMain(arguments.Count(), arguments.Words());
    return 0;
}
