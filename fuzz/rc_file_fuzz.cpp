// Fuzz target: the rc file reader, and every item read back from the record
// the way the filter and the settings tool read it.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/params.h"
#include "common/rcfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::RootPath("opt/vandrel/Quilby/kx7620em/inf/vdkx7620emrc");
    fuzz::PutFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    RcInfo settings;
    const int result = LoadRcFile(path.c_str(), &settings).code;
    if (result != 0 && result != 5)
        __builtin_trap();
    if (strnlen(settings.szPrinterName, sizeof settings.szPrinterName) >= sizeof settings.szPrinterName)
        __builtin_trap();
    if (strnlen(settings.szCustomMedia, sizeof settings.szCustomMedia) >= sizeof settings.szCustomMedia)
        __builtin_trap();
    char value[kLineSize];
    for (int index = 0; index < settings.nParamCount; ++index) {
        GetParamValue(index, &settings);
        GetParamItemValue(index, &settings, value, sizeof value);
    }
    return 0;
}
