// Reading of a printer command stream as the print filter writes it: the job
// initialisation, the label record and every sheet with its raster lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "printlang/commands.h"
#include "printlang/labelrecord.h"
#include "printlang/printhead.h"

namespace vdinspect {

// The head and the command stream's fixed sizes, as the printer language
// defines them.
using ::kHeadDots;
using ::kHeadLineBytes;
using ::kLabelRecordSize;
using ::kZeroRunBytes;

using HeadLine = std::array<uint8_t, kHeadLineBytes>;

// The 126-byte label record of the job (ESC i U w), field by field.
struct LabelRecordInfo {
    int energyRank = 0;
    int widthMm = 0;
    int lengthMm = 0;
    int offsetDots = 0;        // printable area's offset on the head (signed)
    int printWidthDots = 0;
    int printLengthDots = 0;
    std::string sizeTextMm;
    std::string sizeTextInch;
    int pitchDots = 0;
    int topDots = 0;
    int markOffsetDots = 0;
    int markLengthDots = 0;
    int kind = 0;              // 0 continuous tape, 1 die-cut, 2 marks
    int bottomDots = 0;
    int option1 = 0;
    int option2 = 0;
};

// One sheet: its header commands, and what its raster lines held.
struct SheetInfo {
    size_t offset = 0;               // first byte of the sheet's header
    std::array<uint8_t, 10> printInfo{};
    bool quality = false;            // print information flag 40
    int mediaType = 0;               // 0x0A continuous tape, 0x0B die-cut labels
    int widthMm = 0;
    int lengthMm = 0;
    uint32_t announcedLines = 0;
    bool laterSheet = false;         // not the job's first spool file
    int mode = 0;
    bool peeler = false;
    bool autoCut = false;
    bool hasCutCommands = false;     // strip sheets of a split page carry none
    int cutCount = 0;
    bool cutAtEnd = false;
    int feedDots = 0;
    bool compressed = false;
    uint32_t lines = 0;              // raster lines received
    uint64_t dots = 0;               // dots set over all lines
    int firstDot = -1;               // lowest head dot set, -1 when blank
    int lastDot = -1;                // highest head dot set
    int firstInkedLine = -1;         // first line with a dot, -1 when blank
    int lastInkedLine = -1;
    uint8_t endByte = 0;             // 0C more sheets follow, 1A last sheet
};

struct StreamInfo {
    size_t zeroRun = 0;
    LabelRecordInfo label;
    std::vector<SheetInfo> sheets;
};

// Where a stream breaks its structure: the byte offset and what was expected.
struct StreamError {
    size_t offset = 0;
    std::string message;
};

// Receives every decoded raster line (160 bytes, dot 0 in the high bit of
// byte 0), sheet by sheet. The default does nothing.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void BeginSheet(size_t /*sheetIndex*/) {}
    virtual void Line(const HeadLine& /*line*/) {}
    virtual void EndSheet(const SheetInfo& /*sheet*/) {}
};

// Expands PackBits data into exactly out.size() bytes. Returns 0, or -1 when
// the data ends inside a run or does not give exactly that many bytes; then
// errorAt holds the offset within data where it went wrong.
int UnpackBits(std::span<const uint8_t> data, std::span<uint8_t> out, size_t& errorAt);

// Reads the whole stream. Returns 0 with info filled, or 1 with error naming
// the offset of the first byte that breaks the structure.
int ParseStream(std::span<const uint8_t> stream, StreamInfo& info, StreamError& error, LineSink* sink = nullptr);

}  // namespace vdinspect
