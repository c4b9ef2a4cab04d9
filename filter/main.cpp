// rastertovandrelqb1: the print filter. P6 or P5 page images in, the printer's
// raster command stream out; all the work is in the filter library.
#include "filter/args.h"

int main(int argc, char** argv)
{
    return FilterMain(argc, argv);
}
