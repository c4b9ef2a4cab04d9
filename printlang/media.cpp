// The media tables: the 21 built-in media, the custom label record, the
// look-up by keyword and the reader of ImagingArea and PaperDimension.
#include "printlang/media.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/debuglog.h"
#include "common/paths.h"
#include "printlang/labelrecord.h"
#include "printlang/printhead.h"

// Columns: name, type, width, length, print width, print length, left margin,
// top margin, left offset, area width, right offset, raster bytes, width mm,
// length mm, energy rank. The values are the media's own; they do not all
// follow from one another.
constexpr MediaRecord MediaTable[kMediaTableRows] = {
    {"102X1", 10, 1200, 0, 1164, 0, 18, 0, 58, 1164, 58, 160, 102, 0, 9},
    {"90X1", 10, 1063, 0, 1027, 0, 18, 0, 126, 1027, 126, 160, 90, 0, 9},
    {"76X1", 10, 897, 0, 861, 0, 18, 0, 209, 861, 209, 160, 76, 0, 9},
    {"60X1", 10, 708, 0, 673, 0, 18, 35, 304, 673, 303, 160, 60, 0, 9},
    {"58X1", 10, 685, 0, 650, 0, 18, 0, 315, 650, 315, 160, 58, 0, 8},
    {"102x152", 11, 1200, 1800, 1164, 1728, 18, 35, 58, 1164, 58, 160, 102, 152, 9},
    {"102x50", 11, 1200, 589, 1164, 519, 18, 35, 58, 1164, 58, 160, 102, 50, 9},
    {"76x26", 11, 900, 302, 864, 232, 18, 35, 208, 864, 208, 160, 76, 26, 9},
    {"60x100", 11, 708, 1181, 673, 1109, 18, 35, 304, 673, 303, 160, 60, 100, 9},
    {"60x100PP", 11, 708, 1181, 673, 1109, 18, 35, 304, 673, 303, 160, 60, 100, 13},
    {"60x80", 11, 708, 945, 673, 873, 18, 35, 304, 673, 303, 160, 60, 80, 9},
    {"60x80PP", 11, 708, 945, 673, 873, 18, 35, 304, 673, 303, 160, 60, 80, 13},
    {"60x60", 11, 708, 708, 673, 673, 18, 35, 304, 673, 303, 160, 60, 60, 9},
    {"60x60PP", 11, 708, 708, 673, 673, 18, 35, 304, 673, 303, 160, 60, 60, 13},
    {"51x26", 11, 600, 302, 564, 232, 18, 35, 358, 564, 358, 160, 51, 26, 9},
    {"50x35ALC", 11, 590, 413, 554, 342, 18, 35, 363, 554, 363, 160, 50, 35, 10},
    {"50x30", 11, 590, 354, 554, 283, 18, 35, 363, 554, 363, 160, 50, 30, 9},
    {"40x60", 11, 472, 708, 436, 637, 18, 35, 422, 436, 422, 160, 40, 60, 9},
    {"40x50", 11, 472, 590, 436, 519, 18, 35, 422, 436, 422, 160, 40, 50, 9},
    {"40x40", 11, 472, 472, 436, 401, 18, 35, 422, 436, 422, 160, 40, 40, 9},
    {"30x30", 11, 354, 354, 318, 318, 18, 35, 481, 318, 481, 160, 30, 30, 9},
    {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

constexpr int kDefaultLabelRow = 5;        // "102x152"
constexpr int kDefaultTapeRow = 0;         // "102X1"
constexpr int kWidestTapePrint = 1164;     // printable width of "102X1"
constexpr uint16_t kRasterBytes = kHeadLineBytes;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Truncation toward zero into an integer; values beyond the integer range
// (and not-a-number) cannot come from real label sizes and give 0.
int64_t TruncToInteger(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated > -9.0e18 && truncated < 9.0e18))
        return 0;
    return static_cast<int64_t>(truncated);
}

// Points (1/72 inch) to dots at 300 dots per inch, in tenths first and then
// rounded half away from zero.
uint16_t PointsToDots(double points)
{
    return static_cast<uint16_t>(RoundScaled(TruncToInteger(points / 72 * 3000), 1));
}

uint8_t PointsToMillimetres(double points)
{
    return static_cast<uint8_t>(RoundScaled(TruncToInteger(points / 72 * 25.4 * 10), 1));
}

// Skips the file's header line and returns, in line, the first later line
// that holds key anywhere. False when the file ends first.
bool FindEntryLine(FILE* file, const char* key, char* line)
{
    if (ReadRawLine(line, file) == 0)
        return false;
    while (ReadRawLine(line, file) != 0) {
        if (std::strstr(line, key) != nullptr)
            return true;
    }
    return false;
}

void ReadPaperDimension(MediaRecord& media, const char* model, const char* key)
{
    FilePtr file(std::fopen(FormatSystemPath("/opt/vandrel/Quilby/%s/inf/PaperDimension", model).c_str(), "r"));
    if (!file)
        return;
    char line[kRawLineSize];
    if (!FindEntryLine(file.get(), key, line))
        return;
    char name[kRawLineSize];
    float width = 0;
    float length = 0;
    if (std::sscanf(line, "%2047s\t%f\t%f\n", name, &width, &length) < 3)
        return;
    media.nWidthDots = PointsToDots(width);
    media.nLengthDots = PointsToDots(length);
    media.nRasterBytes = kRasterBytes;
    media.nWidthMm = PointsToMillimetres(width);
    media.nLengthMm = PointsToMillimetres(length);
}

void ReadImagingArea(MediaRecord& media, const char* model, const char* key)
{
    FilePtr file(std::fopen(FormatSystemPath("/opt/vandrel/Quilby/%s/inf/ImagingArea", model).c_str(), "r"));
    if (!file)
        return;
    char line[kRawLineSize];
    if (!FindEntryLine(file.get(), key, line))
        return;
    char name[kRawLineSize];
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    if (std::sscanf(line, "%2047s\t%f\t%f\t%f\t%f\n", name, &x0, &y0, &x1, &y1) < 5)
        return;
    // The key names the medium; a key longer than the field is cut.
    std::memset(media.szMediaName, 0, sizeof media.szMediaName);
    std::strncpy(media.szMediaName, key, sizeof media.szMediaName - 1);
    media.nMediaType = kMediaContinuous;
    media.nPrintWidthDots = PointsToDots(static_cast<double>(x1) - static_cast<double>(x0));
    media.nPrintLengthDots = PointsToDots(static_cast<double>(y1) - static_cast<double>(y0));
    media.nLeftMarginDots = PointsToDots(x0);
    media.nTopMarginDots = PointsToDots(y0);
    media.nAreaWidthDots = media.nPrintWidthDots;
    // The printable area sits on the head line centred with the medium.
    media.nLeftOffsetDots =
        static_cast<uint16_t>(media.nLeftMarginDots - (static_cast<int>(media.nWidthDots) - kHeadDots) / 2);
    media.nRightOffsetDots = static_cast<uint16_t>(kHeadDots - media.nPrintWidthDots - media.nLeftOffsetDots);
}

}  // namespace

const MediaRecord* LookupMedia(const char* keyword, int width, int /*length*/)
{
    if (keyword == nullptr)
        return &MediaTable[kDefaultLabelRow];
    const size_t length = std::strlen(keyword);
    for (const MediaRecord& media : MediaTable) {
        if (std::strncmp(media.szMediaName, keyword, length) == 0)
            return &media;
    }
    return width <= kWidestTapePrint ? &MediaTable[kDefaultTapeRow] : &MediaTable[kDefaultLabelRow];
}

int LoadCustomMedia(MediaRecord& media, const char* model, const char* key)
{
    TraceEnter("rastertovandrelqb1", "LoadCustomMedia");
    if (model == nullptr || key == nullptr)
        return -1;
    media = MediaTable[kDefaultLabelRow];
    ReadPaperDimension(media, model, key);
    ReadImagingArea(media, model, key);
    return 0;
}

int ReadRawLine(char* buffer, FILE* stream)
{
    int stored = 0;
    int c = 0;
    while ((c = std::getc(stream)) != EOF) {
        if (stored == kRawLineSize - 1) {
            // The buffer is full: the rest of this line is dropped.
            while (c != '\n' && c != EOF)
                c = std::getc(stream);
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[stored] = '\0';
    return stored;
}
