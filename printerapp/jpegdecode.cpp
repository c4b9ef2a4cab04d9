// Decoding a JPEG document (libjpeg) to 8-bit grey, scaled by libjpeg to
// about the label's size and read one row at a time into the reduced image.
// libjpeg reports errors by longjmp: every call into it that may fail is
// made from a small function of its own that holds no C++ objects.
#include <stdio.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>

#include "printerapp/imagedecode.h"

namespace {

constexpr int kSmallestJpegScale = 1;  // libjpeg scales by n/8, n from 1 to 8
constexpr int kJpegScaleDenominator = 8;
// libjpeg's own buffers (a progressive image keeps all its coefficients).
constexpr long kJpegMemoryBytes = 48L << 20;
// A progressive image of more scans than any encoder writes only costs time.
constexpr int kJpegMostScans = 300;

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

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
    std::string reason = SizeRefusal(width, height, limits);
    if (!reason.empty())
        return reason;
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
