// PackBits compression of raster lines.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/packbits.h"

void CompressLine(uint8_t*, int*)
{
}
