// The settings record and its item table with item access and validation.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "common/params.h"

RcInfo g_RcInfo{};

void ResetRcInfo()
{
}

int GetParamType(int, const RcInfo*)
{
    return 3;
}

int GetParamValue(int, const RcInfo*)
{
    return -1;
}

int SetNumericalParam(int, const char*, RcInfo*, int)
{
    return -3;
}

int SetSelectionParam(int, const char*, RcInfo*, int)
{
    return -1;
}

int FindParamByOption(const char*)
{
    return -1;
}

int ParseParamLine(const char*, char*)
{
    return -2;
}

int GetParamItemValue(int, const RcInfo*, char*, int)
{
    return -1;
}

int IsValueInList(int, const char*, const char*)
{
    return 0;
}
