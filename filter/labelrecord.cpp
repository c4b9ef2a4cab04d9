// The custom label record builder shared by the filter and the LPRng paper
// size tool.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/labelrecord.h"

#include <cmath>

// x / 10^p rounded half away from zero; the powers of ten are taken in
// floating point and truncated to integers.
int64_t RoundScaled(int64_t x, int p)
{
    if (p <= 0)
        return x;
    const auto scale = static_cast<int64_t>(std::pow(10.0, p));
    const int64_t half = 5 * static_cast<int64_t>(std::pow(10.0, p - 1));
    return x >= 0 ? (x + half) / scale : (x - half) / scale;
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
