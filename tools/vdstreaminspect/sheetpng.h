// Pictures of the printed sheets: each sheet's dots as a PNG image, black
// where the printer puts a dot.
#pragma once

#include <string>
#include <vector>

#include "tools/vdstreaminspect/streamparse.h"

namespace vdinspect {

// Collects the lines of each sheet and writes "<prefix>-<n>.png" (n from 1)
// when the sheet ends: 1280 pixels wide, one row per raster line, 8-bit grey.
// The picture shows the label as the page was laid out: head dot d is
// column 1279 - d, since the filter puts the page's first pixel of a line on
// the highest dot of the printable area. Sheets without lines get no picture.
class SheetPngWriter : public LineSink {
public:
    explicit SheetPngWriter(std::string prefix) : prefix_(std::move(prefix)) {}

    void BeginSheet(size_t sheetIndex) override;
    void Line(const HeadLine& line) override;
    void EndSheet(const SheetInfo& sheet) override;

    // Files written so far, and the first failure ("" when none).
    const std::vector<std::string>& Written() const { return written_; }
    const std::string& Failure() const { return failure_; }

private:
    std::string prefix_;
    size_t sheetIndex_ = 0;
    std::vector<unsigned char> pixels_;
    std::vector<std::string> written_;
    std::string failure_;
};

// Reads a sheet picture back as 8-bit grey pixels, row by row. Returns 0, or
// -1 when the file is not a readable PNG.
int ReadSheetPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& pixels);

}  // namespace vdinspect
