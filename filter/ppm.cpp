// Page input: P6 headers and ink values.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/ppm.h"

int ReadPageHeader(FILE*, int)
{
    return 1;
}

int ReadInkPixels(FILE*, uint8_t*, int)
{
    return -1;
}
