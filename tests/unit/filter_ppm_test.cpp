// Tests of the page input: the strict P6 and P5 header reader, the pixel
// reader and the ink conversion, checked against the double expression for
// every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/ppm.h"
#include "printlang/ink.h"

namespace {

// A read-only stream over the bytes of text.
class MemoryStream {
public:
    // The stream reads directly from the buffer given to fmemopen, so the bytes are first copied
    // into a member that lives as long as the stream. The length is passed along, so zero bytes
    // within the text count as data.
    explicit MemoryStream(const std::string& bytes) : bytes_(bytes)
    {
        // fmemopen refuses an empty buffer; an empty file does the same job.
        file_ = bytes_.empty() ? std::tmpfile() : fmemopen(bytes_.data(), bytes_.size(), "rb");
    }
    // The stream is closed in the destructor's body, before the member holding its bytes is
    // destroyed.
    ~MemoryStream()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    // A copy would close the same stream a second time and read from a buffer owned by the other
    // object.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    // The pointer is null if opening failed, and the object still owns it, so callers must not
    // close it.
    FILE* get() const { return file_; }

    // What is left to read, as text.
    std::string Rest()
    {
        std::string rest;
        // An int keeps the byte 0xFF apart from EOF; with a char a white sample could end the loop
        // early. Reading uses the stream up, so a second call returns an empty string.
        int c = 0;
        while ((c = std::getc(file_)) != EOF)
            rest.push_back(static_cast<char>(c));
        return rest;
    }

private:
    std::string bytes_;
    FILE* file_ = nullptr;
};

struct HeaderCase {
    const char* name;
    std::string input;
    // The number of pages already read matters at the end of the job: "P4" is an error on the
    // first page but ends the job after one.
    int pagesRead;
    // 0 means a header was read, 1 that the job has ended, and -1 that the header is malformed.
    int expected;
    const char* rest;   // what the next read sees after a header; nullptr: not checked
};

TEST(ReadPageHeader, AcceptsOnlyTheStrictHeaderForm)
{
    const std::string pixels = "\x01\x02\x03";
    // Exactly one blank separates tokens and follows the 255, so line feeds after it belong to the
    // pixels. Carriage return and line feed count as two blanks and are refused. The width "12#4"
    // passes, which shows that the reader does not check the size tokens for being numbers.
    const HeaderCase cases[] = {
        {"line feeds", "P6\n1164 1800\n255\n" + pixels, 0, 0, "\x01\x02\x03"},
        {"single blanks", "P6 1164 1800 255 " + pixels, 0, 0, "\x01\x02\x03"},
        {"a white pixel right after the header", "P6\n2 1\n255\n\n\n\n", 0, 0, "\n\n\n"},
        {"comment line after the magic", "P6\n# made by a test\n1164 1800\n255\n" + pixels, 0, 0, "\x01\x02\x03"},
        {"comment before the magic", "#c\nP6\n1 1\n255\nxyz", 0, 0, "xyz"},
        {"hash inside a token is ordinary", "P6\n12#4 1800\n255\nX", 0, 0, "X"},
        {"tab and form feed are blanks", "P6\t1\f1\v255\rX", 0, 0, "X"},
        {"carriage return and line feed", "P6\r\n1164 1800\r\n255\r\n", 0, -1, nullptr},
        {"comment ended by carriage return and line feed", "P6\n#c\r\n1164 1800\n255\n", 0, -1, nullptr},
        {"two blanks between width and height", "P6\n1164  1800\n255\n", 0, -1, nullptr},
        {"blank before the magic", " P6\n1 1\n255\n", 0, -1, nullptr},
        {"empty input", "", 0, 1, nullptr},
        {"empty input after pages", "", 3, 1, nullptr},
        {"trailing data after a page", "garbage here", 1, 1, nullptr},
        {"input ends inside the header", "P6\n1164 1800\n25", 0, -1, nullptr},
        {"input ends inside a comment", "P6\n# no end", 2, -1, nullptr},
        {"input ends after the magic", "P6\n", 1, -1, nullptr},
    };
    for (const auto& c : cases) {
        MemoryStream stream(c.input);
        ASSERT_NE(stream.get(), nullptr) << c.name;
        // Starting from the opposite form proves that the reader stores a value itself. It must do
        // so for refused headers and at the end of input too, where it reports colour.
        PageForm form = PageForm::kGrey;
        EXPECT_EQ(ReadPageHeader(stream.get(), c.pagesRead, &form), c.expected) << c.name;
        EXPECT_EQ(form, PageForm::kColour) << c.name;
        if (c.rest != nullptr) {
            EXPECT_EQ(stream.Rest(), c.rest) << c.name;
        }
    }
}

struct GreyHeaderCase {
    const char* name;
    std::string input;
    int pagesRead;
    int expected;
    PageForm form;      // the form reported, kColour for every refused header
    const char* rest;   // nullptr: not checked
};

TEST(ReadPageHeader, ReadsGreyPageHeadersByTheSameRules)
{
    // The greatest value is compared as text, so "0255" is refused although it equals 255 as a
    // number. The magic is compared in full and with its case, which rules out "p5" and "P55".
    const GreyHeaderCase cases[] = {
        {"grey page first", "P5\n1164 1800\n255\nAB", 0, 0, PageForm::kGrey, "AB"},
        {"grey page after a colour page", "P5\n1 1\n255\nA", 1, 0, PageForm::kGrey, "A"},
        {"single blanks", "P5 2 1 255 \n\n", 0, 0, PageForm::kGrey, "\n\n"},
        {"comment line after the magic", "P5\n# grey\n2 1\n255\nXY", 0, 0, PageForm::kGrey, "XY"},
        {"comment before the magic", "#c\nP5\n1 1\n255\nZ", 0, 0, PageForm::kGrey, "Z"},
        {"greatest value of two-byte samples", "P5\n1 1\n65535\n\x01\x02", 0, -1, PageForm::kColour, nullptr},
        {"greatest value 15", "P5\n1 1\n15\nA", 0, -1, PageForm::kColour, nullptr},
        {"greatest value with a leading zero", "P5\n1 1\n0255\nA", 0, -1, PageForm::kColour, nullptr},
        {"two blanks between width and height", "P5\n1  1\n255\nA", 0, -1, PageForm::kColour, nullptr},
        {"header token too long", "P5\n" + std::string(71, '1') + " 1\n255\nA", 0, -1, PageForm::kColour,
         nullptr},
        {"input ends inside the header", "P5\n1 1\n25", 0, -1, PageForm::kColour, nullptr},
        {"lower-case magic on the first page", "p5\n1 1\n255\nA", 0, -1, PageForm::kColour, nullptr},
        {"bitmap magic on the first page", "P4\n1 1\n255\nA", 0, -1, PageForm::kColour, nullptr},
        {"magic with a digit too many", "P55\n1 1\n255\nA", 0, -1, PageForm::kColour, nullptr},
        {"bitmap magic after a page ends the job", "P4\n1 1\n", 2, 1, PageForm::kColour, nullptr},
    };
    for (const auto& c : cases) {
        MemoryStream stream(c.input);
        ASSERT_NE(stream.get(), nullptr) << c.name;
        // The form starts as the one that is not expected, so a reader that left it untouched
        // would fail in every case.
        PageForm form = c.form == PageForm::kGrey ? PageForm::kColour : PageForm::kGrey;
        EXPECT_EQ(ReadPageHeader(stream.get(), c.pagesRead, &form), c.expected) << c.name;
        EXPECT_EQ(form, c.form) << c.name;
        if (c.rest != nullptr) {
            EXPECT_EQ(stream.Rest(), c.rest) << c.name;
        }
    }
}

TEST(ReadPageHeader, RejectsATokenLongerThanSeventyCharactersWithoutOverrun)
{
    // Seventy characters is the longest token accepted. The value would overflow an int, yet the
    // header passes, since the size tokens are not converted here.
    const std::string seventy(70, '7');
    const std::string seventyOne(71, '7');
    const std::string longer(5000, '9');
    PageForm form = PageForm::kColour;
    {
        MemoryStream stream("P6\n" + seventy + " 1\n255\nX");
        EXPECT_EQ(ReadPageHeader(stream.get(), 0, &form), 0);
        // The pixel byte is still in place, so a token of full length does not upset the position
        // in the stream.
        EXPECT_EQ(stream.Rest(), "X");
    }
    for (const std::string& token : {seventyOne, longer}) {
        MemoryStream stream("P6\n" + token + " 1\n255\n");
        EXPECT_EQ(ReadPageHeader(stream.get(), 0, &form), -1) << token.size() << " characters";
    }
    // A long run of trailing bytes after the last page is rejected the same way.
    MemoryStream trailing(longer);
    // Short trailing data such as "garbage here" ends the job with 1; only a token over the limit
    // turns it into an error.
    EXPECT_EQ(ReadPageHeader(trailing.get(), 1, &form), -1);
}

TEST(ReadPageHeader, ReadsConsecutivePagesOfOneStream)
{
    // The second header follows the pixel bytes ABC without a blank, so the pixel reader must take
    // exactly three bytes and the header reader must not read ahead.
    MemoryStream stream("P6\n1 1\n255\nABCP6 1 1 255 DEF");
    uint8_t ink[1];
    PageForm form = PageForm::kColour;
    ASSERT_EQ(ReadPageHeader(stream.get(), 0, &form), 0);
    ASSERT_EQ(ReadInkPixels(stream.get(), form, ink, 1), 1);
    ASSERT_EQ(ReadPageHeader(stream.get(), 1, &form), 0);
    ASSERT_EQ(ReadInkPixels(stream.get(), form, ink, 1), 1);
    // The input ends exactly at a page boundary, which is the regular end of a job and gives 1.
    EXPECT_EQ(ReadPageHeader(stream.get(), 2, &form), 1);
}

// Grey and colour pages in one stream: each page's pixels are read in the
// form its own header gives, so the stream stays in step.
TEST(ReadPageHeader, ReadsGreyAndColourPagesMixedInOneStream)
{
    using namespace std::string_literals;
    // The s suffix is needed because the first page contains a zero byte, at which a plain C
    // string would be cut off.
    MemoryStream stream("P5\n2 1\n255\n\xFF\x00"s + "P6\n1 1\n255\n\x80\x80\x80" + "P5 1 1 255 \x80");
    struct Page {
        PageForm form;
        std::vector<uint8_t> ink;
    };
    // White 255 gives ink 0 and black 0 gives 255; the sample 0x80 is 128, and 255 - 128 = 127 in
    // either form.
    const Page pages[] = {
        {PageForm::kGrey, {0, 255}},
        {PageForm::kColour, {127}},
        {PageForm::kGrey, {127}},
    };
    PageForm form = PageForm::kColour;
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(ReadPageHeader(stream.get(), n, &form), 0) << "page " << n;
        EXPECT_EQ(form, pages[n].form) << "page " << n;
        std::vector<uint8_t> ink(pages[n].ink.size());
        const int count = static_cast<int>(ink.size());
        // The form from the header sets how many bytes are taken, one per grey pixel and three per
        // colour pixel. With the wrong form the next header would be read from the wrong place.
        ASSERT_EQ(ReadInkPixels(stream.get(), form, ink.data(), count), count) << "page " << n;
        EXPECT_EQ(ink, pages[n].ink) << "page " << n;
    }
    EXPECT_EQ(ReadPageHeader(stream.get(), 3, &form), 1);
}

// This is the reference the integer conversions have to match bit for bit. The fraction is cut
// off, not rounded: 255 - 0.11 * 255 = 226.95 gives 226. For three equal samples the exact sum is
// a whole number, so tiny errors of double arithmetic can decide the result, and the order of the
// terms should stay as it is.
uint8_t DoubleInk(int s0, int s1, int s2)
{
    return static_cast<uint8_t>(std::trunc(255 - (0.11 * s0 + 0.59 * s1 + 0.30 * s2)));
}

struct PixelCase {
    uint8_t s0, s1, s2;
    uint8_t ink;
};

TEST(ReadInkPixels, WeighsTheSamplesInInputOrder)
{
    // The single-sample rows tell the weights apart: 255 - 0.30 * 255 = 178.5 gives 178, and 255 -
    // 0.59 * 255 = 104.55 gives 104. Swapping the first and third sample would exchange 226 and
    // 178.
    const PixelCase cases[] = {
        {255, 255, 255, 0},
        {0, 0, 0, 255},
        {255, 0, 0, 226},   // first sample weighs 0.11
        {0, 0, 255, 178},   // third sample weighs 0.30
        {0, 255, 0, 104},
        {128, 128, 128, 127},
    };
    std::string samples;
    for (const auto& c : cases)
        samples += std::string{static_cast<char>(c.s0), static_cast<char>(c.s1), static_cast<char>(c.s2)};
    MemoryStream stream(samples);
    std::vector<uint8_t> ink(std::size(cases));
    const int count = static_cast<int>(ink.size());
    ASSERT_EQ(ReadInkPixels(stream.get(), PageForm::kColour, ink.data(), count), count);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ink[i], cases[i].ink) << "pixel " << i;
}

TEST(ReadInkPixels, FailsWithoutTouchingTheDestinationWhenTheInputEndsEarly)
{
    // Four pixels need 12 bytes in colour and 4 in grey, so the inputs hold 11 and 3.
    const struct {
        PageForm form;
        size_t bytes;   // one byte short of four pixels
    } cases[] = {{PageForm::kColour, 3 * 4 - 1}, {PageForm::kGrey, 4 - 1}};
    for (const auto& c : cases) {
        MemoryStream stream(std::string(c.bytes, '\0'));
        // The missing byte belongs to the last pixel, and the first three could be converted. Zero
        // samples would give ink 255, so even one converted pixel would show against the 0x5A
        // filling.
        std::vector<uint8_t> ink(4, 0x5A);
        EXPECT_EQ(ReadInkPixels(stream.get(), c.form, ink.data(), 4), -1) << c.bytes;
        EXPECT_EQ(ink, std::vector<uint8_t>(4, 0x5A)) << c.bytes;
    }
}

TEST(ReadInkPixels, ReadsNothingForACountOfZeroOrLess)
{
    MemoryStream stream("abc");
    uint8_t ink = 7;
    EXPECT_EQ(ReadInkPixels(stream.get(), PageForm::kColour, &ink, 0), 0);
    // A negative count comes back as it was given, so a caller that compares the result with its
    // count sees no failure.
    EXPECT_EQ(ReadInkPixels(stream.get(), PageForm::kGrey, &ink, -5), -5);
    EXPECT_EQ(ink, 7);
    EXPECT_EQ(stream.Rest(), "abc");
}

TEST(ReadInkPixels, ConvertsLargeBlocksAfterSmallOnes)
{
    // A block of 512 lines of 1280 dots after a single pixel: the reused
    // sample buffer must grow, and every pixel must still be converted.
    const int small = 1;
    const int large = 512 * 1280;
    std::string samples;
    samples.reserve(3 * (small + large));
    // The three factors make the samples of a pixel differ, so a mix-up of their order or a shift
    // by a byte would change the ink. The casts keep the low eight bits.
    for (int i = 0; i < small + large; ++i) {
        samples.push_back(static_cast<char>(i * 7));
        samples.push_back(static_cast<char>(i * 13));
        samples.push_back(static_cast<char>(i));
    }
    MemoryStream stream(samples);
    std::vector<uint8_t> ink(large);
    ASSERT_EQ(ReadInkPixels(stream.get(), PageForm::kColour, ink.data(), small), small);
    EXPECT_EQ(ink[0], DoubleInk(0, 0, 0));
    ASSERT_EQ(ReadInkPixels(stream.get(), PageForm::kColour, ink.data(), large), large);
    for (int i = 0; i < large; ++i) {
        // The first call has already used up one pixel, so pixel i of the large block is pixel i +
        // 1 of the stream.
        const int p = i + small;
        ASSERT_EQ(ink[i], DoubleInk(static_cast<uint8_t>(p * 7), static_cast<uint8_t>(p * 13), static_cast<uint8_t>(p)))
            << "pixel " << i;
    }
}

// A grey page of 512 lines of 1280 dots read in pieces: every sample gives
// the ink of its colour widening (g, g, g), on both sides of a piece's end.
TEST(ReadInkPixels, GivesAGreySampleTheInkOfItsColourWidening)
{
    const int pixels = 512 * 1280;
    std::string grey;
    std::string colour;
    for (int i = 0; i < pixels; ++i) {
        // The factor 37 is odd, so each 256 pixels run through every grey value once. The shifted
        // term changes the order from one such block to the next, so pixels taken from a wrong
        // block do not match by chance.
        const char g = static_cast<char>((i * 37) ^ (i >> 8));
        grey.push_back(g);
        colour.append(3, g);
    }
    MemoryStream greyStream(grey);
    MemoryStream colourStream(colour);
    std::vector<uint8_t> fromGrey(pixels);
    std::vector<uint8_t> fromColour(pixels);
    ASSERT_EQ(ReadInkPixels(greyStream.get(), PageForm::kGrey, fromGrey.data(), pixels), pixels);
    ASSERT_EQ(ReadInkPixels(colourStream.get(), PageForm::kColour, fromColour.data(), pixels), pixels);
    EXPECT_TRUE(fromGrey == fromColour);
    // The grey page must use exactly one byte per pixel and leave nothing unread.
    EXPECT_EQ(greyStream.Rest(), "");
}

// All 256 grey samples, the table against the double expression of three
// equal samples; converted in place as well as into another buffer.
TEST(ConvertGreyToInk, EqualsTheDoubleExpressionOfThreeEqualSamples)
{
    std::vector<uint8_t> samples(256);
    for (int g = 0; g < 256; ++g)
        samples[static_cast<size_t>(g)] = static_cast<uint8_t>(g);
    std::vector<uint8_t> ink(256);
    ConvertGreyToInk(samples.data(), ink.data(), ink.size());
    // The conversion in place works on a copy, with source and destination at the same address;
    // each sample has to be read before its ink is written over it.
    std::vector<uint8_t> inPlace = samples;
    ConvertGreyToInk(inPlace.data(), inPlace.data(), inPlace.size());
    for (int g = 0; g < 256; ++g) {
        const uint8_t expected = DoubleInk(g, g, g);
        // The single look-up, the converter and the converter in place are held to the same
        // reference, so they cannot drift apart.
        EXPECT_EQ(InkOfGrey(static_cast<uint8_t>(g)), expected) << "grey " << g;
        EXPECT_EQ(ink[static_cast<size_t>(g)], expected) << "grey " << g;
        EXPECT_EQ(inPlace[static_cast<size_t>(g)], expected) << "grey " << g;
    }
}

// Runs of every length around the converter's group of pixels, starting at
// an odd address, so that a group cut short, a group's last pixel or the
// pixels after the last whole group would show up with the wrong ink.
TEST(ConvertGreyToInk, RunsOfAnyLengthAndStart)
{
    struct Case {
        const char* name;
        size_t count;
    };
    // The lengths lie around a group of 32 pixels: 71 is two groups and 7 pixels, 1164 is 36
    // groups and 12, and 1276 is 39 groups and 28.
    const Case cases[] = {
        {"no pixel", 0},          {"one pixel", 1},          {"one short of a group", 31},
        {"one group", 32},        {"a group and one", 33},   {"two groups and a tail", 71},
        {"a 102 mm label row", 1164}, {"a 108 mm head row", 1276},
    };
    for (const Case& c : cases) {
        // The extra sample in front moves the start of the run to an odd address. For a count of
        // zero the start is one past the end of the buffer, which may be formed but not read.
        std::vector<uint8_t> samples(c.count + 1);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<uint8_t>(i * 37 + 11);
        // One guard byte stands on either side of the run and must still be 0xA5 afterwards.
        std::vector<uint8_t> ink(c.count + 2, 0xA5);
        ConvertGreyToInk(samples.data() + 1, ink.data() + 1, c.count);
        std::vector<uint8_t> inPlace = samples;
        ConvertGreyToInk(inPlace.data() + 1, inPlace.data() + 1, c.count);
        for (size_t i = 0; i < c.count; ++i) {
            // The expected ink is taken from the untouched samples, since the copy converted in
            // place no longer holds them.
            const uint8_t g = samples[i + 1];
            ASSERT_EQ(ink[i + 1], DoubleInk(g, g, g)) << c.name << ", pixel " << i;
            ASSERT_EQ(inPlace[i + 1], DoubleInk(g, g, g)) << c.name << ", pixel " << i << " in place";
        }
        EXPECT_EQ(ink.front(), 0xA5) << c.name << ": wrote before the run";
        EXPECT_EQ(ink.back(), 0xA5) << c.name << ": wrote past the run";
        // The sample before the run is 11 and would turn into a much larger ink value, so a
        // conversion that began one pixel early would be noticed.
        EXPECT_EQ(inPlace.front(), samples.front()) << c.name << ": changed a sample before the run";
    }
}

const char* PathName(InkPath path)
{
    switch (path) {
    case InkPath::kPortable:
        return "portable";
    case InkPath::kSsse3:
        return "ssse3";
    case InkPath::kAvx2:
        return "avx2";
    }
    // The switch has no default, so compilers can warn when a path is added to the enumeration
    // without a name; this line covers values outside it.
    return "?";
}

// Every one of the 16,777,216 sample triples, on every conversion path this
// processor runs, against the double-precision expression.
TEST(ConvertToInk, EqualsTheDoubleExpressionForEveryPixel)
{
    // The buffers hold the 65,536 pixels that share one first sample and are refilled for each of
    // its 256 values, which avoids keeping all the triples in memory at once.
    std::vector<uint8_t> samples(3 * 256 * 256);
    std::vector<uint8_t> expected(256 * 256);
    std::vector<uint8_t> ink(256 * 256);
    for (InkPath path : {InkPath::kPortable, InkPath::kSsse3, InkPath::kAvx2}) {
        // A path whose instructions the processor lacks must be skipped, since running it would
        // end the test program with an illegal instruction.
        if (!InkPathAvailable(path))
            continue;
        for (int s0 = 0; s0 < 256; ++s0) {
            // The index runs on through both inner loops, so pixel i holds s1 = i / 256 and s2 = i
            // % 256.
            size_t i = 0;
            for (int s1 = 0; s1 < 256; ++s1) {
                for (int s2 = 0; s2 < 256; ++s2, ++i) {
                    samples[3 * i] = static_cast<uint8_t>(s0);
                    samples[3 * i + 1] = static_cast<uint8_t>(s1);
                    samples[3 * i + 2] = static_cast<uint8_t>(s2);
                    expected[i] = DoubleInk(s0, s1, s2);
                }
            }
            // An odd count leaves a tail shorter than a group of pixels.
            const size_t count = s0 % 2 == 0 ? ink.size() : ink.size() - 7;
            // For an odd first sample 65,529 pixels are converted here, which is 2047 groups of 32
            // and a tail of 25.
            ConvertToInkWith(path, samples.data(), ink.data(), count);
            for (size_t j = 0; j < count; ++j) {
                // The unary plus widens the sample to int, so that the message shows a number and
                // not a character.
                ASSERT_EQ(ink[j], expected[j]) << PathName(path) << " samples " << s0 << " " << +samples[3 * j + 1]
                                               << " " << +samples[3 * j + 2];
            }
            // The seven pixels left out are converted by a call of their own. This completes the
            // set of triples and also tries a run shorter than a group.
            if (count < ink.size()) {
                ConvertToInkWith(path, samples.data() + 3 * count, ink.data() + count, ink.size() - count);
                for (size_t j = count; j < ink.size(); ++j) {
                    ASSERT_EQ(ink[j], expected[j]) << PathName(path) << " tail sample " << s0;
                }
            }
        }
    }
}

}  // namespace
