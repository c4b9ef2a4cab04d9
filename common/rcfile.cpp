// The rc file and the definition file.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "common/rcfile.h"

bool ReadLine(char*, int, FILE*)
{
    return false;
}

void RemoveBlanks(char*)
{
}

int LoadRcFile(const char*, RcInfo*)
{
    return 1;
}

int LoadFuncFile(const char*, RcInfo*, CustomTapeList&)
{
    return 1;
}

bool ParseCustomTapeLine(const char*, char*, char*)
{
    return false;
}

void AddCustomTape(CustomTapeList&, const char*, const char*)
{
}

int SaveRcFile(const char*, const RcInfo*, const CustomTapeList&)
{
    return 1;
}
