// Tests of the paper tools' command-line values: sizes, margins, names and
// the model found in the LPRng tool's program name.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "papertool/lprargs.h"
#include "papertool/optionvalues.h"

namespace {

// Runs tables of command-line texts through the readers for label sizes, margins, printable names
// and printer models. Each test walks its own table, calls one function per row and names the
// offending text when a check fails. The two number readers return whether the text is accepted
// and hand the number back through a reference, which is compared only for accepted rows, so its
// content after a refusal is left open. The tests share no state and can run in any order.
struct SizeCase {
    const char* text;
    bool accepted;
    long long whole;
    double decimal;
};

TEST(ReadLabelSize, TakesTheLeadingIntegerAndTheDecimalValueOfOneText)
{
    const SizeCase cases[] = {
        {"29", true, 29, 29},
        {"29.5", true, 29, 29.5},
        {"6.9", true, 6, 6.9},
        {"70mm", true, 70, 70},
        {" 12", true, 12, 12},
        {"255", true, 255, 255},
        {"256", false, 0, 0},  // the spec id has two hex digits for the width
        {"0.5", false, 0, 0},
        {"0", false, 0, 0},
        {"-3", false, 0, 0},
        {"x", false, 0, 0},
        {"1e999", false, 0, 0},  // whole 1, but no finite size
        {"99999999999999999999", false, 0, 0},
    };
    for (const auto& c : cases) {
        long long whole = 0;
        double decimal = 0;
        // The limit of 255 applies to the whole part and is inclusive: 255 passes, 256 does not.
        // The whole part must also be at least 1, so "0.5" is refused although its decimal value
        // is positive.
        EXPECT_EQ(ReadLabelSize(c.text, 255, whole, decimal), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(whole, c.whole) << c.text;
            EXPECT_EQ(decimal, c.decimal) << c.text;
        }
    }
}

struct MarginCase {
    const char* text;
    bool accepted;
    double value;
};

TEST(ReadMillimetres, AcceptsFiniteValuesNotBelowZeroAndReadsTextAsZero)
{
    const MarginCase cases[] = {
        {"1.5", true, 1.5}, {"3", true, 3},     {"x", true, 0},      {"0", true, 0},
        {"-1", false, 0},   {"-0.01", false, 0}, {"nan", false, 0},  {"inf", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -7, so an accepted text whose value is not written fails the check, even
        // where 0 is expected.
        double value = -7;
        EXPECT_EQ(ReadMillimetres(c.text, value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    double value = -7;
    ASSERT_TRUE(ReadMillimetres("-0", value));
    // A comparison with == cannot tell -0 from 0, so the sign bit itself is looked at.
    EXPECT_FALSE(std::signbit(value)) << "a negative zero would be written as -0.00";
}

struct NameCase {
    std::string text;
    bool accepted;
};

TEST(IsPrintableName, RefusesEmptyNamesAndControlCharacters)
{
    // The accented letter consists of bytes above 0x7f in UTF-8. They are negative in a signed
    // char, so a test for control characters below 0x20 has to treat bytes as unsigned.
    const NameCase cases[] = {
        {"New Label", true},
        {"a \"quoted\" name; with $(things)", true},
        {"Étiquette", true},
        {"", false},
        {"A\n*PageSize X", false},
        {"tab\there", false},
        {"carriage\r", false},
        {"del\x7f", false},
        {std::string("\x1f"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrintableName(c.text), c.accepted) << c.text;
}

struct ModelCase {
    const char* programName;
    const char* model;
};

TEST(FindModel, TakesTheFirstModelNumberInTableOrder)
{
    // The digits alone decide: "lpr7610" gives kx7610e without the prefix or the letters after the
    // number, while the incomplete 731 finds nothing.
    const ModelCase cases[] = {
        {"vdpapertoollpr_kx7310e", "kx7310e"},
        {"vdpapertoollpr_kx7620em", "kx7620em"},
        {"/opt/vandrel/Quilby/kx7650emvc/lpd/vdpapertoollpr_kx7650emvc", "kx7650emvc"},
        {"/usr/7520/vdpapertoollpr_kx7510e", "kx7510e"},  // two numbers: 7510 comes first in the table
        {"lpr7610", "kx7610e"},
        {"vdpapertoollpr", nullptr},
        {"vdpapertoollpr_kx731", nullptr},
    };
    for (const auto& c : cases) {
        const ModelName* model = FindModel(c.programName);
        if (c.model == nullptr) {
            EXPECT_EQ(model, nullptr) << c.programName;
        } else {
            // Stops the test here on a null result, because the next line dereferences the
            // pointer.
            ASSERT_NE(model, nullptr) << c.programName;
            EXPECT_STREQ(model->model, c.model) << c.programName;
        }
    }
}

}  // namespace
