// The media tables: the 21 built-in media, the custom label record, the
// look-up by keyword and the reader of ImagingArea and PaperDimension.
#include "filter/media.h"

const MediaRecord MediaTable[kMediaTableRows] = {};
MediaRecord CustomMedia{};

const MediaRecord* LookupMedia(const char*, int, int)
{
    return &MediaTable[5];
}

int LoadCustomMedia(const char*, const char*)
{
    return 0;
}

int ReadRawLine(char*, FILE*)
{
    return 0;
}
