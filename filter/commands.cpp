// Printer function table and command headers.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/commands.h"

int SetPrintFunctionTable()
{
    return 0;
}

void ClearPrintFunctionTable()
{
}

int StartJob(PrintJobParams&)
{
    return 1;
}

int EndJob()
{
    return 0;
}

int StartPage(int)
{
    return 0;
}

int EndPage(int16_t)
{
    return 0;
}

int FlushBuffer(SendBuffer&)
{
    return 1;
}
