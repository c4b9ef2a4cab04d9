// Decoding of the printer command stream: the initialisation block, then per
// sheet its command header, raster line commands (plain or PackBits in two
// halves) and the end byte.
#include "tests/cups/streamdecode.h"

#include <cstring>

namespace vdtest {

namespace {

// Keeps a reference, so the bytes must outlive the reader. No method moves the position past the
// end, which the subtraction in Bytes relies on.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}

    bool Expect(std::initializer_list<uint8_t> expected)
    {
        // A mismatch leaves the position on the first wrong byte, behind those that matched, so
        // that error texts can point at it.
        for (uint8_t b : expected) {
            if (pos_ >= bytes_.size() || static_cast<uint8_t>(bytes_[pos_]) != b)
                return false;
            ++pos_;
        }
        return true;
    }
    bool Byte(uint8_t& out)
    {
        if (pos_ >= bytes_.size())
            return false;
        out = static_cast<uint8_t>(bytes_[pos_++]);
        return true;
    }
    bool Bytes(size_t count, std::vector<uint8_t>& out)
    {
        // Too few bytes fail without moving the position; on success the former content of out is
        // replaced.
        if (bytes_.size() - pos_ < count)
            return false;
        out.assign(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(pos_ + count));
        pos_ += count;
        return true;
    }
    size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// PackBits: a count byte n; 0..127 copies n + 1 bytes, -1..-127 repeats the
// next byte 1 - n times.
bool Unpack(const std::vector<uint8_t>& packed, std::array<uint8_t, 160>& line)
{
    size_t out = 0;
    size_t i = 0;
    while (i < packed.size()) {
        // The cast to a signed byte tells the two kinds apart: 02 copies three bytes, FE is -2 and
        // repeats the next byte three times.
        const int n = static_cast<int8_t>(packed[i++]);
        if (n >= 0) {
            // Both the packed data and the line must have room for the whole run before anything
            // is copied.
            if (i + static_cast<size_t>(n) + 1 > packed.size() || out + static_cast<size_t>(n) + 1 > line.size())
                return false;
            std::memcpy(&line[out], &packed[i], static_cast<size_t>(n) + 1);
            out += static_cast<size_t>(n) + 1;
            i += static_cast<size_t>(n) + 1;
        } else {
            const size_t count = static_cast<size_t>(1 - n);
            if (i >= packed.size() || out + count > line.size())
                return false;
            std::memset(&line[out], packed[i++], count);
            out += count;
        }
    }
    // The runs must fill all 160 bytes exactly. A blank line can be 81 00 E1 00: 128 zeros, then
    // 32.
    return out == line.size();
}

// Returns an empty text after a complete sheet, otherwise the name of the part that failed; the
// caller adds the byte position.
std::string ReadSheet(Reader& in, PrinterSheet& sheet)
{
    std::vector<uint8_t> bytes;
    if (!in.Expect({0x1B, 0x69, 0x7A}) || !in.Bytes(10, bytes))
        return "print information";
    std::memcpy(sheet.printInfo.data(), bytes.data(), 10);
    uint8_t low = 0, high = 0;
    // The commands must come in exactly this order, and the || chain reads them from left to
    // right, stopping at the first that fails.
    if (!in.Expect({0x1B, 0x69, 0x4D}) || !in.Byte(sheet.mode) || !in.Expect({0x1B, 0x69, 0x41}) ||
        !in.Byte(sheet.cutCount) || !in.Expect({0x1B, 0x69, 0x4B}) || !in.Byte(sheet.cutAtEnd) ||
        !in.Expect({0x1B, 0x69, 0x64}) || !in.Byte(low) || !in.Byte(high) || !in.Expect({0x4D}) ||
        !in.Byte(sheet.compression))
        return "sheet header";
    // The low byte comes first: 23 00 is a feed of 35 dots.
    sheet.feedDots = static_cast<uint16_t>(low | high << 8);
    for (;;) {
        uint8_t command = 0;
        if (!in.Byte(command))
            return "end of data inside a sheet";
        // Both bytes end the sheet; which one it was is kept, as it tells whether another sheet
        // follows.
        if (command == 0x0C || command == 0x1A) {
            sheet.end = command;
            return {};
        }
        uint8_t count = 0;
        // A raster line is 67 00, a count and that many bytes. The single count byte is enough,
        // since a plain line has 160.
        if (command != 0x67 || !in.Expect({0x00}) || !in.Byte(count) || !in.Bytes(count, bytes))
            return "raster line command";
        std::array<uint8_t, 160> line{};
        if (sheet.compression != 0) {
            if (!Unpack(bytes, line))
                return "compressed raster line";
        } else {
            // Without compression the count must be the full head width, 1280 dots / 8, as nothing
            // else would tell where the missing dots belong.
            if (count != 160)
                return "raster line length";
            std::memcpy(line.data(), bytes.data(), 160);
        }
        sheet.lines.push_back(line);
    }
}

}  // namespace

DotBox BlackDots(const PrinterSheet& sheet)
{
    DotBox box;
    for (size_t y = 0; y < sheet.lines.size(); ++y) {
        for (int d = 0; d < 1280; ++d) {
            // The highest bit is the leftmost dot of a byte: dot 10 is in byte 1 under the mask
            // 0x20.
            if ((sheet.lines[y][static_cast<size_t>(d / 8)] & (0x80 >> (d % 8))) == 0)
                continue;
            if (box.line0 < 0)
                box.line0 = static_cast<int>(y);
            box.line1 = static_cast<int>(y);
            if (box.dot0 < 0 || d < box.dot0)
                box.dot0 = d;
            if (d > box.dot1)
                box.dot1 = d;
        }
    }
    return box;
}

// On an error the result keeps the sheets decoded before it, so check error before relying on
// sheets.
PrinterStream DecodePrinterStream(const std::string& bytes)
{
    PrinterStream stream;
    Reader in(bytes);
    std::vector<uint8_t> zeros;
    // The job starts with 350 zero bytes, then ESC @ and ESC i a 01. Zeros that differ are
    // reported at byte 350, since the block has been consumed by then.
    if (!in.Bytes(350, zeros) || zeros != std::vector<uint8_t>(350, 0) || !in.Expect({0x1B, 0x40}) ||
        !in.Expect({0x1B, 0x69, 0x61, 0x01})) {
        stream.error = "initialisation at byte " + std::to_string(in.Position());
        return stream;
    }
    // The record is read whole, its four command bytes included, and only then checked; the size
    // test comes first so that the indexing has bytes to look at.
    if (!in.Bytes(132, stream.labelRecord) || stream.labelRecord[0] != 0x1B || stream.labelRecord[1] != 0x69 ||
        stream.labelRecord[2] != 0x55 || stream.labelRecord[3] != 0x77) {
        stream.error = "label record";
        return stream;
    }
    while (!in.AtEnd()) {
        PrinterSheet sheet;
        std::string fault = ReadSheet(in, sheet);
        if (!fault.empty()) {
            stream.error = fault + " at byte " + std::to_string(in.Position());
            return stream;
        }
        stream.sheets.push_back(std::move(sheet));
        // 1A closes the job, so a single byte behind it is an error even if it would begin a valid
        // sheet.
        if (stream.sheets.back().end == 0x1A && !in.AtEnd()) {
            stream.error = "data after the last sheet";
            return stream;
        }
    }
    if (stream.sheets.empty())
        stream.error = "no sheet";
    return stream;
}

}  // namespace vdtest
