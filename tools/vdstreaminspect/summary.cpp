// Short human-readable descriptions of a checked printer command stream: what
// the printer is told about the medium and how each sheet is printed.
#include "tools/vdstreaminspect/summary.h"

#include <cstdio>
#include <string_view>

namespace vdinspect {

namespace {

// Turns the values collected by ParseStream into single lines of text, without checking the stream
// again. DescribeSheet joins its own pieces with those of DescribeCut and DescribeDots, and
// DescribeLabelRecord does the same job for the medium. All of them build on Format, which cuts
// each piece at 511 characters, so long lines are assembled from several calls.
std::string Format(const char* format, auto... values)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The kind is a raw byte of the label record that the parser does not restrict, so the default
// case can be reached.
const char* KindName(int kind)
{
    switch (kind) {
    case 0:
        return "continuous tape";
    case 1:
        return "die-cut labels";
    case 2:
        return "media with marks";
    default:
        return "unknown kind";
    }
}

std::string DescribeCut(const SheetInfo& sheet)
{
    std::string text = sheet.autoCut ? "auto cut" : "no auto cut";
    if (!sheet.hasCutCommands)
        return text + " (strip sheet: no cut commands)";
    text += Format(", cut count %d", sheet.cutCount);
    text += sheet.cutAtEnd ? ", cut at end" : ", no cut at end";
    return text;
}

std::string DescribeDots(const SheetInfo& sheet)
{
    // Leaves before the ranges are printed, as they are still -1 on a blank sheet.
    if (sheet.dots == 0)
        return "no dots";
    // The cast makes the 64-bit count match %llu on platforms where uint64_t is another type.
    return Format("%llu dots on head dots %d-%d, lines %d-%d", static_cast<unsigned long long>(sheet.dots),
                  sheet.firstDot, sheet.lastDot, sheet.firstInkedLine, sheet.lastInkedLine);
}

}  // namespace

std::string DescribeLabelRecord(const LabelRecordInfo& label)
{
    std::string text = Format("label record: %s, \"%s\" / \"%s\", %d mm x %d mm, energy rank %d", KindName(label.kind),
                              label.sizeTextMm.c_str(), label.sizeTextInch.c_str(), label.widthMm, label.lengthMm,
                              label.energyRank);
    text += Format(", printable %d x %d dots at head offset %d, pitch %d, top %d, bottom %d", label.printWidthDots,
                   label.printLengthDots, label.offsetDots, label.pitchDots, label.topDots, label.bottomDots);
    // Mark values are shown only for kind 2.
    if (label.kind == 2)
        text += Format(", mark %d dots at offset %d", label.markLengthDots, label.markOffsetDots);
    return text;
}

std::string DescribeSheet(size_t index, const SheetInfo& sheet)
{
    // Sheets are numbered from 1, matching the picture file names.
    std::string text = Format("sheet %zu (offset %zu): %s, %d mm wide", index + 1, sheet.offset,
                              sheet.mediaType == 0x0A ? "continuous tape" : "die-cut labels", sheet.widthMm);
    if (sheet.mediaType == 0x0B)
        text += Format(", %d mm long", sheet.lengthMm);
    text += Format("; %u lines", sheet.lines);
    // A difference is only mentioned, not treated as an error: 300 announced and 298 received
    // prints "298 lines (header announces 300)".
    if (sheet.lines != sheet.announcedLines)
        text += Format(" (header announces %u)", sheet.announcedLines);
    text += sheet.compressed ? "; compression on" : "; compression off";
    text += "; " + DescribeCut(sheet);
    text += Format("; feed %d dots", sheet.feedDots);
    text += sheet.quality ? "; quality first" : "; speed first";
    if (sheet.peeler)
        text += "; peeler";
    text += "; " + DescribeDots(sheet);
    // The parser stores only 0C or 1A here, so anything else than 1A means more sheets.
    text += sheet.endByte == 0x1A ? "; last sheet" : "; more sheets follow";
    return text;
}

}  // namespace vdinspect
