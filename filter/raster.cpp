// Raster line encoding: each ink line of a block becomes one raster line
// command ("g", 00, count, data) of the 1280-dot head, appended to the send
// buffer. All working storage is fixed and reused for every group of lines.
#include "filter/raster.h"

#include <algorithm>
#include <cstring>

#include "filter/halftone.h"
#include "filter/lineadjust.h"
#include "filter/packbits.h"
#include "filter/tone.h"

namespace {

constexpr uint8_t kRasterCommand = 0x67;  // "g"

// Lines halftoned together.
constexpr int kGroupLines = 32;

// The command being built, the halftoned head lines of a group, and the
// lines the line adjuster gives back.
uint8_t g_Command[kRasterCommandMax];
uint8_t g_HeadLines[kGroupLines][kHeadLineBytes];
uint8_t g_Adjusted[2][kHeadLineBytes];

struct CommandShape {
    int rasterBytes;  // data bytes of an uncompressed command
    bool compress;
};

void SendHeadLine(const uint8_t* line, CommandShape shape)
{
    std::memcpy(g_Command + kRasterHeaderBytes, line, kHeadLineBytes);
    g_Command[2] = static_cast<uint8_t>(shape.rasterBytes);
    int32_t length = shape.rasterBytes + kRasterHeaderBytes;
    if (shape.compress) {
        int packed = length;
        CompressLine(g_Command, &packed);
        length = packed;
    }
    SendBufferAppend(length, g_Command);
}

}  // namespace

int SendBlock(PrintJobParams& params)
{
    if (params.pMedia == nullptr || params.pBlockData == nullptr)
        return 0;
    const MediaRecord& media = *params.pMedia;
    const int lineBytes = params.nLineBytes;
    // A line never gives more pixels than it holds.
    const int width = std::min<int>(params.nPrintWidth, lineBytes);
    const int lines = params.nBlockLines;
    const int32_t firstLine = params.nLineOffset;
    const int32_t printLength = params.nPrintLength;
    const bool adjust = params.nVladst != 0;
    const CommandShape shape{std::min<int>(media.nRasterBytes & 0xFF, kHeadLineBytes), params.nCompress != 0};

    g_Command[0] = kRasterCommand;
    g_Command[1] = 0x00;
    if (adjust)
        StartLineAdjust();

    // The lines within the printable length, a group at a time: mirror and
    // tone each line, halftone the group, then adjust and send line by line.
    const int count = std::clamp<int32_t>(printLength - firstLine, 0, lines);
    for (int j = 0; j < count; j += kGroupLines) {
        const int group = std::min(kGroupLines, count - j);
        uint8_t* first = params.pBlockData + static_cast<size_t>(j) * static_cast<size_t>(lineBytes);
        for (int k = 0; k < group; ++k) {
            uint8_t* values = first + static_cast<size_t>(k) * static_cast<size_t>(lineBytes);
            if (params.nMirror != 0)
                std::reverse(values, values + width);
            ApplyTone(values, width, params.nBrightness, params.nContrast);
        }
        HalftoneLines(first, static_cast<size_t>(lineBytes), g_HeadLines, group, firstLine + j,
                      media.nRightOffsetDots, static_cast<uint16_t>(width), params.nHalftone);
        for (int k = 0; k < group; ++k) {
            if (!adjust)
                SendHeadLine(g_HeadLines[k], shape);
            else if (AdjustLine(g_HeadLines[k], g_Adjusted[0]))
                SendHeadLine(g_Adjusted[0], shape);
        }
    }

    if (adjust) {
        const int held = FinishLineAdjust(g_Adjusted);
        for (int k = 0; k < held; ++k)
            SendHeadLine(g_Adjusted[k], shape);
    }
    return 0;
}
