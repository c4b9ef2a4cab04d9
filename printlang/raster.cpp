// Raster line encoding: each ink line of a block becomes one raster line
// command ("g", 00, count, data) of the 1280-dot head, appended to the send
// buffer. All working storage is the job's, reused for every group of lines.
#include "printlang/raster.h"

#include <algorithm>
#include <cstring>

#include "printlang/sendbuffer.h"

namespace {

constexpr uint8_t kRasterCommand = 0x67;  // "g"

struct CommandShape {
    int rasterBytes;  // data bytes of an uncompressed command
    bool compress;
};

// Where the encoded lines go: the send buffer and, behind it, the spool file.
struct LineSink {
    SendBuffer& buffer;
    FILE* spool;
};

Status SendHeadLine(uint8_t* command, const uint8_t* line, CommandShape shape, LineSink sink)
{
    std::memcpy(command + kRasterHeaderBytes, line, kHeadLineBytes);
    command[2] = static_cast<uint8_t>(shape.rasterBytes);
    int32_t length = shape.rasterBytes + kRasterHeaderBytes;
    if (shape.compress) {
        int packed = length;
        CompressLine(command, &packed);
        length = packed;
    }
    return SendBufferAppend(sink.buffer, sink.spool, length, command);
}

}  // namespace

Status SendBlock(RasterState& state, SendBuffer& buffer, FILE* spool, PrintJobParams& params)
{
    if (params.pMedia == nullptr || params.pBlockData == nullptr)
        return {};
    const MediaRecord& media = *params.pMedia;
    const int lineBytes = params.nLineBytes;
    // A line never gives more pixels than it holds.
    const int width = std::min<int>(params.nPrintWidth, lineBytes);
    const int lines = params.nBlockLines;
    const int32_t firstLine = params.nLineOffset;
    const int32_t printLength = params.nPrintLength;
    const bool adjust = params.nVladst != 0;
    const CommandShape shape{std::min<int>(media.nRasterBytes & 0xFF, kHeadLineBytes), params.nCompress != 0};

    const LineSink sink{buffer, spool};
    uint8_t* command = state.command;
    command[0] = kRasterCommand;
    command[1] = 0x00;
    if (adjust)
        StartLineAdjust(state.lineAdjust);

    // The lines within the printable length, a group at a time: mirror and
    // tone each line, halftone the group, then adjust and send line by line.
    const int count = std::clamp<int32_t>(printLength - firstLine, 0, lines);
    for (int j = 0; j < count; j += kRasterGroupLines) {
        const int group = std::min(kRasterGroupLines, count - j);
        uint8_t* first = params.pBlockData + static_cast<size_t>(j) * static_cast<size_t>(lineBytes);
        for (int k = 0; k < group; ++k) {
            uint8_t* values = first + static_cast<size_t>(k) * static_cast<size_t>(lineBytes);
            if (params.nMirror != 0)
                std::reverse(values, values + width);
            ApplyTone(state.tone, values, width, params.nBrightness, params.nContrast);
        }
        HalftoneLines(state.diffusion, first, static_cast<size_t>(lineBytes), state.headLines, group, firstLine + j,
                      media.nRightOffsetDots, static_cast<uint16_t>(width), params.nHalftone);
        for (int k = 0; k < group; ++k) {
            Status sent;
            if (!adjust)
                sent = SendHeadLine(command, state.headLines[k], shape, sink);
            else if (AdjustLine(state.lineAdjust, state.headLines[k], state.adjusted[0]))
                sent = SendHeadLine(command, state.adjusted[0], shape, sink);
            if (!sent.Ok())
                return sent;
        }
    }

    if (adjust) {
        const int held = FinishLineAdjust(state.lineAdjust, state.adjusted);
        for (int k = 0; k < held; ++k) {
            if (Status sent = SendHeadLine(command, state.adjusted[k], shape, sink); !sent.Ok())
                return sent;
        }
    }
    return {};
}
