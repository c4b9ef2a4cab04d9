// Fuzz target: the filter's search of the paper information file for the
// medium the rc file selects (a listed size or a custom label key), with
// the custom label's ImagingArea and PaperDimension files present.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "filter/settings.h"
#include "fuzz/fuzz_support.h"
#include "printlang/media.h"
#include "printlang/records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    const std::string inf = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/");
    fuzz::PutFile(inf + "ImagingArea", "ImagingArea\nVdL091E01E73A5C:\t4.25\t8.50\t80.79\t76.54\n");
    fuzz::PutFile(inf + "PaperDimension", "PaperDimension\nVdL091E01E73A5C:\t85.04\t85.04\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parts: the paper information file, and the rc file's MediaSize value
    // (up to its first line end, as the rc reader would take it).
    static const std::string paperInf = fuzz::RootPath("paperinf");
    static const std::string rc = fuzz::RootPath("rc");
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 2);
    const std::string_view media = parts[1].substr(0, parts[1].find('\n'));
    fuzz::PutFile(paperInf, parts[0]);
    fuzz::PutFile(rc, "[kx7620em]\nMediaSize=" + std::string(media) + "\n");

    RcInfo settings;
    if (!LoadRcFile(rc.c_str(), &settings).Ok())
        return 0;
    PrintJobParams params{};
    std::strcpy(params.szModelName, "kx7620em");
    const int result = SelectMedia(paperInf.c_str(), params, settings).code;
    if (result != 0 && result != 6 && result != 7)
        __builtin_trap();
    if (params.pMedia == nullptr)
        __builtin_trap();
    if (strnlen(params.pMedia->szMediaName, sizeof params.pMedia->szMediaName) >= sizeof params.pMedia->szMediaName)
        __builtin_trap();
    return 0;
}
