// Vertical line adjustment.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/lineadjust.h"

void StartLineAdjust()
{
}

bool AdjustLine(const uint8_t*, uint8_t*)
{
    return false;
}

int FinishLineAdjust(uint8_t (*)[kHeadLineBytes])
{
    return 0;
}
