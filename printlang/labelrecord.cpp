// The custom label record builder shared by the filter and the LPRng paper
// size tool, and the look-up of a custom label's name in the definition file.
#include "printlang/labelrecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/paths.h"
#include "common/rcfile.h"

namespace {

// Record offsets.
constexpr int kOffEnergy = 0;
constexpr int kOffWidthMm = 1;
constexpr int kOffLengthMm = 2;
constexpr int kOffHeadOffset = 5;
constexpr int kOffPrintWidth = 7;
constexpr int kOffPrintLength = 9;
constexpr int kOffMmText = kLabelMmTextOffset;
constexpr int kOffInchText = kLabelInchTextOffset;
constexpr int kOffPitch = 110;
constexpr int kOffTop = 114;
constexpr int kOffMarkOffset = 116;
constexpr int kOffMark = 118;
constexpr int kOffKind = 120;
constexpr int kOffBottom = 121;
constexpr int kOffOption1 = 123;
constexpr int kOffOption2 = 124;

// Truncation toward zero, saturated to the int range so that absurd sizes
// give a record instead of undefined behaviour.
int64_t Trunc(double value)
{
    // NaN is caught first because every comparison with it is false, so it would slip past both
    // limits into the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
    constexpr double kMin = static_cast<double>(std::numeric_limits<int32_t>::min());
    if (value >= kMax)
        return std::numeric_limits<int32_t>::max();
    if (value <= kMin)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(value);
}

// Keeps the low eight bits only, so a value above 255 wraps: 300 is stored as 44.
void PutByte(CustomLabelRecord& record, int offset, int64_t value)
{
    record[offset] = static_cast<uint8_t>(value & 0xFF);
}

// Stores the low 16 bits, low byte first. Negative values go out in two's complement: -5 becomes
// FB FF.
void PutWord(CustomLabelRecord& record, int offset, int64_t value)
{
    record[offset] = static_cast<uint8_t>(value & 0xFF);
    record[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A length in millimetres as printer dots at D tenths of dots per inch.
int64_t MmToDots(double mm, int64_t dotsPerTenInch)
{
    // The product is in thousandths of a dot, which the final rounding removes. For 3 mm at 300
    // dots per inch, D is 3000: 35433 thousandths give 35 dots.
    return RoundScaled(Trunc(1000.0 * mm * static_cast<double>(dotsPerTenInch) / 254.0), 3);
}

// Writes a size text into its 16-byte field, cut to 15 characters.
template <typename... Args>
void PutText(CustomLabelRecord& record, int offset, const char* format, Args... args)
{
    // The two text fields adjoin (76 to 91 and 92 to 107), so the size limit keeps a long
    // millimetre text from running into the inch text.
    std::snprintf(reinterpret_cast<char*>(record.data() + offset), kLabelTextSize, format, args...);
}

}  // namespace

int64_t RoundScaled(int64_t x, int p)
{
    if (p == 0)
        return x;
    const auto scale = static_cast<int64_t>(std::pow(10.0, p));
    const auto half = 5 * static_cast<int64_t>(std::pow(10.0, p - 1));
    // Integer division drops the fraction toward zero, so half a unit is first added away from
    // zero. With p 1, 25 becomes 30 / 10 = 3 and -25 becomes -3.
    return x >= 0 ? (x + half) / scale : (x - half) / scale;
}

// Works out the sizes in dots first, then writes the bytes that depend on the kind, then the
// common fields. Fields skipped for a kind keep the zeros the caller put there.
int BuildCustomLabelRecord(CustomLabelRecord& record, const LabelRecordHeader&, const LabelGeometry& geometry,
                           int kind, int energy, int energyGiven, uint8_t option1, uint8_t option2)
{
    const int64_t dpi = Trunc(geometry.resolution);
    const int64_t d = dpi * 10;
    // Sizes are cut to tenths of a millimetre before conversion, so 50.89 mm counts as 50.8 mm.
    const int64_t width10 = Trunc(geometry.width * 10);
    const int64_t length10 = Trunc(geometry.length * 10);

    // The quotient is in tenths of a dot. A width of 102 mm at 300 dots per inch gives 1020 * 3000
    // / 254 = 12047, rounded to 1205 dots.
    const int64_t widthDots = RoundScaled(width10 * d / 254, 1);
    const auto lengthDots = static_cast<int16_t>(RoundScaled(length10 * d / 254, 1));

    const int64_t left = MmToDots(geometry.left, d);
    const int64_t right = MmToDots(geometry.right, d);
    const int64_t top = MmToDots(geometry.top, d);
    const int64_t bottom = MmToDots(geometry.bottom, d);

    // The printable area is centred on the head as if both margins were the
    // left one.
    const int64_t centringWidth = RoundScaled(
        Trunc((static_cast<double>(width10) + geometry.left * 10 * (-2)) * static_cast<double>(d) / 254), 1);

    const auto gap = static_cast<int16_t>(MmToDots(geometry.gap, d));
    // Distance from one label start to the next: 591 dots of label (50 mm at 300 dots per inch)
    // and a 35-dot gap give 626.
    int64_t pitch = gap + lengthDots;
    const int64_t mark = MmToDots(geometry.mark, d);
    const int64_t markOffset = MmToDots(geometry.markOffset, d);

    if (kind == kKindDieCut) {
        record[kOffKind] = 1;
    } else if (kind == kKindMarks) {
        record[kOffKind] = 2;
        PutWord(record, kOffMark, mark);
        PutWord(record, kOffMarkOffset, markOffset);
        // With marks the pitch is the label length alone; the gap is left out.
        pitch = lengthDots;
    }

    // The separate flag lets a caller ask for energy 0. Without it the default depends on the
    // truncated resolution.
    if (energyGiven != 0)
        PutByte(record, kOffEnergy, energy);
    else
        record[kOffEnergy] = dpi == 203 ? 13 : 10;
    if (kind != kKindContinuous) {
        record[kOffOption1] = option1;
        record[kOffOption2] = option2;
    }

    const int64_t widthMm = Trunc(geometry.width);
    const int64_t lengthMm = Trunc(geometry.length);
    PutByte(record, kOffWidthMm, widthMm);
    PutWord(record, kOffLengthMm, lengthMm);
    PutWord(record, kOffTop, top);
    PutWord(record, kOffBottom, bottom);
    PutWord(record, kOffPrintLength, static_cast<int16_t>(lengthDots - top - bottom));
    PutWord(record, kOffPrintWidth, widthDots - left - right);
    // Half of what the centred width leaves free on the head. With 1280 head dots and a centred
    // width of 1169 the offset is 55; a label wider than the head gives a negative one.
    PutWord(record, kOffHeadOffset, (Trunc(geometry.headWidth) - centringWidth) / 2);
    PutWord(record, kOffPitch, pitch);

    // Must follow the common writes, since it replaces the pitch and print length stored above
    // with 0.
    if (kind == kKindContinuous) {
        record[kOffKind] = 0;
        PutWord(record, kOffPitch, 0);
        PutWord(record, kOffPrintLength, 0);
        PutText(record, kOffMmText, "%dmm", static_cast<int>(widthMm));
        PutText(record, kOffInchText, "%.1f\"", geometry.width / 25.4);
    } else {
        PutText(record, kOffMmText, "%dmm x %dmm", static_cast<int>(widthMm), static_cast<int>(lengthMm));
        // Inches come from the untruncated sizes: 102 by 152 mm reads 4.0" x 6.0".
        PutText(record, kOffInchText, "%.1f\" x %.1f\"", geometry.width / 25.4, geometry.length / 25.4);
    }
    return 0;
}

int FindCustomLabelName(const char* key, char* nameBuffer, const char* model)
{
    if (key == nullptr || nameBuffer == nullptr || model == nullptr)
        return 0;
    const std::string path = FormatSystemPath("/opt/vandrel/Quilby/%s/inf/vd%sfunc", model, model);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    char line[kLineSize];
    while (ReadLine(line, sizeof line, file)) {
        // The key matches anywhere in a line, even inside a longer word.
        const char* found = std::strstr(line, key);
        if (found == nullptr)
            continue;
        // The name follows the 15-character spec id and its "/".
        const size_t rest = std::strlen(found);
        // When exactly 16 characters remain, the name is copied as an empty string.
        if (rest >= kLabelNameOffset) {
            std::snprintf(nameBuffer, kLabelNameBufferSize, "%s", found + kLabelNameOffset);
        }
        // The first match ends the search even if it was too short to hold a name.
        break;
    }
    (void)std::fclose(file);  // only read: its close loses nothing
    return 0;
}
