// Tone adjustment tables.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/tone.h"

ToneTable g_BrightnessTable{};
ToneTable g_ContrastTable{};

int BuildToneTable(ToneTable&, int16_t)
{
    return 0;
}

void ApplyTone(uint8_t*, int, int16_t, int16_t)
{
}
