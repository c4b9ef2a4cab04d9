// Tone adjustment: brightness and contrast lookup tables, built once per job,
// applied to every ink value of a line.
#include "printlang/tone.h"

namespace {

uint8_t Clamp(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace

void BuildBrightnessTable(ToneTable& table, int16_t brightness)
{
    const int shift = (brightness * 255) / 128;
    for (int i = 0; i < 256; ++i)
        table[i] = Clamp(i + shift);
}

void BuildContrastTable(ToneTable& table, int16_t contrast)
{
    for (int i = 0; i < 256; ++i)
        table[i] = Clamp(i + (contrast * (i - 128)) / 100);
}

void BuildToneTables(ToneTables& tables, int16_t brightness, int16_t contrast)
{
    BuildBrightnessTable(tables.brightness, brightness);
    BuildContrastTable(tables.contrast, contrast);
}

void ApplyTone(const ToneTables& tables, uint8_t* values, int count, int16_t brightness, int16_t contrast)
{
    if (values == nullptr || count <= 0 || (brightness == 0 && contrast == 0))
        return;
    // Both steps composed into one lookup per value; no ink and full ink keep
    // their brightness.
    uint8_t tone[256];
    for (int v = 0; v < 256; ++v) {
        uint8_t adjusted = static_cast<uint8_t>(v);
        if (brightness != 0 && v != 0 && v != 255)
            adjusted = tables.brightness[v];
        if (contrast != 0)
            adjusted = tables.contrast[adjusted];
        tone[v] = adjusted;
    }
    for (int i = 0; i < count; ++i)
        values[i] = tone[values[i]];
}
