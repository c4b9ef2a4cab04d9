// Pictures of the printed sheets: the decoded head lines of each sheet become
// the rows of a PNG image, written with libpng's simplified interface.
#include "tools/vdstreaminspect/sheetpng.h"

#include <png.h>

#include <cstring>

namespace vdinspect {

namespace {

// Builds each picture in memory, one grey byte per dot, while the parser calls BeginSheet, then
// Line for each raster line, then EndSheet, which writes the file. ReadSheetPng goes the other way
// and shares no state with the writer.
constexpr unsigned char kWhite = 255;
constexpr unsigned char kBlack = 0;

}  // namespace

void SheetPngWriter::BeginSheet(size_t sheetIndex)
{
    sheetIndex_ = sheetIndex;
    // Drops rows left behind when the previous EndSheet returned early.
    pixels_.clear();
}

void SheetPngWriter::Line(const HeadLine& line)
{
    // A byte offset, not a row number: 0, 1280, 2560 and so on.
    size_t row = pixels_.size();
    pixels_.resize(row + kHeadDots, kWhite);
    for (int dot = 0; dot < kHeadDots; ++dot) {
        // Dot 10 is mask 0x20 of byte 1 and lands in column 1269.
        if ((line[static_cast<size_t>(dot / 8)] & (0x80 >> (dot % 8))) != 0)
            pixels_[row + static_cast<size_t>(kHeadDots - 1 - dot)] = kBlack;
    }
}

void SheetPngWriter::EndSheet(const SheetInfo& sheet)
{
    // After one failure no later sheet is tried, so failure_ keeps the first message.
    if (sheet.lines == 0 || !failure_.empty())
        return;
    std::string path = prefix_ + "-" + std::to_string(sheetIndex_ + 1) + ".png";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kHeadDots;
    image.height = sheet.lines;
    image.format = PNG_FORMAT_GRAY;
    // The stride equals the width because a pixel is one byte.
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels_.data(), kHeadDots, nullptr) == 0) {
        failure_ = path + ": " + image.message;
        png_image_free(&image);
        return;
    }
    written_.push_back(path);
    pixels_.clear();
}

int ReadSheetPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return -1;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_GRAY;
    pixels.assign(PNG_IMAGE_SIZE(image), kWhite);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return -1;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return 0;
}

}  // namespace vdinspect
