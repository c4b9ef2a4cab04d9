// Tests of raster line encoding: a block of ink lines through SendBlock into
// the spool file, checking placement, mirroring, tone, the line number the
// halftoner sees, the printable length limit, line adjustment, compression
// and that no line is lost across send buffer flushes, nor a failed flush
// passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <memory>

#include "common/messages.h"
#include "printlang/halftone.h"
#include "printlang/raster.h"
#include "printlang/records.h"
#include "printlang/sendbuffer.h"
#include "printlang/tone.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

using Command = Bytes;

class SendBlockTest : public testing::Test {
protected:
    void SetUp() override
    {
        spool_ = std::tmpfile();
        ASSERT_NE(spool_, nullptr);
        ASSERT_TRUE(AllocSendBuffer(buffer_, 1).Ok());
        BuildToneTables(state_->tone, 0, 0);

        // The 102 mm continuous tape: 58 blank dots before the printable area.
        std::memset(&media_, 0, sizeof media_);
        std::strcpy(media_.szMediaName, "102X1");
        media_.nMediaType = 10;
        media_.nRightOffsetDots = 58;
        media_.nRasterBytes = 160;

        std::memset(&params_, 0, sizeof params_);
        params_.pMedia = &media_;
        params_.nWidth = 1164;
        params_.nLineBytes = 1164;
        params_.nPrintWidth = 1164;
        params_.nPrintLength = 1800;
        params_.nHalftone = kHalftoneBinary;
    }
    void TearDown() override
    {
        FreeSendBuffer(buffer_);
        std::fclose(spool_);
    }

    // Room for lines of ink values, all white.
    void MakeBlock(int lines)
    {
        // The block is sized by the stride, so a test that changes nLineBytes must do so before
        // this call. The data pointer is taken after assign, which may move the storage.
        block_.assign(static_cast<size_t>(lines) * params_.nLineBytes, 0);
        params_.pBlockData = block_.data();
        params_.nBlockLines = static_cast<uint16_t>(lines);
    }
    uint8_t& Pixel(int line, int pixel) { return block_[static_cast<size_t>(line) * params_.nLineBytes + pixel]; }

    // Sends the block and splits what reached the spool file into commands.
    std::vector<Command> Send()
    {
        const Status sent = SendBlock(*state_, buffer_, spool_, params_);
        EXPECT_TRUE(sent.Ok()) << sent.message;
        const Status flushed = FlushBuffer(buffer_, spool_);
        EXPECT_TRUE(flushed.Ok()) << flushed.message;
        const Bytes spooled = StreamContents(spool_);
        std::vector<Command> commands;
        size_t p = 0;
        while (p + 3 <= spooled.size()) {
            EXPECT_EQ(spooled[p], 0x67);
            EXPECT_EQ(spooled[p + 1], 0x00);
            const size_t length = 3 + spooled[p + 2];
            commands.emplace_back(spooled.begin() + p, spooled.begin() + std::min(p + length, spooled.size()));
            p += length;
        }
        EXPECT_EQ(p, spooled.size()) << "the spool file holds whole commands only";
        return commands;
    }

    // The 160 line bytes of an uncompressed command.
    static Bytes LineOf(const Command& command) { return Bytes(command.begin() + 3, command.end()); }
    // The mask's high bit is the byte's first dot: dot n is byte n / 8 with mask 0x80 >> (n % 8).
    static Bytes LineWith(int byte, uint8_t mask)
    {
        Bytes line(160, 0);
        line[byte] = mask;
        return line;
    }

    FILE* spool_ = nullptr;
    SendBuffer buffer_{};
    std::unique_ptr<RasterState> state_ = std::make_unique<RasterState>();
    MediaRecord media_{};
    PrintJobParams params_{};
    std::vector<uint8_t> block_;
};

// Unmirrored, pixel p lands on dot 58 + 1163 - p. Pixel 0 gives dot 1221, which is byte 152, bit 5
// from the left, mask 0x04. Mirrored, it lands on dot 58 + p.
struct PlacementCase {
    const char* what;
    int16_t mirror;
    int pixel;
    int byte;
    uint8_t mask;
};

TEST_F(SendBlockTest, PlacesPixelsOnTheHeadAndMirrors)
{
    const PlacementCase cases[] = {
        {"first pixel on dot 1221", 0, 0, 152, 0x04},
        {"last pixel on dot 58", 0, 1163, 7, 0x20},
        {"mirrored first pixel on dot 58", 1, 0, 7, 0x20},
        {"mirrored last pixel on dot 1221", 1, 1163, 152, 0x04},
    };
    for (const auto& c : cases) {
        // The spool file is emptied for each case because Send reads all of it. The rewind comes
        // first: it writes out pending data and moves the position to 0, otherwise the next write
        // would land at the old offset and leave a gap of zero bytes.
        std::rewind(spool_);
        ASSERT_EQ(ftruncate(fileno(spool_), 0), 0);
        params_.nMirror = c.mirror;
        MakeBlock(1);
        Pixel(0, c.pixel) = 255;
        const auto commands = Send();
        ASSERT_EQ(commands.size(), 1u) << c.what;
        EXPECT_EQ(commands[0].size(), 163u) << c.what;
        EXPECT_EQ(commands[0][2], 0xA0) << c.what;
        EXPECT_EQ(Hex(LineOf(commands[0])), Hex(LineWith(c.byte, c.mask))) << c.what;
    }
}

TEST_F(SendBlockTest, ReadsLinesAtTheirStrideAndOnlyThePrintedWidth)
{
    params_.nLineBytes = 1200;  // page wider than the printable width
    MakeBlock(2);
    // If lines were read 1164 bytes apart, this value would turn up as pixel 16 of the second
    // line.
    Pixel(0, 1180) = 255;       // beyond the printed width: not sent
    Pixel(1, 0) = 255;
    const auto commands = Send();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(Hex(LineOf(commands[0])), Hex(Bytes(160, 0)));
    EXPECT_EQ(Hex(LineOf(commands[1])), Hex(LineWith(152, 0x04)));
}

// The expected count is the smaller of the block's lines and printLength - lineOffset, and 0 when
// the offset is at or past the limit. For the first case 1700 - 1536 = 164. Offset 35328 would be
// negative as a signed 16-bit number, so the comparison has to be unsigned or wider.
struct LimitCase {
    const char* what;
    uint16_t lineOffset;
    uint16_t blockLines;
    uint16_t printLength;
    size_t expected;
};

TEST_F(SendBlockTest, StopsAtThePrintableLengthWithAndWithoutLineAdjustment)
{
    const LimitCase cases[] = {
        {"last block cut at the print length", 1536, 512, 1700, 164},
        {"whole block", 0, 512, 1800, 512},
        {"empty block", 0, 0, 1800, 0},
        {"block starting at the print length", 1800, 512, 1800, 0},
        {"block starting beyond it", 1900, 10, 1800, 0},
        {"long tape beyond 32767 lines", 35328, 512, 35433, 105},
        {"one line left", 1023, 2, 1024, 1},
        {"two lines left", 1022, 5, 1024, 2},
    };
    // Line adjustment changes how lines leave at the end of a block, so the same counts are
    // required with it on. The cases with one and two lines left are the shortest non-empty blocks
    // it has to handle.
    for (int16_t adjust : {0, 1}) {
        for (const auto& c : cases) {
            std::rewind(spool_);
            ASSERT_EQ(ftruncate(fileno(spool_), 0), 0);
            params_.nVladst = adjust;
            params_.nLineOffset = c.lineOffset;
            params_.nPrintLength = c.printLength;
            MakeBlock(c.blockLines);
            EXPECT_EQ(Send().size(), c.expected) << c.what << (adjust ? ", line adjustment on" : "");
        }
    }
}

TEST_F(SendBlockTest, CompressedCommands)
{
    params_.nCompress = 1;
    MakeBlock(2);
    Pixel(1, 0) = 255;  // line byte 152 = 04, in the second half
    const auto commands = Send();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(Hex(commands[0]), "67 00 04 B1 00 B1 00");
    // Each 80-byte half of the line is packed on its own. B1 00 is 80 zeros. In the second half B9
    // 00 is 72 zeros, 00 04 is one literal byte and FA 00 is 7 zeros, together 80, which puts the
    // 04 at byte 80 + 72 = 152.
    EXPECT_EQ(Hex(commands[1]), "67 00 08 B1 00 B9 00 00 04 FA 00");
}

struct ToneCase {
    const char* what;
    int16_t method;
    int16_t brightness;
    int16_t contrast;
    uint8_t value;
    bool dot;
};

TEST_F(SendBlockTest, AppliesToneBeforeHalftoning)
{
    const ToneCase cases[] = {
        {"no adjustment: 100 stays light", kHalftoneBinary, 0, 0, 100, false},
        {"less brightness darkens 100 to 199", kHalftoneBinary, 50, 0, 100, true},
        {"more brightness lightens 200 to 101", kHalftoneBinary, -50, 0, 200, false},
        {"10 passes the dither threshold 8", kHalftoneDither, 0, 0, 10, true},
        {"contrast takes 10 down to 0", kHalftoneDither, 0, 50, 10, false},
    };
    for (const auto& c : cases) {
        std::rewind(spool_);
        ASSERT_EQ(ftruncate(fileno(spool_), 0), 0);
        BuildToneTables(state_->tone, c.brightness, c.contrast);
        params_.nHalftone = c.method;
        params_.nBrightness = c.brightness;
        params_.nContrast = c.contrast;
        MakeBlock(1);
        Pixel(0, 0) = c.value;
        const auto commands = Send();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0][3 + 152] == 0x04, c.dot) << c.what;
    }
}

TEST_F(SendBlockTest, HalftonesWithThePageLineNumber)
{
    params_.nHalftone = kHalftoneDither;
    // The rows repeat every four lines and 1026 % 4 is 2. If the halftoner were given the line
    // number within the block, the first line would use row 0, where 100 passes threshold 8, and
    // the dot would appear there instead of on the third line.
    params_.nLineOffset = 1026;  // dither rows 2, 3, 0 for the three lines
    MakeBlock(3);
    for (int line = 0; line < 3; ++line)
        Pixel(line, 0) = 100;    // thresholds 152, 184, 8 at column 0
    const auto commands = Send();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0][3 + 152], 0x00);
    EXPECT_EQ(commands[1][3 + 152], 0x00);
    EXPECT_EQ(commands[2][3 + 152], 0x04);
}

TEST_F(SendBlockTest, LineAdjustmentWidensAStrokeAndKeepsEveryLine)
{
    for (int16_t adjust : {0, 1}) {
        std::rewind(spool_);
        ASSERT_EQ(ftruncate(fileno(spool_), 0), 0);
        params_.nVladst = adjust;
        MakeBlock(4);
        for (int line = 0; line < 3; ++line)
            Pixel(line, 1) = 255;  // dot 1220: byte 152 mask 08
        const auto commands = Send();
        ASSERT_EQ(commands.size(), 4u);
        // With adjustment the first line widens on its way out, the second
        // leaves as it was, the third is widened at the block's end.
        const uint8_t strokes[2][3] = {{0x08, 0x08, 0x08}, {0x18, 0x08, 0x18}};
        // Mask 0x18 adds dot 1219 to the stroke's dot 1220. The first index is the adjustment
        // setting, the second the line.
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(Hex(LineOf(commands[line])), Hex(LineWith(152, strokes[adjust][line]))) << "line " << line;
        EXPECT_EQ(Hex(LineOf(commands[3])), Hex(Bytes(160, 0)));
    }
}

TEST_F(SendBlockTest, LinesSurviveTheSendBufferFlushesInOrder)
{
    MakeBlock(512);  // 512 commands of 163 bytes: several flushes
    // The dot moves by one with each line, so a lost, repeated or swapped line shows up as a wrong
    // position. The 83456 bytes are more than five times the 16384-byte flush threshold.
    for (int line = 0; line < 512; ++line)
        Pixel(line, line) = 255;
    const auto commands = Send();
    ASSERT_EQ(commands.size(), 512u);
    for (int line = 0; line < 512; ++line) {
        const int dot = 58 + 1163 - line;
        ASSERT_EQ(Hex(LineOf(commands[line])), Hex(LineWith(dot / 8, static_cast<uint8_t>(0x80 >> (dot % 8)))))
            << "line " << line;
    }
}

// A spool file that takes no bytes: the first flush of the send buffer
// fails, and the block ends there with the spool write failure, which
// SendBlock returns without saying it; nothing more is encoded.
TEST_F(SendBlockTest, AFailedFlushEndsTheBlockWithItsFailure)
{
    struct Case {
        const char* what;
        int16_t vladst;
    } cases[] = {{"plain lines", 0}, {"adjusted lines", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* refusing = std::fopen("/dev/null", "r");
        ASSERT_NE(refusing, nullptr);
        MakeBlock(512);  // 512 commands of 163 bytes: the buffer flushes after about 100
        for (int line = 0; line < 512; ++line)
            Pixel(line, line) = 255;
        params_.nVladst = c.vladst;
        ResetSendBuffer(buffer_);
        testing::internal::CaptureStderr();
        const Status sent = SendBlock(*state_, buffer_, refusing, params_);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(sent.code, static_cast<int>(kErrSpoolWrite));
        EXPECT_EQ(sent.message, "ERROR: Sending data failed!\n");
        EXPECT_EQ(buffer_.nUsed, 0) << "the lines of the failed flush are dropped, and no line follows them";
        std::fclose(refusing);
    }
}

}  // namespace
