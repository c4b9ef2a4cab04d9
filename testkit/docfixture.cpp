// Writes the test documents byte by byte: a PDF with its cross-reference
// table, and a PNG whose image data is a zlib stream of stored blocks.
#include "testkit/docfixture.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vdtest {

namespace {

// Builds small PDF and PNG documents in memory, with no PDF, PNG or compression library. The PDF
// path turns rectangles into a content stream, then appends numbered objects while noting their
// byte offsets for the cross-reference table. The PNG path puts a filter byte before each pixel
// row, wraps the rows in an uncompressed zlib stream and emits checksummed chunks. The bar makers
// are thin front ends to the general ones, and an existing PNG can be given another density by
// copying its chunks.
std::string Format(const char* format, double a, double b, double c, double d)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// The CRC-32 that PNG chunks carry, in its bit-reversed form, hence the right shifts. The register
// starts as all ones and is inverted at the end, as the format demands.
uint32_t Crc32(const std::string& bytes)
{
    // Built on the first call and shared afterwards; entry n is the effect of shifting byte n
    // through the register.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutBig32(std::string& out, uint32_t value)
{
    // Highest byte first, as PNG and the zlib trailer need: 11811 (0x2E23) is written as 00 00 2E
    // 23.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, whereas the checksum covers type and data. An empty chunk
    // such as IEND therefore takes 12 bytes.
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type) + data;
    out += typed;
    PutBig32(out, Crc32(typed));
}

// The data of a pHYs chunk: dpi in pixels per metre, both ways.
std::string DensityChunkData(int dpi)
{
    // Adding 0.5 rounds to the nearest whole number: 72 dpi is 2834.65 per metre and gives 2835,
    // where plain truncation would give 2834.
    const auto perMetre = static_cast<uint32_t>(dpi / 0.0254 + 0.5);
    std::string density;
    PutBig32(density, perMetre);
    PutBig32(density, perMetre);
    density.push_back('\x01');  // unit: metre
    return density;
}

uint32_t GetBig32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // The cast stops bytes from 0x80 up from being sign-extended and overwriting the higher bits.
    // The caller makes sure that four bytes exist at this position.
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& data)
{
    std::string out = "\x78\x01";
    // The two running sums of Adler-32, taken over the uncompressed data; for the single byte "A"
    // (65) both end at 66.
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    // The body runs at least once, so empty data still yields the final block a valid stream
    // needs. A block length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    do {
        const size_t size = data.size() - at < 65535 ? data.size() - at : 65535;
        const bool last = at + size == data.size();
        // The lowest bit marks the last block, and zero type bits mean stored. The length follows
        // low byte first, then its complement as a check.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(size & 0xFF));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(~size & 0xFF));
        out.push_back(static_cast<char>((~size >> 8) & 0xFF));
        out.append(data, at, size);
        at += size;
    } while (at < data.size());
    PutBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string MakeBarPdf(double width, double height, double x, double top, double barWidth, double barHeight)
{
    return MakeRectanglesPdf(width, height, {{x, top, barWidth, barHeight}});
}

std::string MakeRectanglesPdf(double width, double height, const std::vector<PdfRectangle>& rectangles)
{
    std::string content;
    for (const PdfRectangle& r : rectangles) {
        char grey[32];
        std::snprintf(grey, sizeof grey, "%.4f g ", r.grey);
        // PDF measures y upwards from the bottom edge, while top is measured downwards. On a page
        // 842 high, top 100 and height 50 give y = 692.
        content += grey + Format("%.3f %.3f %.3f %.3f re f\n", r.x, height - r.top - r.height, r.width, r.height);
    }
    char page[160];
    std::snprintf(page, sizeof page,
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents 4 0 R /Resources << >> >>", width,
                  height);
    // The position in this array fixes the object number, starting at 1. References such as "4 0
    // R" and the trailer's /Root depend on this order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 4; ++i) {
        // Taken before the object is appended, so it points at its number; the first is 9, the
        // length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes, including the space before the newline, because
        // readers find entries by multiplication.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string MakeBarPng(int width, int height, int x0, int y0, int x1, int y1)
{
    std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
    // x1 and y1 are exclusive: x0 = 10 and x1 = 20 paint ten columns. The bar must lie inside the
    // image, since the index is not checked.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            grey[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0;
    }
    return MakeGreyPng(width, height, grey);
}

// grey holds width * height bytes, row by row from the top, with 0 for black and 255 for white.
std::string MakeGreyPng(int width, int height, const std::vector<uint8_t>& grey)
{
    std::string rows;
    rows.reserve(static_cast<size_t>(width + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0');  // filter type None
        rows.append(reinterpret_cast<const char*>(grey.data()) + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    }
    std::string header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    // The explicit length is needed because the text contains zero bytes, at the first of which a
    // plain C string would end.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    std::string png = "\x89PNG\r\n\x1A\n";
    PutChunk(png, "IHDR", header);
    // PNG requires the density chunk to come before the image data.
    PutChunk(png, "pHYs", DensityChunkData(300));
    PutChunk(png, "IDAT", StoredZlib(rows));
    PutChunk(png, "IEND", "");
    return png;
}

// Copies the other chunks unchanged with their checksums and replaces the density. The result is
// empty when the signature is missing or the chunks do not fill the input exactly.
std::string WithPngDensity(const std::string& png, int dpi)
{
    const std::string signature = "\x89PNG\r\n\x1A\n";
    if (png.compare(0, signature.size(), signature) != 0)
        return {};
    std::string out = signature;
    size_t at = signature.size();
    while (at + 12 <= png.size()) {
        const size_t length = GetBig32(png, at);
        // The loop condition guarantees the 12 bytes of length, type and checksum, so this
        // subtraction cannot wrap, and an oversized length is caught before anything is copied.
        if (length > png.size() - at - 12)
            return {};
        const std::string type = png.substr(at + 4, 4);
        if (type != "pHYs")
            out.append(png, at, length + 12);
        // IHDR comes first in a PNG, so the new chunk lands ahead of the image data; old density
        // chunks were skipped above, which avoids a duplicate.
        if (type == "IHDR")
            PutChunk(out, "pHYs", DensityChunkData(dpi));
        at += length + 12;
    }
    // Between 1 and 11 leftover bytes cannot form a chunk, so such input is rejected.
    return at == png.size() ? out : std::string{};
}

}  // namespace vdtest
