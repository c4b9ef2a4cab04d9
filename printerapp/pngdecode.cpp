// Decoding a PNG document (libpng) to 8-bit grey, one row at a time into
// the reduced image. libpng reports errors by longjmp: every call into it
// that may fail is made from a small function of its own that holds no C++
// objects.
#include <png.h>
#include <stdio.h>

#include <memory>

#include "printerapp/imagedecode.h"

namespace {

// Text and other ancillary chunks are not kept beyond this size.
constexpr png_alloc_size_t kPngChunkBytes = 1 << 20;

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* fp = nullptr;
    char message[200] = "";
};

[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Reads from the document; a document that ends early is named as such.
void PngRead(png_structp png, png_bytep data, size_t length)
{
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    if (fread(data, 1, length, reader->fp) != length)
        png_error(png, feof(reader->fp) ? "the file is cut short" : "the file cannot be read");
}

bool ReadPngInfo(PngReader& r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, nullptr, PngRead);
    png_set_chunk_malloc_max(r.png, kPngChunkBytes);
#if defined(PNG_SKIP_sRGB_CHECK_PROFILE) && defined(PNG_SET_OPTION_SUPPORTED)
    // Images from some applications carry sRGB profiles libpng calls invalid.
    png_set_option(r.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
#if defined(PNG_IGNORE_ADLER32) && defined(PNG_SET_OPTION_SUPPORTED)
    // Every chunk's CRC is checked: the image data's second checksum (a
    // tenth of the decoding) adds nothing to find a damaged file.
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(r.png, r.info);
    return true;
}

// Asks libpng for 8-bit grey rows: transparency composed over white paper,
// colour turned to its luminance.
bool SetPngToGrey(PngReader& r, int& passes)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    const int colorType = png_get_color_type(r.png, r.info);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png);
    if (png_get_bit_depth(r.png, r.info) > 8)
        png_set_scale_16(r.png);
    if (png_get_bit_depth(r.png, r.info) < 8)
        png_set_packing(r.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(r.png, r.info) < 8)
        png_set_expand_gray_1_2_4_to_8(r.png);
    if ((colorType & PNG_COLOR_MASK_COLOR) != 0)
        png_set_rgb_to_gray_fixed(r.png, 1, -1, -1);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 65535;
    png_set_background(r.png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1);
    passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool ReadPngRow(PngReader& r, uint8_t* row)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_row(r.png, row, nullptr);
    return true;
}

bool ReadPngEnd(PngReader& r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_end(r.png, nullptr);
    return true;
}

std::string PngReason(const PngReader& r)
{
    return std::string("The PNG image cannot be read: ") + r.message + ".";
}

int PngPpi(const PngReader& r, std::string& reason)
{
    const png_uint_32 x = png_get_x_pixels_per_inch(r.png, r.info);
    const png_uint_32 y = png_get_y_pixels_per_inch(r.png, r.info);
    if (x != y)
        reason = "The PNG image has different horizontal and vertical resolutions (" + std::to_string(x) + "x" +
                 std::to_string(y) + " ppi); it cannot be printed to scale.";
    return x <= 1000000 ? static_cast<int>(x) : 0;
}

// Every pass of an interlaced image fills in rows of the whole image: it is
// read whole, then reduced.
std::string ReadInterlacedPng(PngReader& r, int width, int height, int passes, const ImageLimits& limits,
                              const StopCheck& stop, RowReducer& reducer)
{
    if (static_cast<int64_t>(width) * height > limits.maxPixels)
        return "The PNG image is interlaced and has more than " + std::to_string(limits.maxPixels) +
               " pixels; save it without interlacing to print it.";
    std::vector<uint8_t> whole(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            if (stop())
                return "The job was cancelled.";
            if (!ReadPngRow(r, whole.data() + static_cast<size_t>(y) * static_cast<size_t>(width)))
                return PngReason(r);
        }
    }
    for (int y = 0; y < height; ++y)
        reducer.Add(whole.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
    return {};
}

std::string ReadPngRows(PngReader& r, int width, int height, int passes, const ImageLimits& limits,
                        const StopCheck& stop, RowReducer& reducer)
{
    if (passes > 1)
        return ReadInterlacedPng(r, width, height, passes, limits, stop, reducer);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        if (stop())
            return "The job was cancelled.";
        if (!ReadPngRow(r, row.data()))
            return PngReason(r);
        reducer.Add(row.data());
    }
    return {};
}

std::string DecodeOpenPng(PngReader& r, const ImageLimits& limits, const StopCheck& stop, GreyImage& image)
{
    if (!ReadPngInfo(r))
        return PngReason(r);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    std::string reason = SizeRefusal(width, height, limits);
    if (!reason.empty())
        return reason;
    const int ppi = PngPpi(r, reason);
    if (!reason.empty())
        return reason;
    int passes = 1;
    if (!SetPngToGrey(r, passes))
        return PngReason(r);
    if (png_get_channels(r.png, r.info) != 1 || png_get_rowbytes(r.png, r.info) != width)
        return "The PNG image's pixels cannot be turned into 8-bit grey.";
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    RowReducer reducer(w, h, ReductionFactor(w, h, limits.pageSide), image);
    if (reason = ReadPngRows(r, w, h, passes, limits, stop, reducer); !reason.empty())
        return reason;
    if (!ReadPngEnd(r))
        return PngReason(r);
    image.ppi = ScaledPpi(ppi, w, image.width);
    image.sourceWidth = w;
    return {};
}

}  // namespace

std::string DecodePng(const char* path, const ImageLimits& limits, const StopCheck& stop, GreyImage& image)
{
    File fp(fopen(path, "rbe"));
    if (fp == nullptr)
        return "The PNG document cannot be opened.";
    PngReader r;
    r.fp = fp.get();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (r.png == nullptr || (r.info = png_create_info_struct(r.png)) == nullptr) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        return "Not enough memory to read the PNG image.";
    }
    std::string reason = DecodeOpenPng(r, limits, stop, image);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    return reason;
}
