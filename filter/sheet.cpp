// Sheet start and sheet printing.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/sheet.h"

int g_CopyIndex = 0;

int BeginSheet(FilterArgs&, int)
{
    return 1;
}

int PrintSheet(FilterArgs&, int)
{
    return 1;
}

int FinishSheet(int)
{
    return 0;
}
