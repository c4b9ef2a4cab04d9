// Raster line encoding.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/raster.h"

int SendBlock(PrintJobParams&)
{
    return 0;
}
