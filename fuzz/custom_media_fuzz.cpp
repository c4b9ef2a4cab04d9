// Fuzz target: the reader of a custom label's ImagingArea and PaperDimension
// entries into the custom media record, on fuzzed files and key.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "printlang/media.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parts: ImagingArea, PaperDimension, and the key (a spec id, usually).
    static const std::string inf = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/");
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 3);
    fuzz::PutFile(inf + "ImagingArea", parts[0]);
    fuzz::PutFile(inf + "PaperDimension", parts[1]);
    const std::string key(parts[2].substr(0, parts[2].find('\0')));

    MediaRecord media{};
    if (LoadCustomMedia(media, "kx7620em", key.c_str()) != 0)
        __builtin_trap();
    if (strnlen(media.szMediaName, sizeof media.szMediaName) >= sizeof media.szMediaName)
        __builtin_trap();
    return 0;
}
