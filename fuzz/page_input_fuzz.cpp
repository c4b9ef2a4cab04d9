// Fuzz target: the page reader of the filter on a fuzzed job stream: page
// headers (colour or grey) one after the other, each followed by a few
// pixels of its form, as the job loop reads them.
#include <array>
#include <cstdint>
#include <cstdio>

#include "filter/ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (input == nullptr)
        return 0;
    std::array<uint8_t, 64> ink{};
    PageForm form = PageForm::kColour;
    for (int pages = 0; pages < 64; ++pages) {
        const int header = ReadPageHeader(input, pages, &form);
        if (header != 0 && header != 1 && header != -1)
            __builtin_trap();
        if (header != 0 && form != PageForm::kColour)
            __builtin_trap();
        if (header == 1)
            break;
        // The job loop carries on with a malformed page as if its header
        // had been read; the pixel count varies from page to page.
        const int count = 1 + (pages * 13) % static_cast<int>(ink.size());
        const int read = ReadInkPixels(input, form, ink.data(), count);
        if (read != count && read != -1)
            __builtin_trap();
        if (read == -1)
            break;
    }
    std::fclose(input);
    return 0;
}
