// Tone adjustment: the brightness and contrast tables of the job and their
// application to ink values.
#pragma once

#include <cstdint>

using ToneTable = uint8_t[256];
extern ToneTable g_BrightnessTable;
extern ToneTable g_ContrastTable;

// Fills the brightness table (table == g_BrightnessTable) or the contrast
// table from value. Returns 0.
int BuildToneTable(ToneTable& table, int16_t value);

void ApplyTone(uint8_t* values, int count, int16_t brightness, int16_t contrast);
