// rastertovandrelcups: the driver's CUPS filter. CUPS raster in, the
// printer's command stream out; all the work is in the filter's library.
#include "tools/cupsfilter/cupsjob.h"

int main(int argc, char** argv)
{
    return CupsFilterMain(argc, argv);
}
