// Tests of the vertical line adjustment: which strokes are widened, where
// the widening crosses a byte boundary, the rows held back, and the edge
// widening of the lines left at the end of a block.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "printlang/lineadjust.h"

namespace {

using HeadLine = std::array<uint8_t, kHeadLineBytes>;

// A head line from (position, byte) pairs; all other bytes 00.
HeadLine Line(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    // The braces zero the whole array, so a case names only the bytes that carry dots. Positions
    // are not checked and must stay below kHeadLineBytes; a position given twice keeps its last
    // value.
    HeadLine line{};
    for (const auto& [position, value] : bytes)
        line[position] = value;
    return line;
}

// Turns a line into text such as "9:01 10:80 ", so that a failed comparison shows which bytes
// differ rather than a dump of the whole array. Blank bytes are left out.
std::string Describe(const HeadLine& line)
{
    std::string text;
    // The longest item, such as "159:FF " with its terminator, takes 8 characters.
    char item[16];
    for (int i = 0; i < kHeadLineBytes; ++i) {
        if (line[i] != 0) {
            std::snprintf(item, sizeof item, "%d:%02X ", i, line[i]);
            text += item;
        }
    }
    return text.empty() ? "(blank)" : text;
}

// The line adjuster of the job these tests send blocks for.
LineAdjustState& State()
{
    // One state serves every test here, so each block has to begin with StartLineAdjust, or rows
    // from an earlier test could mix in.
    static LineAdjustState state;
    return state;
}

// Feeds a block's lines through the adjuster and collects everything it gives
// back, in order.
std::vector<HeadLine> AdjustBlock(const std::vector<HeadLine>& lines)
{
    std::vector<HeadLine> sent;
    StartLineAdjust(State());
    for (const HeadLine& line : lines) {
        HeadLine out{};
        if (AdjustLine(State(), line.data(), out.data()))
            sent.push_back(out);
    }
    // At most two rows can still be held when the block ends. They come back oldest first, which
    // keeps sent in the order of the input.
    uint8_t held[2][kHeadLineBytes];
    const int count = FinishLineAdjust(State(), held);
    for (int k = 0; k < count; ++k) {
        HeadLine out{};
        std::copy(held[k], held[k] + kHeadLineBytes, out.begin());
        sent.push_back(out);
    }
    return sent;
}

// The expected lines stand in the order they leave, one for each input line, whether they came out
// of AdjustLine or FinishLineAdjust.
struct AdjustCase {
    const char* what;
    std::vector<HeadLine> lines;
    std::vector<HeadLine> expected;
};

// The dots common to three successive lines decide. 0F, 08 and 08 share only 08, so the outgoing
// line gains the dot to its left, 10, and becomes 1F. Lines of 18 share two dots and 08, 04, 08
// share none, so their outgoing lines stay as they are. In that last case the third line still
// turns into 18, because it leaves through the edge widening, which looks at one line alone.
TEST(LineAdjust, WidensOneDotStrokesThroughThreeLines)
{
    const HeadLine blank{};
    // A blank fourth line lets the second line leave through AdjustLine, so
    // the changes made to the held rows show; the third leaves at the block's
    // end through the edge widening.
    const AdjustCase cases[] = {
        {"stroke inside a byte: only the outgoing line widens",
         {Line({{40, 0x08}}), Line({{40, 0x08}}), Line({{40, 0x08}}), blank},
         {Line({{40, 0x18}}), Line({{40, 0x08}}), Line({{40, 0x18}}), blank}},
        {"first dot of a byte reaches into the byte before, in all three lines",
         {Line({{10, 0x80}}), Line({{10, 0x80}}), Line({{10, 0x80}}), blank},
         {Line({{9, 0x01}, {10, 0x80}}), Line({{9, 0x01}, {10, 0x80}}), Line({{9, 0x01}, {10, 0x80}}), blank}},
        {"no dot added where the byte before already prints its next-to-last dot",
         {Line({{9, 0x02}, {10, 0x80}}), Line({{10, 0x80}}), Line({{10, 0x80}}), blank},
         {Line({{9, 0x02}, {10, 0x80}}), Line({{10, 0x80}}), Line({{9, 0x01}, {10, 0x80}}), blank}},
        {"first dot at the line start has no byte before",
         {Line({{0, 0x80}}), Line({{0, 0x80}}), Line({{0, 0x80}}), blank},
         {Line({{0, 0x80}}), Line({{0, 0x80}}), Line({{0, 0x80}}), blank}},
        {"last dot of a byte widens within it when the next byte starts blank",
         {Line({{20, 0x01}}), Line({{20, 0x01}}), Line({{20, 0x01}}), blank},
         {Line({{20, 0x03}}), Line({{20, 0x03}}), Line({{20, 0x03}}), blank}},
        {"last dot of a byte stays when the newest line's next byte starts with a dot",
         {Line({{20, 0x01}}), Line({{20, 0x01}}), Line({{20, 0x01}, {21, 0x80}}), blank},
         {Line({{20, 0x01}}), Line({{20, 0x01}}), Line({{20, 0x01}, {21, 0x80}}), blank}},
        {"last dot of the line counts the missing next byte as blank",
         {Line({{159, 0x01}}), Line({{159, 0x01}}), Line({{159, 0x01}}), blank},
         {Line({{159, 0x03}}), Line({{159, 0x03}}), Line({{159, 0x03}}), blank}},
        {"the shared dot decides, not the outgoing line's other dots",
         {Line({{5, 0x0F}}), Line({{5, 0x08}}), Line({{5, 0x08}}), blank},
         {Line({{5, 0x1F}}), Line({{5, 0x08}}), Line({{5, 0x18}}), blank}},
        {"outgoing line holding only the dot widens the newer lines too",
         {Line({{5, 0x08}}), Line({{5, 0x0C}}), Line({{5, 0x88}}), blank},
         {Line({{5, 0x18}}), Line({{5, 0x1C}}), Line({{5, 0x98}}), blank}},
        {"two shared dots pass unchanged",
         {Line({{7, 0x18}}), Line({{7, 0x18}}), Line({{7, 0x18}}), blank},
         {Line({{7, 0x18}}), Line({{7, 0x18}}), Line({{7, 0x18}}), blank}},
        {"no shared dot passes unchanged",
         {Line({{7, 0x08}}), Line({{7, 0x04}}), Line({{7, 0x08}}), blank},
         {Line({{7, 0x08}}), Line({{7, 0x04}}), Line({{7, 0x18}}), blank}},
    };
    for (const auto& c : cases) {
        const auto sent = AdjustBlock(c.lines);
        // This must stop the test on a mismatch, since the loop below indexes both vectors by the
        // size of sent.
        ASSERT_EQ(sent.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(Describe(sent[k]), Describe(c.expected[k])) << c.what << ", line " << k;
    }
}

TEST(LineAdjust, ShortBlocksLeaveThroughTheEdgeWideningInOrder)
{
    const AdjustCase cases[] = {
        {"no line", {}, {}},
        {"one line", {Line({{3, 0x10}})}, {Line({{3, 0x30}})}},
        {"two lines, first then second",
         {Line({{3, 0x10}}), Line({{4, 0x80}})},
         {Line({{3, 0x30}}), Line({{3, 0x01}, {4, 0x80}})}},
        {"every line leaves once, in order",
         {Line({{1, 0xFF}}), Line({{2, 0xFF}}), Line({{3, 0xFF}}), Line({{4, 0xFF}}), Line({{5, 0xFF}})},
         {Line({{1, 0xFF}}), Line({{2, 0xFF}}), Line({{3, 0xFF}}), Line({{4, 0xFF}}), Line({{5, 0xFF}})}},
    };
    for (const auto& c : cases) {
        const auto sent = AdjustBlock(c.lines);
        ASSERT_EQ(sent.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(Describe(sent[k]), Describe(c.expected[k])) << c.what << ", line " << k;
    }
}

TEST(LineAdjust, NothingCarriesIntoTheNextBlock)
{
    // Two lines fill both held rows, the most a block can leave behind.
    AdjustBlock({Line({{40, 0x08}}), Line({{40, 0x08}})});
    StartLineAdjust(State());
    HeadLine out{};
    const HeadLine blank{};
    // If those two rows still counted, the blank line would be the third of a block and the call
    // would return true.
    EXPECT_FALSE(AdjustLine(State(), blank.data(), out.data()));
    uint8_t held[2][kHeadLineBytes];
    // Only the blank line may be held, so held[0] alone is filled and read below.
    ASSERT_EQ(FinishLineAdjust(State(), held), 1);
    HeadLine first{};
    std::copy(held[0], held[0] + kHeadLineBytes, first.begin());
    EXPECT_EQ(Describe(first), "(blank)");
}

// A lone dot inside a byte gains its left neighbour, 40 becoming C0, and a leading 80 puts 01 into
// the byte before. Two dots in one byte, such as 24, stay, and so does a lone 01. The third case
// shows that bytes are handled from the left: byte 0 is already widened when byte 1 looks at it.
TEST(LineAdjust, EdgeWideningOfOneLine)
{
    const std::pair<HeadLine, HeadLine> cases[] = {
        {Line({{0, 0x40}, {2, 0x80}}), Line({{0, 0xC0}, {1, 0x01}, {2, 0x80}})},
        {Line({{0, 0x01}, {1, 0x80}}), Line({{0, 0x01}, {1, 0x80}})},
        {Line({{0, 0x02}, {1, 0x80}}), Line({{0, 0x06}, {1, 0x80}})},  // widened to 06: dot 02 set, none added
        {Line({{8, 0x24}, {9, 0x01}}), Line({{8, 0x24}, {9, 0x01}})},
    };
    for (const auto& [input, expected] : cases) {
        // WidenLineEdges changes the line in place, so it works on a copy; the untouched input
        // names the case on failure.
        HeadLine line = input;
        WidenLineEdges(line.data());
        EXPECT_EQ(Describe(line), Describe(expected)) << Describe(input);
    }
}

}  // namespace
