// The custom label record builder shared by the filter and the LPRng paper
// size tool.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/labelrecord.h"

int64_t RoundScaled(int64_t x, int)
{
    return x;
}

int BuildCustomLabelRecord(CustomLabelRecord&, const LabelRecordHeader&, const LabelGeometry&, int, int, int,
                           uint8_t, uint8_t)
{
    return 0;
}

int FindCustomLabelName(const char*, char*, const char*)
{
    return 0;
}
