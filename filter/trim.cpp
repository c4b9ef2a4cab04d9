// Page trimming and rotation.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/trim.h"

void TrimPage(FilterArgs&, int)
{
}

void RotatePage(FILE*, PrintJobParams&, int)
{
}

int CountLeadingBytes(const uint8_t*, int, uint8_t)
{
    return 0;
}
