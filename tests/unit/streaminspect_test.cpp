// Tests of the printer command stream inspector: hand-built streams of the
// printer's byte examples, and streams broken in the ways a filter can fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/cli.h"
#include "tools/vdstreaminspect/sheetpng.h"
#include "tools/vdstreaminspect/streamparse.h"

using namespace vdinspect;
using Bytes = std::vector<uint8_t>;

namespace {

// "1B 69 7A" -> bytes.
Bytes Hex(std::string_view text)
{
    Bytes bytes;
    size_t i = 0;
    // Spaces are stepped over one at a time and other characters are taken in pairs, so "1B 69"
    // gives 0x1B and 0x69. Digits have to come two by two; std::stoi throws when it finds none.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The left operand is copied, so constants such as kTapeHeader can stand in a chain of + and stay
// unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Repeat(uint8_t value, size_t count)
{
    // Parentheses matter: with braces the vector's list constructor would be chosen instead of the
    // one for count and value.
    return Bytes(count, value);
}

// Low byte first, as the stream stores its numbers: 480 is 0x01E0 and goes in as E0 01. The vector
// must already be long enough to hold at + 1.
void Put16(Bytes& bytes, size_t at, int value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The label record of a 30 mm x 30 mm die-cut label (gap 3, margins 1.5 and 3).
Bytes LabelRecord30x30()
{
    // Zero-filled, so fields not set below are 0 and each size text is ended by the zero after it.
    Bytes record(126, 0);
    record[0] = 9;
    record[1] = 30;
    Put16(record, 2, 30);
    Put16(record, 5, 480);
    Put16(record, 7, 318);
    Put16(record, 9, 284);
    std::string mm = "30mm x 30mm";
    std::string inch = "1.2\" x 1.2\"";
    std::copy(mm.begin(), mm.end(), record.begin() + 76);
    std::copy(inch.begin(), inch.end(), record.begin() + 92);
    // The pitch from label to label: 284 printed dots, 35 above, 35 below and 35 for the gap make
    // 389.
    Put16(record, 110, 389);
    Put16(record, 114, 35);
    record[120] = 1;
    Put16(record, 121, 35);
    return record;
}

// Zero run, initialise, mode switch and label record: 488 bytes.
Bytes JobStart()
{
    // Order and lengths are fixed: 350 zeros, then 12 command bytes with the initialise at 350,
    // the mode switch at 352 and the label record command at 356, then the 126 bytes of the
    // record.
    return Repeat(0x00, 350) + Hex("1B 40 1B 69 61 01 1B 69 55 77 01 3F") + LabelRecord30x30();
}
// Expected offsets are counted from here, so it must change with JobStart: 350 + 12 + 126 = 488.
constexpr size_t kJobStartSize = 488;

// Sheet headers of 32 bytes: a die-cut 102 x 152 label with quality, auto
// cut, cut at end and compression, and continuous tape on a later spool file
// with peeler, 35 feed dots and no compression.
const Bytes kDieCutHeader = Hex("1B 69 7A C4 0B 66 98 C0 06 00 00 00 00 1B 69 4D 40 1B 69 41 01 1B 69 4B 08 "
                                "1B 69 64 00 00 4D 02");
// The broken streams cut this header at fixed places: the print information ends at 13 and ESC i K
// begins at 21.
const Bytes kTapeHeader = Hex("1B 69 7A 86 0A 66 00 E8 03 00 00 01 00 1B 69 4D 10 1B 69 41 00 1B 69 4B 00 "
                              "1B 69 64 23 00 4D 00");
// The replayed header of a further strip of a split page: no cut commands.
const Bytes kStripHeader = Hex("1B 69 7A 86 0A 66 00 E8 03 00 00 01 00 1B 69 4D 10 1B 69 64 23 00 4D 00");

Bytes PlainLine(const Bytes& line)
{
    // A0 is the byte count, 160; the caller must pass exactly that many bytes.
    return Hex("67 00 A0") + line;
}

Bytes LineWithDots(std::initializer_list<int> dots)
{
    // Dot 0 is the highest bit of byte 0, so dot 58 sets 0x80 >> 2 = 0x20 in byte 7. Dots run from
    // 0 to 1279; a larger one would index past the 160 bytes.
    Bytes line(160, 0);
    for (int dot : dots)
        line[static_cast<size_t>(dot / 8)] |= static_cast<uint8_t>(0x80 >> (dot % 8));
    return line;
}

class CollectLines : public LineSink {
public:
    // Copies the expanded line, so that it can still be compared after ParseStream has returned.
    void Line(const HeadLine& line) override { lines.emplace_back(line.begin(), line.end()); }
    std::vector<Bytes> lines;
};

}  // namespace

struct PackedLineCase {
    const char* name;
    Bytes command;
    Bytes line;
};

TEST(StreamInspectTest, CompressedRasterLinesExpandToTheLineTheyEncode)
{
    // 160 bytes of alternating 12 34, which hold no run to pack.
    Bytes halves;
    for (int i = 0; i < 80; ++i)
        halves = halves + Hex("12 34");
    // Each half of 80 bytes is packed by itself here. A count byte n below 80 hex is followed by n
    // + 1 literal bytes, one above it by a byte to repeat 257 - n times: B1 is 177 and gives 80.
    // In the third case FA gives 7 zeros, 02 three literals, ED 20 times FF and CF 50 zeros,
    // together 80.
    const PackedLineCase cases[] = {
        {"blank line", Hex("67 00 04 B1 00 B1 00"), Repeat(0x00, 160)},
        {"literal then runs", Hex("67 00 08 02 AA BB CC B4 00 B1 00"), Hex("AA BB CC") + Repeat(0x00, 157)},
        {"runs and a literal inside one half", Hex("67 00 0C FA 00 02 0F F0 0F ED FF CF 00 B1 00"),
         Repeat(0x00, 7) + Hex("0F F0 0F") + Repeat(0xFF, 20) + Repeat(0x00, 130)},
        {"two fully literal halves", Hex("67 00 A2 4F") + Bytes(halves.begin(), halves.begin() + 80) + Hex("4F") +
                                         Bytes(halves.begin() + 80, halves.end()),
         halves},
    };
    for (const PackedLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = JobStart() + kDieCutHeader + c.command + Hex("1A");
        StreamInfo info;
        StreamError error;
        CollectLines sink;
        ASSERT_EQ(ParseStream(stream, info, error, &sink), 0) << error.offset << ": " << error.message;
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0], c.line);
    }
}

TEST(StreamInspectTest, SheetHeaderCommandsAreReadIntoTheSheet)
{
    // A compressed label and an uncompressed tape share the stream, so the compression setting
    // must be taken from each sheet's own header. 0C ends a sheet that another follows, 1A the
    // last one.
    Bytes stream = JobStart() + kDieCutHeader + Hex("67 00 04 B1 00 B1 00") + Hex("0C") + kTapeHeader +
                   PlainLine(Repeat(0, 160)) + PlainLine(Repeat(0, 160)) + Hex("1A");
    StreamInfo info;
    StreamError error;
    ASSERT_EQ(ParseStream(stream, info, error), 0) << error.offset << ": " << error.message;
    ASSERT_EQ(info.sheets.size(), 2u);

    const SheetInfo& label = info.sheets[0];
    EXPECT_EQ(label.offset, kJobStartSize);
    EXPECT_EQ(label.mediaType, 0x0B);
    EXPECT_EQ(label.widthMm, 102);
    EXPECT_EQ(label.lengthMm, 152);
    // C0 06 00 00, low byte first, is 0x06C0 = 1728. Only one raster line follows and the parser
    // accepts that: lines counts what was found, whatever was announced.
    EXPECT_EQ(label.announcedLines, 1728u);
    EXPECT_EQ(label.lines, 1u);
    EXPECT_TRUE(label.quality);
    EXPECT_FALSE(label.laterSheet);
    EXPECT_TRUE(label.autoCut);
    EXPECT_FALSE(label.peeler);
    EXPECT_EQ(label.cutCount, 1);
    EXPECT_TRUE(label.cutAtEnd);
    EXPECT_EQ(label.feedDots, 0);
    EXPECT_TRUE(label.compressed);
    EXPECT_EQ(label.endByte, 0x0C);

    const SheetInfo& tape = info.sheets[1];
    EXPECT_EQ(tape.mediaType, 0x0A);
    EXPECT_EQ(tape.widthMm, 102);
    EXPECT_EQ(tape.announcedLines, 1000u);
    EXPECT_EQ(tape.lines, 2u);
    EXPECT_FALSE(tape.quality);
    EXPECT_TRUE(tape.laterSheet);
    EXPECT_TRUE(tape.peeler);
    EXPECT_FALSE(tape.autoCut);
    EXPECT_FALSE(tape.cutAtEnd);
    EXPECT_EQ(tape.feedDots, 35);
    EXPECT_FALSE(tape.compressed);
    EXPECT_EQ(tape.endByte, 0x1A);
}

TEST(StreamInspectTest, LabelRecordFieldsAreReadAtTheirOffsets)
{
    // A sheet with no raster lines at all still parses.
    Bytes stream = JobStart() + kTapeHeader + Hex("1A");
    StreamInfo info;
    StreamError error;
    ASSERT_EQ(ParseStream(stream, info, error), 0) << error.message;
    EXPECT_EQ(info.zeroRun, 350u);
    const LabelRecordInfo& label = info.label;
    EXPECT_EQ(label.energyRank, 9);
    EXPECT_EQ(label.widthMm, 30);
    EXPECT_EQ(label.lengthMm, 30);
    EXPECT_EQ(label.offsetDots, 480);
    EXPECT_EQ(label.printWidthDots, 318);
    EXPECT_EQ(label.printLengthDots, 284);
    EXPECT_EQ(label.pitchDots, 389);
    EXPECT_EQ(label.topDots, 35);
    EXPECT_EQ(label.bottomDots, 35);
    EXPECT_EQ(label.kind, 1);
    EXPECT_EQ(label.sizeTextMm, "30mm x 30mm");
    EXPECT_EQ(label.sizeTextInch, "1.2\" x 1.2\"");
}

TEST(StreamInspectTest, StripSheetOfASplitPageCarriesNoCutCommands)
{
    // The second header goes straight from ESC i M to ESC i d. The parser must accept that ESC i A
    // and ESC i K are both absent and still read the feed of 35 behind them.
    Bytes stream = JobStart() + kTapeHeader + PlainLine(Repeat(0, 160)) + Hex("0C") + kStripHeader +
                   PlainLine(Repeat(0, 160)) + Hex("1A");
    StreamInfo info;
    StreamError error;
    ASSERT_EQ(ParseStream(stream, info, error), 0) << error.offset << ": " << error.message;
    ASSERT_EQ(info.sheets.size(), 2u);
    EXPECT_TRUE(info.sheets[0].hasCutCommands);
    EXPECT_FALSE(info.sheets[1].hasCutCommands);
    EXPECT_EQ(info.sheets[1].feedDots, 35);
}

struct BrokenStreamCase {
    const char* name;
    Bytes stream;
    // Counted in bytes from the start of the stream, zero run included.
    size_t offset;
    const char* messagePart;
};

TEST(StreamInspectTest, BrokenStreamsNameTheOffsetAndWhatWasExpected)
{
    const Bytes start = JobStart();
    // 488 + 32 = 520, the first raster command. A plain line takes 3 + 160 = 163 bytes, so
    // whatever follows it stands at firstLine + 163.
    const size_t firstLine = kJobStartSize + 32;
    const Bytes blank = PlainLine(Repeat(0, 160));
    // In the PackBits cases the packed data begins at firstLine + 3. B1 00 B2 00 expands to 80 +
    // 79 = 159 bytes, reported at the end of the data, 4 bytes in. After two full halves the
    // surplus literal itself begins at 4. In the last case 05 asks for six bytes that the count no
    // longer covers, and the offset is that of the 05.
    const BrokenStreamCase cases[] = {
        {"raster line cut short", start + kTapeHeader + Hex("67 00 A0") + Repeat(0, 100), firstLine, "cut short"},
        {"unknown command between raster lines", start + kTapeHeader + blank + Hex("55 1A"), firstLine + 163,
         "unknown command 55"},
        {"missing end byte", start + kTapeHeader + blank, firstLine + 163, "found end of stream"},
        {"more sheets announced, none follows", start + kTapeHeader + blank + Hex("0C"), firstLine + 164,
         "print information ESC i z"},
        {"bytes after the last sheet", start + kTapeHeader + blank + Hex("1A 00"), firstLine + 164,
         "expected end of stream"},
        {"zero run one byte short", Bytes(start.begin() + 1, start.end()) + kTapeHeader + Hex("1A"), 349,
         "zero run"},
        {"mode switch missing", Repeat(0, 350) + Hex("1B 40 1B 69 55 77 01 3F") + LabelRecord30x30(), 352,
         "mode switch"},
        {"label record cut short", Bytes(start.begin(), start.begin() + 400), 356, "label record"},
        {"sheet without print information", start + Hex("1B 69 4D 00 1A"), kJobStartSize, "print information"},
        {"media type neither tape nor label",
         start + Hex("1B 69 7A 86 0C 66 00 E8 03 00 00 00 00") + Bytes(kTapeHeader.begin() + 13, kTapeHeader.end()) +
             Hex("1A"),
         kJobStartSize + 4, "media type"},
        {"cut count without cut at end",
         start + Bytes(kTapeHeader.begin(), kTapeHeader.begin() + 21) + Hex("1B 69 64 23 00 4D 00 1A"),
         kJobStartSize + 21, "cut at end ESC i K"},
        {"unknown compression byte",
         start + Bytes(kTapeHeader.begin(), kTapeHeader.end() - 1) + Hex("01") + Hex("1A"), kJobStartSize + 31,
         "compression"},
        {"uncompressed line of 159 bytes", start + kTapeHeader + Hex("67 00 9F") + Repeat(0, 159) + Hex("1A"),
         firstLine + 2, "160"},
        {"raster command not followed by 00", start + kTapeHeader + Hex("67 01 A0") + Repeat(0, 160) + Hex("1A"),
         firstLine + 1, "after raster line command"},
        {"PackBits line one byte short", start + kDieCutHeader + Hex("67 00 04 B1 00 B2 00 1A"), firstLine + 3 + 4,
         "does not expand to exactly 160 bytes"},
        {"PackBits line running past 160 bytes", start + kDieCutHeader + Hex("67 00 06 B1 00 B1 00 00 00 1A"),
         firstLine + 3 + 4, "does not expand to exactly 160 bytes"},
        {"PackBits literal cut off by the count", start + kDieCutHeader + Hex("67 00 03 B1 00 05 1A"),
         firstLine + 3 + 2, "does not expand to exactly 160 bytes"},
    };
    for (const BrokenStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamInfo info;
        StreamError error;
        EXPECT_EQ(ParseStream(c.stream, info, error), 1);
        EXPECT_EQ(error.offset, c.offset) << error.message;
        EXPECT_NE(error.message.find(c.messagePart), std::string::npos) << error.message;
    }
}

TEST(StreamInspectTest, DotsOfASheetAreCountedAndDrawnAsThePageWasLaidOut)
{
    // The first and the last pixel of a 102 mm line land on head dots 1221 and 58.
    Bytes stream = JobStart() + kTapeHeader + PlainLine(LineWithDots({58})) + PlainLine(Repeat(0, 160)) +
                   PlainLine(LineWithDots({1221})) + PlainLine(Repeat(0, 160)) + Hex("1A");
    vdtest::TempRoot dir;
    SheetPngWriter pictures(dir / "sheet");
    StreamInfo info;
    StreamError error;
    ASSERT_EQ(ParseStream(stream, info, error, &pictures), 0) << error.message;
    ASSERT_EQ(info.sheets.size(), 1u);
    const SheetInfo& sheet = info.sheets[0];
    EXPECT_EQ(sheet.dots, 2u);
    EXPECT_EQ(sheet.firstDot, 58);
    EXPECT_EQ(sheet.lastDot, 1221);
    EXPECT_EQ(sheet.firstInkedLine, 0);
    EXPECT_EQ(sheet.lastInkedLine, 2);

    ASSERT_EQ(pictures.Failure(), "");
    ASSERT_EQ(pictures.Written(), std::vector<std::string>{dir / "sheet-1.png"});
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    ASSERT_EQ(ReadSheetPng(dir / "sheet-1.png", width, height, pixels), 0);
    ASSERT_EQ(width, 1280);
    // One row for each line sent, although the header announces 1000.
    ASSERT_EQ(height, 4);
    std::vector<std::pair<int, int>> black;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            if (pixels[static_cast<size_t>(row * width + column)] == 0)
                black.emplace_back(column, row);
        }
    }
    // Head dot 58 (the line's last pixel) is drawn at the right, dot 1221 at the left.
    EXPECT_EQ(black, (std::vector<std::pair<int, int>>{{1221, 0}, {58, 2}}));
}
