// The reduction of decoded images and the limits of their size, shared by
// the PNG and JPEG decoders.
#include "printerapp/imagedecode.h"

#include <algorithm>

// Both sizes round up, so leftover pixels at the right and bottom edges get a column and row of
// their own: width 10 at factor 4 gives (10 + 3) / 4 = 3 columns. The image starts white, which is
// what rows not added stay. out is kept by reference and must outlive the reducer.
RowReducer::RowReducer(int width, int height, int factor, GreyImage& out)
    : width_(width), height_(height), factor_(factor), out_(out)
{
    out_.width = (width + factor - 1) / factor;
    out_.height = (height + factor - 1) / factor;
    out_.pixels.assign(static_cast<size_t>(out_.width) * static_cast<size_t>(out_.height), 0xFF);
    sums_.assign(static_cast<size_t>(out_.width), 0);
}

void RowReducer::Add(const uint8_t* row)
{
    if (factor_ == 1) {
        // Nothing to reduce: the row is the image's.
        std::copy_n(row, width_, out_.pixels.data() + static_cast<size_t>(outRow_++) * static_cast<size_t>(width_));
        ++rowsSeen_;
        return;
    }
    const uint8_t* pixel = row;
    for (size_t column = 0; column < sums_.size(); ++column) {
        // The last column may cover fewer pixels: for width 10 and factor 4 the counts are 4, 4
        // and 2.
        const int count = std::min(factor_, width_ - static_cast<int>(column) * factor_);
        uint32_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += pixel[i];
        sums_[column] += sum;
        pixel += count;
    }
    ++rowsInBlock_;
    ++rowsSeen_;
    // The document's last row closes its block even when the block is not full.
    if (rowsInBlock_ == factor_ || rowsSeen_ == height_)
        EmitBlockRow();
}

void RowReducer::EmitBlockRow()
{
    uint8_t* out = out_.pixels.data() + static_cast<size_t>(outRow_) * static_cast<size_t>(out_.width);
    for (int x = 0; x < out_.width; ++x) {
        const int columns = std::min(factor_, width_ - x * factor_);
        // Divides by the pixels really summed, so partial blocks at the edges are not darkened.
        // Adding half the count rounds to nearest: (1018 + 2) / 4 = 255.
        const uint32_t count = static_cast<uint32_t>(columns * rowsInBlock_);
        out[x] = static_cast<uint8_t>((sums_[static_cast<size_t>(x)] + count / 2) / count);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    rowsInBlock_ = 0;
    ++outRow_;
}

std::string SizeRefusal(int64_t width, int64_t height, const ImageLimits& limits)
{
    if (width >= 1 && height >= 1 && width <= limits.maxWidth && height <= limits.maxHeight)
        return {};
    return "The image is " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels; the printer takes images of at most " + std::to_string(limits.maxWidth) + "x" +
           std::to_string(limits.maxHeight) + " pixels.";
}

int ScaledPpi(int ppi, int sourceWidth, int width)
{
    if (ppi <= 0)
        return 0;
    // At least 1, because 0 means no resolution: 300 ppi reduced from 3000 to 1000 pixels gives
    // 100.
    return std::max(1, static_cast<int>((static_cast<int64_t>(ppi) * width + sourceWidth / 2) / sourceWidth));
}

int ReductionFactor(int width, int height, int pageSide)
{
    // The division rounds down, so a side of 5000 for a pageSide of 1800 gives 2, leaving 2500
    // pixels.
    return std::max(1, std::max(width, height) / std::max(1, pageSide));
}
