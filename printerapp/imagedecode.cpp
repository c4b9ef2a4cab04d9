// Decoding PNG (libpng) and JPEG (libjpeg) documents to 8-bit grey, one row
// at a time, each row added into a box-filtered reduction of the image. Both
// libraries report errors by longjmp: every call into them that may fail is
// made from a small function of its own that holds no C++ objects.
#include "printerapp/imagedecode.h"

#include <png.h>
#include <stdio.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace {

constexpr int kSmallestJpegScale = 1;  // libjpeg scales by n/8, n from 1 to 8
constexpr int kJpegScaleDenominator = 8;
// libjpeg's own buffers (a progressive image keeps all its coefficients).
constexpr long kJpegMemoryBytes = 48L << 20;
// A progressive image of more scans than any encoder writes only costs time.
constexpr int kJpegMostScans = 300;
// Text and other ancillary PNG chunks are not kept beyond this size.
constexpr png_alloc_size_t kPngChunkBytes = 1 << 20;

// Adds rows of the document into an image reduced by a whole factor: each
// pixel of the image is the mean of a factor x factor block of the document.
class RowReducer {
public:
    RowReducer(int width, int height, int factor, GreyImage& out)
        : width_(width), height_(height), factor_(factor), out_(out)
    {
        out_.width = (width + factor - 1) / factor;
        out_.height = (height + factor - 1) / factor;
        out_.pixels.assign(static_cast<size_t>(out_.width) * static_cast<size_t>(out_.height), 0xFF);
        sums_.assign(static_cast<size_t>(out_.width), 0);
    }

    void Add(const uint8_t* row)
    {
        for (int x = 0; x < width_; ++x)
            sums_[static_cast<size_t>(x / factor_)] += row[x];
        ++rowsInBlock_;
        ++rowsSeen_;
        if (rowsInBlock_ == factor_ || rowsSeen_ == height_)
            EmitBlockRow();
    }

private:
    void EmitBlockRow()
    {
        uint8_t* out = out_.pixels.data() + static_cast<size_t>(outRow_) * static_cast<size_t>(out_.width);
        for (int x = 0; x < out_.width; ++x) {
            const int columns = std::min(factor_, width_ - x * factor_);
            const uint32_t count = static_cast<uint32_t>(columns * rowsInBlock_);
            out[x] = static_cast<uint8_t>((sums_[static_cast<size_t>(x)] + count / 2) / count);
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        rowsInBlock_ = 0;
        ++outRow_;
    }

    int width_, height_, factor_;
    GreyImage& out_;
    std::vector<uint32_t> sums_;
    int rowsInBlock_ = 0;
    int rowsSeen_ = 0;
    int outRow_ = 0;
};

std::string TooLarge(int width, int height, const ImageLimits& limits)
{
    return "The image is " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels; the printer takes images of at most " + std::to_string(limits.maxWidth) + "x" +
           std::to_string(limits.maxHeight) + " pixels.";
}

bool WithinLimits(int64_t width, int64_t height, const ImageLimits& limits)
{
    return width >= 1 && height >= 1 && width <= limits.maxWidth && height <= limits.maxHeight;
}

// The decoded image's resolution: the document's, scaled as the image was.
int ScaledPpi(int ppi, int sourceWidth, int width)
{
    if (ppi <= 0)
        return 0;
    return std::max(1, static_cast<int>((static_cast<int64_t>(ppi) * width + sourceWidth / 2) / sourceWidth));
}

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// ---- PNG ----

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
    if (!WithinLimits(width, height, limits))
        return TooLarge(static_cast<int>(std::min<png_uint_32>(width, 1u << 30)),
                        static_cast<int>(std::min<png_uint_32>(height, 1u << 30)), limits);
    std::string reason;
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

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// libjpeg goes on with grey where the data is missing or damaged and only
// warns: such an image is refused. Stray bytes between markers are harmless.
void JpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA)
        JpegFail(info);
}

// Refuses an image of too many scans while libjpeg reads them.
void CountJpegScans(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kJpegMostScans) {
        auto* error = reinterpret_cast<JpegError*>(info->err);
        std::snprintf(error->message, sizeof error->message, "it has more than %d scans", kJpegMostScans);
        std::longjmp(error->jump, 1);
    }
}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegError error{};
    jpeg_progress_mgr progress{};
};

bool ReadJpegHeader(JpegReader& r, FILE* fp)
{
    if (setjmp(r.error.jump))
        return false;
    jpeg_create_decompress(&r.info);
    r.info.mem->max_memory_to_use = kJpegMemoryBytes;
    r.progress.progress_monitor = CountJpegScans;
    r.info.progress = &r.progress;
    jpeg_stdio_src(&r.info, fp);
    jpeg_read_header(&r.info, TRUE);
    return true;
}

bool StartJpeg(JpegReader& r, int scale)
{
    if (setjmp(r.error.jump))
        return false;
    r.info.out_color_space = JCS_GRAYSCALE;
    r.info.quantize_colors = FALSE;
    r.info.scale_num = static_cast<unsigned>(scale);
    r.info.scale_denom = kJpegScaleDenominator;
    jpeg_start_decompress(&r.info);
    return true;
}

bool ReadJpegRow(JpegReader& r, uint8_t* row)
{
    if (setjmp(r.error.jump))
        return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&r.info, rows, 1) == 1;
}

bool FinishJpeg(JpegReader& r)
{
    if (setjmp(r.error.jump))
        return false;
    jpeg_finish_decompress(&r.info);
    return true;
}

std::string JpegReason(const JpegReader& r)
{
    if (r.error.manager.msg_code == JERR_NO_BACKING_STORE)
        return "The JPEG image is progressive and needs more than " + std::to_string(kJpegMemoryBytes >> 20) +
               " MB to decode; send it as a baseline JPEG or as a PNG.";
    if (r.error.message[0] == '\0')
        return "The JPEG image cannot be read: it ends before its last row.";
    return std::string("The JPEG image cannot be read: ") + r.error.message + ".";
}

// libjpeg's smallest scale n/8 that leaves the longer side no shorter than
// the page's.
int JpegScale(int width, int height, int pageSide)
{
    const int64_t longer = std::max(width, height);
    const int64_t scale = (static_cast<int64_t>(kJpegScaleDenominator) * pageSide + longer - 1) / longer;
    return static_cast<int>(std::clamp<int64_t>(scale, kSmallestJpegScale, kJpegScaleDenominator));
}

int JpegPpi(const jpeg_decompress_struct& info, std::string& reason)
{
    int x = 0, y = 0;
    if (info.density_unit == 1) {
        x = info.X_density;
        y = info.Y_density;
    } else if (info.density_unit == 2) {
        x = info.X_density * 254 / 100;
        y = info.Y_density * 254 / 100;
    }
    if (x != y)
        reason = "The JPEG image has different horizontal and vertical resolutions (" + std::to_string(x) + "x" +
                 std::to_string(y) + " ppi); it cannot be printed to scale.";
    return x;
}

std::string DecodeOpenJpeg(JpegReader& r, FILE* fp, const ImageLimits& limits, const StopCheck& stop,
                           GreyImage& image)
{
    if (!ReadJpegHeader(r, fp))
        return JpegReason(r);
    const int width = static_cast<int>(r.info.image_width), height = static_cast<int>(r.info.image_height);
    if (!WithinLimits(width, height, limits))
        return TooLarge(width, height, limits);
    std::string reason;
    const int ppi = JpegPpi(r.info, reason);
    if (!reason.empty())
        return reason;
    if (!StartJpeg(r, JpegScale(width, height, limits.pageSide)))
        return JpegReason(r);
    if (r.info.output_components != 1)
        return "The JPEG image's pixels cannot be turned into 8-bit grey.";
    const int w = static_cast<int>(r.info.output_width), h = static_cast<int>(r.info.output_height);
    RowReducer reducer(w, h, ReductionFactor(w, h, limits.pageSide), image);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        if (stop())
            return "The job was cancelled.";
        if (!ReadJpegRow(r, row.data()))
            return JpegReason(r);
        reducer.Add(row.data());
    }
    if (!FinishJpeg(r))
        return JpegReason(r);
    image.ppi = ScaledPpi(ppi, width, image.width);
    image.sourceWidth = width;
    return {};
}

}  // namespace

int ReductionFactor(int width, int height, int pageSide)
{
    return std::max(1, std::max(width, height) / std::max(1, pageSide));
}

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

std::string DecodeJpeg(const char* path, const ImageLimits& limits, const StopCheck& stop, GreyImage& image)
{
    File fp(fopen(path, "rbe"));
    if (fp == nullptr)
        return "The JPEG document cannot be opened.";
    JpegReader r;
    r.info.err = jpeg_std_error(&r.error.manager);
    r.error.manager.error_exit = JpegFail;
    r.error.manager.emit_message = JpegMessage;
    std::string reason = DecodeOpenJpeg(r, fp.get(), limits, stop, image);
    jpeg_destroy_decompress(&r.info);
    return reason;
}
