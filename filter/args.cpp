// The filter's entry: command line and start-up order.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/args.h"

int ParseCommandLine(int, char**, FilterArgs&)
{
    return 2;
}

int FilterMain(int, char**)
{
    return 2;
}
