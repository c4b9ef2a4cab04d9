// Halftoning.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/halftone.h"

int HalftoneLine(const uint8_t*, uint8_t*, int32_t, uint16_t, uint16_t, int16_t)
{
    return 0;
}
