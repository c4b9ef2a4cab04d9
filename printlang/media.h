// The media the filter knows: one medium described in printer dots, the 21
// built-in media, and the record of the current job's custom label.
#pragma once

#include <cstdint>
#include <cstdio>

struct MediaRecord {
    char szMediaName[16];
    uint16_t nMediaType;        // low byte 10 continuous tape, 11 die-cut labels
    uint16_t nWidthDots;
    uint16_t nLengthDots;
    uint16_t nPrintWidthDots;
    uint16_t nPrintLengthDots;
    uint16_t nLeftMarginDots;
    uint16_t nTopMarginDots;
    uint16_t nLeftOffsetDots;
    uint16_t nAreaWidthDots;
    uint16_t nRightOffsetDots;
    uint16_t nRasterBytes;
    uint8_t nWidthMm;
    uint8_t nLengthMm;
    uint16_t nEnergyRank;
};
static_assert(sizeof(MediaRecord) == 42, "MediaRecord is a 42-byte record");

constexpr uint8_t kMediaContinuous = 0x0A;
constexpr uint8_t kMediaDieCut = 0x0B;

constexpr int kMediaTableRows = 22;
extern const MediaRecord MediaTable[kMediaTableRows];

inline bool IsContinuousTape(const MediaRecord* media)
{
    return media != nullptr && (media->nMediaType & 0xFF) == kMediaContinuous;
}

// The built-in medium whose name begins with keyword (nullptr: "102x152");
// when none matches, "102X1" for widths up to 1164 dots, else "102x152".
const MediaRecord* LookupMedia(const char* keyword, int width, int length);

// Makes media the custom label record for key: a copy of "102x152" with what
// the model's PaperDimension and ImagingArea entries for key give. Returns
// -1 (media untouched) when an argument is missing, else 0.
int LoadCustomMedia(MediaRecord& media, const char* model, const char* key);

// Reads one line byte by byte into a 2048-byte buffer, keeping its line feed;
// returns the bytes stored, 0 at end of stream. Longer lines are cut.
constexpr int kRawLineSize = 2048;
int ReadRawLine(char* buffer, FILE* stream);
