// Fuzz target: the stream inspector's reading of a printer command stream
// (job initialisation, label record, sheets, raster lines compressed or
// not), its descriptions of what it read, and its PackBits expansion.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tools/vdstreaminspect/streamparse.h"
#include "tools/vdstreaminspect/summary.h"

namespace {

// Counts the lines handed over; a sheet's count must match what it reports.
class CountingSink : public vdinspect::LineSink {
public:
    void BeginSheet(size_t) override { lines_ = 0; }
    void Line(const vdinspect::HeadLine&) override { ++lines_; }
    void EndSheet(const vdinspect::SheetInfo& sheet) override
    {
        if (sheet.lines != lines_)
            __builtin_trap();
    }

private:
    uint32_t lines_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> stream(data, size);
    vdinspect::StreamInfo info;
    vdinspect::StreamError error;
    CountingSink sink;
    if (vdinspect::ParseStream(stream, info, error, &sink) == 0) {
        std::string text = vdinspect::DescribeLabelRecord(info.label);
        for (size_t i = 0; i < info.sheets.size(); ++i)
            text += vdinspect::DescribeSheet(i, info.sheets[i]);
    } else if (error.offset > size) {
        __builtin_trap();
    }
    std::array<uint8_t, vdinspect::kHeadLineBytes> line{};
    size_t errorAt = 0;
    if (vdinspect::UnpackBits(stream, line, errorAt) != 0 && errorAt > size)
        __builtin_trap();
    return 0;
}
