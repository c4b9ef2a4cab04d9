// Fuzz target: the option definition file reader with its custom label
// lines, each line's label taken apart on its own, and the settings tool's
// full usage text built from what was read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/params.h"
#include "common/rcfile.h"
#include "fuzz/fuzz_support.h"
#include "printconf/printconf.h"

namespace {

// Each line alone, as the reader cuts it: the label found in it must fit the
// buffers, and a spec id is always its 15 characters.
void ParseEachLine(std::string_view text)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string line(text.substr(0, std::min(end, text.size())));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        char name[kTapeNameBufferSize];
        char specId[kSpecIdBufferSize];
        if (ParseCustomTapeLine(line.c_str(), name, specId)) {
            if (std::strlen(specId) != 15 || std::strncmp(specId, "VdL", 3) != 0)
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/vdkx7620emfunc");
    static FILE* sink = std::fopen("/dev/null", "w");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::PutFile(path, text);
    RcInfo settings;
    CustomTapeList list;
    if (!LoadFuncFile(path.c_str(), &settings, list).Ok())
        __builtin_trap();
    for (const CustomTapeEntry& entry : list.entries) {
        if (strnlen(entry.szName, sizeof entry.szName) >= sizeof entry.szName)
            __builtin_trap();
    }
    for (int index = 0; index < settings.nParamCount; ++index) {
        const ParamItem& item = settings.items[index];
        if (item.nMin > item.nMax)
            __builtin_trap();
    }
    VdCaption(sink, "vdprintconf_kx7620em", "q", true, settings, list);
    ParseEachLine(text);
    return 0;
}
