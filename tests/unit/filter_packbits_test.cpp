// Tests of the PackBits compression of raster line commands: the encodings of
// worked lines, the rules at the end of each half, the length guards, and a
// round trip through a decoder for the longest encodings.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "printlang/packbits.h"
#include "tests/support/filter_fixtures.h"

using namespace vdtest;

namespace {

// An uncompressed command (67 00 A0 and the line) in a buffer of exactly the
// room for the longest compressed form, so that a write past it is caught.
std::vector<uint8_t> Command(const Bytes& line)
{
    std::vector<uint8_t> command(kRasterCommandMax, 0xEE);
    command[0] = 0x67;
    command[1] = 0x00;
    command[2] = static_cast<uint8_t>(line.size());
    std::copy(line.begin(), line.end(), command.begin() + 3);
    return command;
}

Bytes Compress(const Bytes& line)
{
    auto command = Command(line);
    int length = static_cast<int>(line.size()) + 3;
    CompressLine(command.data(), &length);
    return Bytes(command.begin(), command.begin() + length);
}

Bytes Repeat(int count, uint8_t value)
{
    return Bytes(static_cast<size_t>(count), value);
}

// Decodes one command's data; the inverse of the encoding.
Bytes Unpack(const Bytes& command)
{
    Bytes line;
    size_t p = 3;
    while (p < command.size()) {
        const auto control = static_cast<int8_t>(command[p++]);
        if (control >= 0) {
            for (int k = 0; k <= control; ++k)
                line.push_back(command[p++]);
        } else {
            line.insert(line.end(), static_cast<size_t>(1 - control), command[p++]);
        }
    }
    return line;
}

struct PackCase {
    const char* what;
    Bytes line;
    std::string expected;
};

TEST(CompressLine, EncodesEachHalfOnItsOwn)
{
    Bytes alternating;
    for (int k = 0; k < 80; ++k) {
        alternating.push_back(0x12);
        alternating.push_back(0x34);
    }
    const std::string literalHalf = "4F" + Hex(Bytes(alternating.begin(), alternating.begin() + 80));
    const PackCase cases[] = {
        {"all white", Repeat(160, 0x00), "67 00 04 B1 00 B1 00"},
        {"short literal then white", Concat({HexBytes("AA BB CC"), Repeat(157, 0x00)}),
         "67 00 08 02 AA BB CC B4 00 B1 00"},
        {"run, literal, run, run", Concat({Repeat(7, 0x00), HexBytes("0F F0 0F"), Repeat(20, 0xFF), Repeat(130, 0x00)}),
         "67 00 0C FA 00 02 0F F0 0F ED FF CF 00 B1 00"},
        {"no run at all: two literal halves", alternating, "67 00 A2 " + literalHalf + " " + literalHalf},
        {"a run stops at the middle", Concat({Repeat(79, 0x00), Repeat(2, 0x55), Repeat(79, 0x00)}),
         "67 00 08 B2 00 00 55 00 55 B2 00"},
        {"half ending in a pair after a different byte",
         Concat({Repeat(77, 0x00), HexBytes("11 22 22"), Repeat(80, 0x00)}),
         "67 00 08 B4 00 00 11 FF 22 B1 00"},
        {"half ending in a run then one different byte",
         Concat({Repeat(78, 0x00), HexBytes("00 33"), Repeat(80, 0x00)}),
         "67 00 06 B2 00 00 33 B1 00"},
        {"half ending in two different bytes", Concat({Repeat(78, 0x00), HexBytes("44 55"), Repeat(80, 0x00)}),
         "67 00 07 B3 00 01 44 55 B1 00"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.line.size(), 160u) << c.what;
        EXPECT_EQ(Hex(Compress(c.line)), Hex(HexBytes(c.expected))) << c.what;
    }
}

TEST(CompressLine, ChangesNothingOutsideTheCommandLengths)
{
    const Bytes line = Repeat(160, 0x00);
    for (int length : {-1, 0, 3, 164, 200}) {
        auto command = Command(line);
        const auto before = command;
        int changed = length;
        CompressLine(command.data(), &changed);
        EXPECT_EQ(changed, length);
        EXPECT_EQ(command, before) << "length " << length;
    }
    int length = 163;
    CompressLine(nullptr, &length);
    EXPECT_EQ(length, 163);
    auto command = Command(line);
    CompressLine(command.data(), nullptr);
    EXPECT_EQ(command, Command(line));
}

TEST(CompressLine, TheLongestEncodingsFitTheCommandBufferAndDecodeBack)
{
    // A lone byte followed by a pair, over and over: four bytes for three.
    Bytes worst;
    for (int k = 0; worst.size() < 160; ++k) {
        worst.push_back(static_cast<uint8_t>(3 * k));
        worst.push_back(static_cast<uint8_t>(3 * k + 1));
        worst.push_back(static_cast<uint8_t>(3 * k + 1));
    }
    worst.resize(160);
    std::vector<Bytes> lines = {worst};
    std::mt19937 random(7);
    for (int k = 0; k < 200; ++k) {
        Bytes line(160);
        const int spread = 1 + k % 4;  // few values give many short runs
        for (auto& byte : line)
            byte = static_cast<uint8_t>(random() % spread);
        lines.push_back(line);
    }
    for (const Bytes& line : lines) {
        auto command = Command(line);
        int length = 163;
        CompressLine(command.data(), &length);
        ASSERT_LE(length, kRasterCommandMax);
        const Bytes packed(command.begin(), command.begin() + length);
        EXPECT_EQ(packed[2], length - 3);
        EXPECT_EQ(Unpack(packed), line) << Hex(line);
    }
    EXPECT_EQ(Compress(worst).size(), static_cast<size_t>(kRasterCommandMax)) << "the worst case is reached";
}

}  // namespace
