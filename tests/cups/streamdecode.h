// Test support: a decoder of the printer command stream (job
// initialisation, label record, sheets of raster line commands), for checks
// of what reaches the printer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vdtest {

struct PrinterSheet {
    std::array<uint8_t, 10> printInfo{};  // the 10 bytes after ESC i z
    uint8_t mode = 0;
    uint8_t cutCount = 0;
    uint8_t cutAtEnd = 0;
    uint16_t feedDots = 0;
    uint8_t compression = 0;
    std::vector<std::array<uint8_t, 160>> lines;  // head lines, 1280 dots each
    uint8_t end = 0;                              // 0C more sheets, 1A last

    uint8_t MediaType() const { return printInfo[1]; }
    uint8_t WidthMm() const { return printInfo[2]; }
    uint32_t LineCount() const
    {
        return printInfo[4] | printInfo[5] << 8 | printInfo[6] << 16 | static_cast<uint32_t>(printInfo[7]) << 24;
    }
};

// Dots set in a sheet: the first and last line and the lowest and highest
// head dot (-1 when none).
struct DotBox {
    int line0 = -1, line1 = -1, dot0 = -1, dot1 = -1;
};
DotBox BlackDots(const PrinterSheet& sheet);

struct PrinterStream {
    std::string error;                // empty when the stream decoded fully
    std::vector<uint8_t> labelRecord; // the 132 bytes from ESC i U w on
    std::vector<PrinterSheet> sheets;
};

PrinterStream DecodePrinterStream(const std::string& bytes);

}  // namespace vdtest
