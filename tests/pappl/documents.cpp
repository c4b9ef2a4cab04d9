// Test documents made in memory with libpng, libjpeg and the CUPS raster
// writer.
#include "tests/pappl/documents.h"

#include <cups/raster.h>
#include <png.h>
#include <stdio.h>
#include <jpeglib.h>

#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace vdtest {
namespace {

// Makes PNG, JPEG and PWG raster documents in memory and returns their bytes as strings. The PNG
// and JPEG writers share one picture, drawn a row at a time by FillRow, so every layout and
// encoding shows the same black bar. PNG and raster output reaches the result through append
// callbacks that get the string as their context pointer, while libjpeg fills a buffer of its own
// that is then copied. The raster pages are plain white, and what varies there is the header and
// the number of rows.
uint8_t BarPixel(unsigned x, unsigned y, unsigned width, unsigned height)
{
    // An 80 x 40 image has its bar in columns 10 to 39 and rows 5 to 19.
    return x >= width / 8 && x < width / 2 && y >= height / 8 && y < height / 2 ? 0 : 255;
}

// Each pixel gets one value in all its bytes, so channels may also count the bytes of wider
// samples. The row must hold width * channels bytes.
void FillRow(std::vector<uint8_t>& row, unsigned y, unsigned width, unsigned height, unsigned channels)
{
    for (unsigned x = 0; x < width; ++x)
        std::memset(row.data() + size_t{x} * channels, BarPixel(x, y, width, height), channels);
}

void AppendPng(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

ssize_t AppendRaster(void* out, unsigned char* data, size_t length)
{
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    // The full length tells CUPS that the write succeeded.
    return static_cast<ssize_t>(length);
}

// A JPEG image of the picture; scans: the progressive scans, else libjpeg's.
std::string EncodeJpeg(unsigned width, unsigned height, bool rgb, bool progressive,
                       const std::vector<jpeg_scan_info>& scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard handler ends the process on a fatal libjpeg error, so the code below has no
    // failure path. It is set first because creating the compressor can already report an error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final only
    // after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = rgb ? 3 : 1;
    info.in_color_space = rgb ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, which must be set before, and they clear any scan
    // script, which must be set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (!scans.empty()) {
        // Only the pointer is kept, so scans has to live until compression ends. A script takes
        // precedence over the progressive flag.
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    } else if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    const unsigned channels = rgb ? 3 : 1;
    std::vector<uint8_t> row(size_t{width} * channels);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and names the row to
    // draw.
    while (info.next_scanline < height) {
        FillRow(row, info.next_scanline, width, height, channels);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace

std::string PngImage(unsigned width, unsigned height, PngLayout layout, unsigned ppi)
{
    struct Form {
        int colorType, bitDepth, interlace;
        unsigned channels;  // bytes per pixel at 8 bits
    };
    Form form{PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, 1};
    if (layout == PngLayout::Rgb)
        form = {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 3};
    else if (layout == PngLayout::Palette)
        form = {PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, 1};
    else if (layout == PngLayout::GreyAlpha)
        form = {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, 2};
    else if (layout == PngLayout::Rgb16Alpha)
        form = {PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE, 4};
    else if (layout == PngLayout::InterlacedGrey)
        form = {PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_ADAM7, 1};
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, for instance for a width of 0; the caller then
    // gets an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, form.bitDepth, form.colorType, form.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Index 0 is black and 1 is white, which the mapping of the rows below relies on.
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (layout == PngLayout::Palette)
        png_set_PLTE(png, info, palette, 2);
    if (ppi != 0) {
        // An inch is 0.0254 m, so the factor is 10000 / 254, and adding 127 rounds to the nearest:
        // 300 ppi gives 3000127 / 254 = 11811.
        const png_uint_32 perMetre = (ppi * 10000 + 127) / 254;
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // Rows are made at 8 bits; libpng packs palette indexes and the 16-bit
    // form takes each byte twice.
    if (layout == PngLayout::Palette)
        png_set_packing(png);
    // This is 7 for Adam7 and 1 otherwise. The whole image is sent in each pass, and libpng picks
    // the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    const unsigned bytesPerSample = form.bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> row(size_t{width} * form.channels * bytesPerSample);
    for (int pass = 0; pass < passes; ++pass) {
        for (unsigned y = 0; y < height; ++y) {
            FillRow(row, y, width, height, form.channels * bytesPerSample);
            if (layout == PngLayout::Palette) {
                // FillRow leaves 255 for white, which has no entry in the two-colour palette.
                for (uint8_t& index : row)
                    index = index == 0 ? 0 : 1;
            } else if (form.channels == 2 || form.channels == 4) {
                // Opaque: the alpha samples are all ones.
                for (unsigned x = 0; x < width; ++x) {
                    // Alpha is the last channel, and FillRow has put the bar's 0 there too, which
                    // would make the bar transparent. For pixel 3, grey with alpha has it at byte
                    // 7, 16-bit RGB with alpha at bytes 30 and 31.
                    uint8_t* alpha = row.data() + (size_t{x} * form.channels + form.channels - 1) * bytesPerSample;
                    std::memset(alpha, 0xFF, bytesPerSample);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string JpegImage(unsigned width, unsigned height, bool rgb, bool progressive)
{
    return EncodeJpeg(width, height, rgb, progressive, {});
}

std::string JpegImageOfManyScans(unsigned width, unsigned height)
{
    constexpr int kFirstBit = 5;
    // The DC coefficients come first, in one scan of full precision, as progressive JPEG needs
    // them before any AC scan.
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
        // The first scan of a coefficient leaves out its five lowest bits, and five more scans add
        // one bit each. That makes 1 + 63 * 6 = 379 scans.
        scans.push_back({1, {0}, k, k, 0, kFirstBit});
        for (int bit = kFirstBit; bit > 0; --bit)
            scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    return EncodeJpeg(width, height, false, true, scans);
}

std::string JpegHeadersOnly(const std::string& jpeg)
{
    // Markers from the start: FF D8, then segments of FF xx and a 2-byte length.
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const auto marker = static_cast<uint8_t>(jpeg[at + 1]);
        const size_t length = static_cast<uint8_t>(jpeg[at + 2]) * 256u + static_cast<uint8_t>(jpeg[at + 3]);
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by the next marker at 20.
        at += 2 + length;
        if (marker == 0xDA)  // start of scan: its header ends here
            break;
    }
    // Without a start of scan, at may lie beyond the end; substr then returns the whole input.
    return jpeg.substr(0, at);
}

std::string RandomBytes(size_t size)
{
    // The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on
    // other platforms too.
    std::mt19937 generator(20231218);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(generator() & 0xFF);
    return out;
}

std::string PwgRaster(const PwgPage& page)
{
    std::string out;
    cups_raster_t* raster = cupsRasterOpenIO(AppendRaster, &out, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header{};
    header.cupsWidth = page.width;
    header.cupsHeight = page.lines;
    header.cupsBitsPerColor = page.bitsPerColor;
    header.cupsBitsPerPixel = page.bitsPerPixel;
    // Rounded up to whole bytes: 1201 pixels of 1 bit take 151 bytes.
    header.cupsBytesPerLine = (page.width * page.bitsPerPixel + 7) / 8;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    // Any number, as a client may write it: copied, not converted to the enum.
    std::memcpy(&header.cupsColorSpace, &page.colorSpace, sizeof header.cupsColorSpace);
    header.cupsNumColors = page.numColors;
    header.HWResolution[0] = header.HWResolution[1] = 300;
    header.PageSize[0] = page.width * 72 / 300;
    // Above 59652323 lines the product with 72 no longer fits in 32 bits, hence the 64-bit step.
    // The default 1800 lines give 432 points.
    header.PageSize[1] = static_cast<unsigned>(uint64_t{page.lines} * 72 / 300);
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
    std::snprintf(header.MediaColor, sizeof header.MediaColor, "white");
    cupsRasterWriteHeader2(raster, &header);
    // White is no ink in K, so 0x00 there and 0xFF elsewhere.
    std::vector<uint8_t> line(header.cupsBytesPerLine, page.colorSpace == CUPS_CSPACE_K ? 0x00 : 0xFF);
    // A count below the declared lines makes a page that ends early; 0 leaves the header without
    // rows.
    const long lines = page.dataLines < 0 ? static_cast<long>(page.lines) : page.dataLines;
    for (long y = 0; y < lines; ++y)
        cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
    cupsRasterClose(raster);
    return out;
}

}  // namespace vdtest
