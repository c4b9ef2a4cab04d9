// Entry of the settings tool vdprintconf: hands the command line to the
// tool's run and returns its result as the exit status.
#include "printconf/printconf.h"

int main(int argc, char** argv)
{
    return PrintconfMain(argc, argv);
}
