// Job settings and media selection.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/settings.h"

int LoadJobSettings(PrintJobParams&, FilterArgs&)
{
    return 1;
}

int BuildJobParams(PrintJobParams&, RcInfo&, FilterArgs&)
{
    return 1;
}

int SelectMedia(const char*, PrintJobParams&, RcInfo&)
{
    return 1;
}
