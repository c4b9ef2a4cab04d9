// Reading of a printer command stream: checks every command of the job
// initialisation and of each sheet, and decodes the raster lines.
#include "tools/vdstreaminspect/streamparse.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace vdinspect {

namespace {

// Walks the stream once from front to back with a bounds-checked cursor and stops at the first
// byte that does not fit. The job start is read first, then sheets in a loop: print information,
// mode and cut, feed and compression, then raster lines up to an end byte. That order is fixed,
// because each step takes up where the previous one left the shared cursor. The step functions
// return false once the cursor has recorded an offset and message, and ParseStream turns that into
// 1. Every decoded line is counted into its SheetInfo and then passed to the sink, so a caller can
// draw or measure it without a second pass.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kRasterCommand = 0x67;      // "g"
constexpr uint8_t kCompressCommand = 0x4D;    // "M"
constexpr uint8_t kMoreSheets = 0x0C;
constexpr uint8_t kLastSheet = 0x1A;

// These arrays hold only the bytes that must match exactly. The mode switch includes its 01, so
// that value is checked with the command, while the commands below it leave their parameters to
// Take.
constexpr std::array<uint8_t, 2> kInitialise = {kEsc, 0x40};
constexpr std::array<uint8_t, 4> kModeSwitch = {kEsc, 0x69, 0x61, 0x01};
constexpr std::array<uint8_t, 3> kPrintInfo = {kEsc, 0x69, 0x7A};
constexpr std::array<uint8_t, 3> kMode = {kEsc, 0x69, 0x4D};
constexpr std::array<uint8_t, 3> kCutCount = {kEsc, 0x69, 0x41};
constexpr std::array<uint8_t, 3> kCutAtEnd = {kEsc, 0x69, 0x4B};
constexpr std::array<uint8_t, 3> kFeed = {kEsc, 0x69, 0x64};
constexpr std::array<uint8_t, 1> kCompression = {kCompressCommand};

constexpr int kModePeeler = 0x10;
constexpr int kModeAutoCut = 0x40;
constexpr int kQualityFlag = 0x40;

std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string text;
    char piece[4];
    for (uint8_t byte : bytes) {
        std::snprintf(piece, sizeof piece, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += piece;
    }
    return text;
}

// A cursor over the stream that records the first structural fault.
class Cursor {
public:
    Cursor(std::span<const uint8_t> stream, StreamError& error) : stream_(stream), error_(error) {}

    size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= stream_.size(); }
    size_t Left() const { return stream_.size() - pos_; }
    uint8_t Peek() const { return stream_[pos_]; }

    // Returns false so that a parse step can record the fault and leave in one statement. A later
    // call would overwrite the record, so callers have to return at once for the first fault to be
    // the one reported.
    bool Fail(size_t offset, const std::string& message)
    {
        error_.offset = offset;
        error_.message = message;
        return false;
    }

    // What the stream holds from offset on, for messages: up to count bytes.
    std::string Found(size_t offset, size_t count) const
    {
        if (offset >= stream_.size())
            return "end of stream";
        size_t available = std::min(count, stream_.size() - offset);
        std::string text = HexBytes(stream_.subspan(offset, available));
        if (available < count)
            text += " and end of stream";
        return text;
    }

    // Looks ahead without moving, which lets ParseModeAndCut test for an optional command. The
    // length test comes first so that the loop cannot read past the end of the stream.
    bool NextIs(std::span<const uint8_t> bytes) const
    {
        if (Left() < bytes.size())
            return false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (stream_[pos_ + i] != bytes[i])
                return false;
        }
        return true;
    }

    // Consumes a fixed command; on a mismatch the error names the command.
    bool Expect(std::span<const uint8_t> bytes, const char* what)
    {
        if (!NextIs(bytes)) {
            return Fail(pos_, std::string("expected ") + what + " (" + HexBytes(bytes) + "), found " +
                                  Found(pos_, bytes.size()));
        }
        // The position moves only after a full match, so on a mismatch the reported offset is the
        // command's first byte.
        pos_ += bytes.size();
        return true;
    }

    // Clamped to the stream's end: Left() subtracts unsigned values and would wrap to a huge count
    // if pos_ ever passed the size.
    void Skip(size_t count) { pos_ = std::min(stream_.size(), pos_ + count); }

    // Consumes count parameter bytes of the command that began at start.
    bool Take(size_t count, size_t start, const char* what, std::span<const uint8_t>& out)
    {
        // The error offset is the command's start, not the place where the bytes ran out; the
        // message carries that second offset. On success out is a view into the stream, not a
        // copy.
        if (Left() < count) {
            return Fail(start, std::string(what) + " is cut short: expected " + std::to_string(count) +
                                   " more bytes at offset " + std::to_string(pos_) + ", found " +
                                   std::to_string(Left()));
        }
        out = stream_.subspan(pos_, count);
        pos_ += count;
        return true;
    }

private:
    std::span<const uint8_t> stream_;
    StreamError& error_;
    size_t pos_ = 0;
};

// Low byte first: 2C 01 gives 0x012C = 300. The caller must make sure that at + 1 lies within
// bytes.
uint16_t Le16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Text in a fixed-size field ends at the first zero byte or at the field's end, so a field filled
// to the last byte needs no terminator.
std::string FixedText(std::span<const uint8_t> bytes, size_t at, size_t size)
{
    std::string text;
    for (size_t i = at; i < at + size && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// Indexes up to byte 124 without checks of its own; it relies on Take having delivered
// kLabelRecordSize bytes. Some 16-bit fields start at odd offsets, which is why they are put
// together bytewise by Le16.
LabelRecordInfo DecodeLabelRecord(std::span<const uint8_t> record)
{
    LabelRecordInfo label;
    label.energyRank = record[0];
    label.widthMm = record[1];
    label.lengthMm = Le16(record, 2);
    // The cast restores the sign: F6 FF reads as 65526 and becomes -10.
    label.offsetDots = static_cast<int16_t>(Le16(record, 5));
    label.printWidthDots = Le16(record, 7);
    label.printLengthDots = Le16(record, 9);
    label.sizeTextMm = FixedText(record, 76, 16);
    label.sizeTextInch = FixedText(record, 92, 16);
    label.pitchDots = Le16(record, 110);
    label.topDots = Le16(record, 114);
    label.markOffsetDots = Le16(record, 116);
    label.markLengthDots = Le16(record, 118);
    label.kind = record[120];
    label.bottomDots = Le16(record, 121);
    label.option1 = record[123];
    label.option2 = record[124];
    return label;
}

bool ParseJobStart(Cursor& cursor, StreamInfo& info)
{
    // Demands exactly kZeroRunBytes zeros. A shorter run fails here with the number found, while
    // one zero too many fails at the initialise command that follows.
    while (cursor.Pos() < kZeroRunBytes) {
        if (cursor.AtEnd() || cursor.Peek() != 0x00) {
            return cursor.Fail(cursor.Pos(), "expected zero run (350 bytes 00), found " +
                                                 cursor.Found(cursor.Pos(), 1) + " after " +
                                                 std::to_string(cursor.Pos()) + " zero bytes");
        }
        cursor.Skip(1);
    }
    info.zeroRun = kZeroRunBytes;
    if (!cursor.Expect(kInitialise, "initialise ESC @") || !cursor.Expect(kModeSwitch, "mode switch ESC i a 01"))
        return false;
    size_t start = cursor.Pos();
    std::span<const uint8_t> record;
    if (!cursor.Expect(kLabelRecordHeader, "label record command ESC i U w 01 3F") ||
        !cursor.Take(kLabelRecordSize, start, "label record", record))
        return false;
    info.label = DecodeLabelRecord(record);
    return true;
}

bool ParsePrintInfo(Cursor& cursor, SheetInfo& sheet)
{
    std::span<const uint8_t> bytes;
    if (!cursor.Expect(kPrintInfo, "sheet header: print information ESC i z") ||
        !cursor.Take(sheet.printInfo.size(), sheet.offset, "print information", bytes))
        return false;
    std::copy(bytes.begin(), bytes.end(), sheet.printInfo.begin());
    sheet.quality = (bytes[0] & kQualityFlag) != 0;
    sheet.mediaType = bytes[1];
    if (sheet.mediaType != 0x0A && sheet.mediaType != 0x0B) {
        // Three command bytes and the flag byte precede the media type, hence offset + 4.
        return cursor.Fail(sheet.offset + 4, "expected media type 0A (continuous tape) or 0B (die-cut labels), found " +
                                                 HexBytes(bytes.subspan(1, 1)));
    }
    sheet.widthMm = bytes[2];
    sheet.lengthMm = bytes[3];
    // The top byte is widened to unsigned before its shift so that a value of 80 or more stays out
    // of an int's sign bit. 10 02 00 00 gives 528. The count is only recorded: ParseSheetBody
    // reads until an end byte, not until this many lines.
    sheet.announcedLines = static_cast<uint32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16)) |
                           (static_cast<uint32_t>(bytes[7]) << 24);
    sheet.laterSheet = bytes[8] != 0;
    return true;
}

bool ParseModeAndCut(Cursor& cursor, SheetInfo& sheet)
{
    size_t start = cursor.Pos();
    std::span<const uint8_t> value;
    if (!cursor.Expect(kMode, "mode ESC i M") || !cursor.Take(1, start, "mode", value))
        return false;
    sheet.mode = value[0];
    // Any bit outside 0x50 is refused: 50 sets both peeler and auto cut, 41 fails because of its
    // lowest bit.
    if ((sheet.mode & ~(kModePeeler | kModeAutoCut)) != 0)
        return cursor.Fail(start + 3, "expected mode bits 10 (peeler) and 40 (auto cut) only, found " + HexBytes(value));
    sheet.peeler = (sheet.mode & kModePeeler) != 0;
    sheet.autoCut = (sheet.mode & kModeAutoCut) != 0;

    // The strip sheets of a split page repeat the header without the cut commands.
    if (!cursor.NextIs(kCutCount))
        return true;
    sheet.hasCutCommands = true;
    start = cursor.Pos();
    if (!cursor.Expect(kCutCount, "cut count ESC i A") || !cursor.Take(1, start, "cut count", value))
        return false;
    sheet.cutCount = value[0];
    start = cursor.Pos();
    if (!cursor.Expect(kCutAtEnd, "cut at end ESC i K") || !cursor.Take(1, start, "cut at end", value))
        return false;
    if (value[0] != 0x00 && value[0] != 0x08)
        return cursor.Fail(start + 3, "expected cut at end 00 or 08, found " + HexBytes(value));
    sheet.cutAtEnd = value[0] == 0x08;
    return true;
}

bool ParseFeedAndCompression(Cursor& cursor, SheetInfo& sheet)
{
    size_t start = cursor.Pos();
    std::span<const uint8_t> value;
    if (!cursor.Expect(kFeed, "feed ESC i d") || !cursor.Take(2, start, "feed", value))
        return false;
    sheet.feedDots = Le16(value, 0);
    start = cursor.Pos();
    if (!cursor.Expect(kCompression, "compression M") || !cursor.Take(1, start, "compression", value))
        return false;
    if (value[0] != 0x00 && value[0] != 0x02)
        return cursor.Fail(start + 1, "expected compression 00 (off) or 02 (PackBits), found " + HexBytes(value));
    // Must be set before the raster lines are read, since ParseRasterLine chooses its length check
    // and its decoding by it.
    sheet.compressed = value[0] == 0x02;
    return true;
}

// Adds one line to the sheet's dot count and inked bounds. It has to run before sheet.lines is
// incremented, because that count serves as the zero-based index of the current line.
void CountDots(const HeadLine& line, SheetInfo& sheet)
{
    int lineDots = 0;
    for (int i = 0; i < kHeadLineBytes; ++i) {
        uint8_t byte = line[static_cast<size_t>(i)];
        // A zero byte has no first or last dot; counting its leading zeros would give 8 and point
        // into the next byte.
        if (byte == 0)
            continue;
        lineDots += std::popcount(byte);
        // Dot 0 is the high bit of byte 0. For byte 2 holding 18 hex, three zeros on either side
        // give first = 16 + 3 = 19 and last = 16 + 7 - 3 = 20.
        int first = i * 8 + std::countl_zero(byte);
        int last = i * 8 + 7 - std::countr_zero(byte);
        if (sheet.firstDot < 0 || first < sheet.firstDot)
            sheet.firstDot = first;
        if (last > sheet.lastDot)
            sheet.lastDot = last;
    }
    if (lineDots == 0)
        return;
    sheet.dots += static_cast<uint64_t>(lineDots);
    int lineIndex = static_cast<int>(sheet.lines);
    if (sheet.firstInkedLine < 0)
        sheet.firstInkedLine = lineIndex;
    sheet.lastInkedLine = lineIndex;
}

bool ParseRasterLine(Cursor& cursor, SheetInfo& sheet, HeadLine& line)
{
    size_t start = cursor.Pos();
    std::span<const uint8_t> head;
    // The caller has only peeked at the command byte, so these three bytes are 67, 00 and the data
    // length.
    if (!cursor.Take(3, start, "raster line command", head))
        return false;
    if (head[1] != 0x00)
        return cursor.Fail(start + 1, "expected 00 after raster line command 67, found " + HexBytes(head.subspan(1, 1)));
    size_t count = head[2];
    if (!sheet.compressed && count != kHeadLineBytes) {
        return cursor.Fail(start + 2, "expected 160 (A0) data bytes in an uncompressed raster line, found " +
                                          std::to_string(count));
    }
    std::span<const uint8_t> data;
    if (!cursor.Take(count, start, "raster line", data))
        return false;
    if (!sheet.compressed) {
        std::copy(data.begin(), data.end(), line.begin());
        return true;
    }
    size_t errorAt = 0;
    if (UnpackBits(data, line, errorAt) != 0) {
        // errorAt counts from the start of the data, so the three command bytes are added to get a
        // stream offset.
        return cursor.Fail(start + 3 + errorAt, "PackBits data of the raster line at offset " + std::to_string(start) +
                                                    " does not expand to exactly 160 bytes");
    }
    return true;
}

bool ParseSheetBody(Cursor& cursor, SheetInfo& sheet, LineSink& sink)
{
    // One buffer serves all lines of the sheet. Nothing is left over from the line before, because
    // a successful ParseRasterLine fills all 160 bytes. A sink that needs a line after its call
    // has to copy it.
    HeadLine line{};
    for (;;) {
        if (cursor.AtEnd()) {
            return cursor.Fail(cursor.Pos(),
                               "expected raster line (67 00 n) or end of sheet (0C or 1A), found end of stream");
        }
        uint8_t command = cursor.Peek();
        if (command == kMoreSheets || command == kLastSheet) {
            cursor.Skip(1);
            sheet.endByte = command;
            return true;
        }
        if (command != kRasterCommand) {
            return cursor.Fail(cursor.Pos(), "unknown command " + HexBytes(std::span(&command, 1)) +
                                                 ": expected raster line (67 00 n) or end of sheet (0C or 1A)");
        }
        if (!ParseRasterLine(cursor, sheet, line))
            return false;
        CountDots(line, sheet);
        ++sheet.lines;
        sink.Line(line);
    }
}

}  // namespace

// Each control byte is read as signed: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats
// the next byte 1 - n times. So 02 is followed by three literal bytes, and FE (-2) repeats one
// byte three times. A run reaches 128 bytes at most, so a blank 160-byte line takes two: 81 00 E1
// 00 gives 128 + 32. On failure out may already be partly written.
int UnpackBits(std::span<const uint8_t> data, std::span<uint8_t> out, size_t& errorAt)
{
    size_t in = 0;
    size_t produced = 0;
    while (in < data.size()) {
        auto control = static_cast<int8_t>(data[in]);
        if (control == -128) {  // no operation
            ++in;
            continue;
        }
        if (control >= 0) {
            size_t literal = static_cast<size_t>(control) + 1;
            // Both bounds are checked before copying, so a damaged control byte can neither read
            // past the data nor write past out.
            if (in + 1 + literal > data.size() || produced + literal > out.size()) {
                errorAt = in;
                return -1;
            }
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(in + 1), literal,
                        out.begin() + static_cast<std::ptrdiff_t>(produced));
            produced += literal;
            in += 1 + literal;
            continue;
        }
        size_t repeat = static_cast<size_t>(1 - control);
        if (in + 1 >= data.size() || produced + repeat > out.size()) {
            errorAt = in;
            return -1;
        }
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(produced), repeat, data[in + 1]);
        produced += repeat;
        in += 2;
    }
    // Data that ends early but between runs is caught here, with errorAt one past the last byte.
    // Empty data fails this way too, unless out is empty.
    if (produced != out.size()) {
        errorAt = data.size();
        return -1;
    }
    return 0;
}

int ParseStream(std::span<const uint8_t> stream, StreamInfo& info, StreamError& error, LineSink* sink)
{
    // A do-nothing sink stands in for a null pointer, so the loop can call lines without testing
    // it.
    LineSink ignore;
    LineSink& lines = sink != nullptr ? *sink : ignore;
    info = StreamInfo{};
    Cursor cursor(stream, error);
    if (!ParseJobStart(cursor, info))
        return 1;
    // Leaves only through a fault or a sheet ending in 1A. After 0C another header must follow, so
    // a stream that stops there fails in ParsePrintInfo.
    for (;;) {
        SheetInfo sheet;
        sheet.offset = cursor.Pos();
        // Called before the header is checked, with a zero-based index. If the sheet then fails,
        // the sink gets no matching EndSheet, and info.sheets holds only the sheets completed
        // before it.
        lines.BeginSheet(info.sheets.size());
        if (!ParsePrintInfo(cursor, sheet) || !ParseModeAndCut(cursor, sheet) ||
            !ParseFeedAndCompression(cursor, sheet) || !ParseSheetBody(cursor, sheet, lines))
            return 1;
        info.sheets.push_back(sheet);
        lines.EndSheet(sheet);
        if (sheet.endByte == kLastSheet)
            break;
    }
    // Bytes after the last sheet make the whole stream fail, even though info is already filled
    // and the sink has seen every sheet.
    if (!cursor.AtEnd()) {
        cursor.Fail(cursor.Pos(), "expected end of stream after the last sheet's end byte 1A, found " +
                                      cursor.Found(cursor.Pos(), 4));
        return 1;
    }
    return 0;
}

}  // namespace vdinspect
