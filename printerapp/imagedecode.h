// PNG and JPEG documents decoded to 8-bit grey for the label printer, read
// row by row and reduced while they are read, so that an image holds no more
// pixels than the label can show (pngdecode.cpp, jpegdecode.cpp; the
// reduction and the limits in imagedecode.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ImageLimits {
    int maxWidth = 16384;       // wider or taller images are refused
    int maxHeight = 16384;
    int pageSide = 1800;        // the label's longer side in dots: larger images are reduced
    int64_t maxPixels = 16 << 20;  // the largest grey image held in memory
};

// A grey image, one byte per pixel from 0 (black) to 255 (white), top row first.
struct GreyImage {
    int width = 0;
    int height = 0;
    int ppi = 0;       // pixels per inch of the decoded image, 0 when the document gives none
    int sourceWidth = 0;  // the document's width in pixels, before any reduction
    std::vector<uint8_t> pixels;
};

// True when the job was cancelled: decoding stops between rows.
using StopCheck = std::function<bool()>;

// Each returns "" with the image filled in, or the reason the document
// cannot be printed, in a sentence.
std::string DecodePng(const char* path, const ImageLimits& limits, const StopCheck& stop, GreyImage& image);
std::string DecodeJpeg(const char* path, const ImageLimits& limits, const StopCheck& stop, GreyImage& image);

// The reason an image of width x height pixels is refused for its size, or "".
std::string SizeRefusal(int64_t width, int64_t height, const ImageLimits& limits);

// The resolution of an image of sourceWidth pixels at ppi once reduced to
// width pixels (0 stays 0: none given).
int ScaledPpi(int ppi, int sourceWidth, int width);

// Adds rows of the document into an image reduced by a whole factor: each
// pixel of the image is the mean of a factor x factor block of the document.
class RowReducer {
public:
    RowReducer(int width, int height, int factor, GreyImage& out);
    // One row of the document, width pixels.
    void Add(const uint8_t* row);

private:
    void EmitBlockRow();

    int width_, height_, factor_;
    GreyImage& out_;
    std::vector<uint32_t> sums_;
    int rowsInBlock_ = 0;
    int rowsSeen_ = 0;
    int outRow_ = 0;
};

// The whole-number factor by which an image of width x height is reduced so
// that its longer side is no less than pageSide nor more than twice it (1
// when it is no larger than pageSide).
int ReductionFactor(int width, int height, int pageSide);
