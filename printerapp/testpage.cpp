// The test label: a frame, a grey ramp and fine line patterns on the loaded
// medium, written as an 8-bit grey PNG at 300 dpi.
#include "printerapp/testpage.h"

#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "printlang/printhead.h"

namespace {

// Draws a test label dot by dot and writes it as a PNG for a print job. TestPageCallback picks the
// medium and a new file name in g_folder, WriteTestLabel turns the size into dots and writes row
// after row, and LabelDot gives each dot's grey from its position and the label's size alone.
// SetTestPageFolder has to run first, or files go to /tmp; IsTestLabelFile recognises names by the
// same folder and prefix.
constexpr int kPixelsPerMetre = (kHeadDotsPerInch * 10000 + 127) / 254;  // the head's dots per inch, rounded
constexpr int kFrameDots = 12;          // 1 mm

constexpr const char* kFilePrefix = "testlabel-";

std::string g_folder = "/tmp";
std::atomic<unsigned> g_serial{0};

int Dots(int hmm)
{
    // 2540 hundredths of a millimetre are an inch, and 1270 is half of that, for rounding: at 300
    // dpi, 5000 gives 1501270 / 2540 = 591 dots.
    return static_cast<int>((static_cast<long>(hmm) * kHeadDotsPerInch + 1270) / 2540);
}

// The grey of one dot: 0 is black, 255 white.
unsigned char LabelDot(int x, int y, int width, int height)
{
    if (x < kFrameDots || y < kFrameDots || x >= width - kFrameDots || y >= height - kFrameDots)
        return 0;
    // The frame and an equal white gap take 24 dots on each side. A 600 x 900 label has inner =
    // 552 and band = 852 / 3 = 284.
    const int inner = width - 4 * kFrameDots;
    const int band = (height - 4 * kFrameDots) / 3;
    const int left = 2 * kFrameDots, top = 2 * kFrameDots;
    // A label under 51 dots high has band 0, which must not reach the division below.
    if (x < left || x >= left + inner || y < top || band <= 0)
        return 255;
    const int row = (y - top) / band;
    if (row == 0)  // a ramp from black to white
        return static_cast<unsigned char>(255L * (x - left) / (inner > 1 ? inner - 1 : 1));
    if (row == 1)  // one-dot lines, then two-dot lines
        return (x - left) < inner / 2 ? ((x & 1) ? 255 : 0) : ((x & 2) ? 255 : 0);
    if (row == 2)  // a checkerboard of 4-dot squares
        return (((x - left) / 4 + (y - top) / 4) & 1) ? 255 : 0;
    return 255;
}

struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile()
    {
        // The PNG structure goes before the file it writes to; this also cleans up on the early
        // returns of WriteTestLabel.
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr)
            std::fclose(file);
    }
};

}  // namespace

void SetTestPageFolder(const std::string& folder)
{
    g_folder = folder;
}

bool IsTestLabelFile(std::string_view path)
{
    const std::string prefix = g_folder + "/" + kFilePrefix;
    return path.starts_with(prefix) && path.find('/', prefix.size()) == std::string_view::npos;
}

int WriteTestLabel(const std::string& path, int widthHmm, int lengthHmm)
{
    const int width = Dots(widthHmm), height = Dots(lengthHmm);
    if (width < 4 * kFrameDots || height < 4 * kFrameDots)
        return EINVAL;
    PngFile out;
    // The x makes fopen fail with EEXIST instead of overwriting a file.
    out.file = std::fopen(path.c_str(), "wbx");
    if (out.file == nullptr)
        return errno;
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    out.info = out.png != nullptr ? png_create_info_struct(out.png) : nullptr;
    if (out.info == nullptr)
        return ENOMEM;
    std::vector<png_byte> line(static_cast<size_t>(width));
    // libpng reports an error by jumping back here. The row buffer is made before this point, so
    // the jump skips no destructor.
    if (setjmp(png_jmpbuf(out.png)))
        return EIO;
    png_init_io(out.png, out.file);
    png_set_IHDR(out.png, out.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(out.png, out.info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(out.png, out.info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            line[static_cast<size_t>(x)] = LabelDot(x, y, width, height);
        png_write_row(out.png, line.data());
    }
    png_write_end(out.png, out.info);
    // Taken from out, so that the file is closed once and the result of fclose can be checked.
    FILE* file = out.file;
    out.file = nullptr;
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        std::fclose(file);
        return errno;
    }
    return std::fclose(file) == 0 ? 0 : errno;
}

const char* TestPageCallback(pappl_printer_t* printer, char* buffer, size_t size)
{
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const pappl_media_col_t& medium = data.media_ready[0].size_name[0] ? data.media_ready[0] : data.media_default;
    // A medium without a length gets a label one inch long.
    const int length = medium.size_length > 0 ? medium.size_length : 2540;
    std::snprintf(buffer, size, "%s/%s%d-%u-%u.png", g_folder.c_str(), kFilePrefix, papplPrinterGetID(printer),
                  static_cast<unsigned>(getpid()), g_serial++);
    const int error = WriteTestLabel(buffer, medium.size_width, length);
    if (error != 0) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to write the test label %s: %s", buffer,
                        std::strerror(error));
        // Without a path PrintTestLabel creates no job, so a partly written file is removed here.
        unlink(buffer);
        return nullptr;
    }
    return buffer;
}
