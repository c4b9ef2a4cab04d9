// The filter's per-pixel steps on a made-up label, one 1164-dot line at a
// time, with the inputs each step sees in a real job.
#include "bench/kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench/labelpage.h"
#include "printlang/halftone.h"
#include "printlang/ink.h"
#include "printlang/lineadjust.h"
#include "printlang/media.h"
#include "printlang/packbits.h"
#include "printlang/raster.h"
#include "printlang/sendbuffer.h"
#include "printlang/tone.h"

namespace vdbench {

namespace {

// Prepares one label in every form the steps need, then lets each step run on a single line or the
// encoder on the whole page. Steps read their input from the prepared page and not from the step
// listed before them, so they can be timed apart. Conversion, tone and mirroring work on a scratch
// copy, which keeps the ink values intact for halftoning and encoding. Lines have to be run in
// rising order from 0, because line adjustment and grouped diffusion act at block and group
// boundaries.
constexpr int kBlockLines = 512;
constexpr uint16_t kRightOffset = 58;   // 102 mm tape
constexpr int16_t kBrightness = -20;    // the Brightness setting 20
constexpr int16_t kContrast = 30;

constexpr int kGroupLines = 32;

// The steps' output goes to these shared buffers and is overwritten by later calls, so two steps
// must not run at the same time.
uint8_t g_HeadLine[kHeadLineBytes];
uint8_t g_Group[kGroupLines][kHeadLineBytes];
uint8_t g_Held[2][kHeadLineBytes];
uint8_t g_Command[kRasterCommandMax];

const uint8_t* InkLine(const PageWork& work, int line)
{
    return work.ink.data() + size_t(line) * size_t(work.width);
}

uint8_t* ScratchLine(PageWork& work, int line)
{
    return work.scratch.data() + size_t(line) * size_t(work.width);
}

void ConvertLine(PageWork& work, int line)
{
    const size_t at = size_t(line) * size_t(work.width);
    ConvertToInk(work.samples.data() + 3 * at, work.scratch.data() + at, size_t(work.width));
}

void ToneLine(PageWork& work, int line)
{
    ApplyTone(work.raster->tone, ScratchLine(work, line), work.width, kBrightness, kContrast);
}

void HalftoneWith(PageWork& work, int line, int16_t method)
{
    // Cleared as in MakePageWork, so that bytes the halftone does not write hold nothing of an
    // earlier line.
    std::memset(g_HeadLine, 0, sizeof g_HeadLine);
    HalftoneLine(work.raster->diffusion, InkLine(work, line), g_HeadLine, line, kRightOffset, static_cast<uint16_t>(work.width), method);
}

void BinaryLine(PageWork& work, int line)
{
    HalftoneWith(work, line, kHalftoneBinary);
}

void DitherLine(PageWork& work, int line)
{
    HalftoneWith(work, line, kHalftoneDither);
}

void DiffuseLine(PageWork& work, int line)
{
    HalftoneWith(work, line, kHalftoneErrorDiffusion);
}

// As the encoder runs it: 32 lines at a time, the work of a group done at
// its first line.
void DiffuseGroup(PageWork& work, int line)
{
    if (line % kGroupLines != 0)
        return;
    // The last group may be short: of 1800 lines, the one starting at 1792 has 8.
    const int lines = std::min(kGroupLines, work.lines - line);
    HalftoneLines(work.raster->diffusion, InkLine(work, line), size_t(work.width), g_Group, lines, line, kRightOffset,
                  static_cast<uint16_t>(work.width), kHalftoneErrorDiffusion);
}

// Reverses the scratch line in place, so a second run on the same line puts it back.
void MirrorLine(PageWork& work, int line)
{
    uint8_t* values = ScratchLine(work, line);
    std::reverse(values, values + work.width);
}

// The adjuster holds lines within a block of 512 and lets them go at its end.
void AdjustHeadLine(PageWork& work, int line)
{
    if (line % kBlockLines == 0)
        StartLineAdjust(work.raster->lineAdjust);
    AdjustLine(work.raster->lineAdjust, work.headLines[size_t(line)].data(), g_Held[0]);
    // The second test closes a short last block: with 1800 lines the blocks end at 511, 1023, 1535
    // and 1799.
    if (line % kBlockLines == kBlockLines - 1 || line == work.lines - 1)
        FinishLineAdjust(work.raster->lineAdjust, g_Held);
}

void PackLine(PageWork& work, int line)
{
    // The whole command is written anew on each call, because CompressLine gets the buffer and a
    // pointer to its length and may change both. The third byte is the number of data bytes that
    // follow the header.
    g_Command[0] = 0x67;
    g_Command[1] = 0x00;
    g_Command[2] = kHeadLineBytes;
    std::memcpy(g_Command + kRasterHeaderBytes, work.headLines[size_t(line)].data(), kHeadLineBytes);
    int length = kHeadLineBytes + kRasterHeaderBytes;
    CompressLine(g_Command, &length);
}

}  // namespace

// Fills a page in the order of its dependencies: samples, ink from the samples, head lines from
// the ink. Width and lines must each fit in 16 bits, as the job parameters store them that way.
// Aborts if the send buffer cannot be allocated.
PageWork MakePageWork(int width, int lines)
{
    PageWork work;
    work.width = width;
    work.lines = lines;
    work.samples = LabelSamples(width, lines, 1);
    const size_t pixels = size_t(width) * size_t(lines);
    work.ink.resize(pixels);
    ConvertToInk(work.samples.data(), work.ink.data(), pixels);
    work.scratch = work.ink;
    work.headLines.resize(size_t(lines));
    for (int line = 0; line < lines; ++line) {
        auto& head = work.headLines[size_t(line)];
        head.fill(0);
        // These diffused lines are the input of the line adjustment and PackBits steps.
        HalftoneLine(work.raster->diffusion, InkLine(work, line), head.data(), line, kRightOffset, static_cast<uint16_t>(width),
                     kHalftoneErrorDiffusion);
    }
    work.block.resize(size_t(kBlockLines) * size_t(width));

    PrintJobParams& params = work.params;
    params.pMedia = &MediaTable[0];   // "102X1"
    params.nWidth = static_cast<uint16_t>(width);
    params.nLength = static_cast<uint16_t>(lines);
    params.nLineBytes = static_cast<uint16_t>(width);
    params.nPrintWidth = static_cast<uint16_t>(width);
    params.nPrintLength = static_cast<uint16_t>(lines);
    // Points into work.block, which must therefore not be resized from here on.
    params.pBlockData = work.block.data();
    // The deleter releases what AllocSendBuffer took before the object itself goes, and is in
    // place before that call is made.
    work.buffer.reset(new SendBuffer{}, [](SendBuffer* buffer) {
        FreeSendBuffer(*buffer);
        delete buffer;
    });
    if (!AllocSendBuffer(*work.buffer, 1).Ok())
        std::abort();
    // A shared pointer given a deleter runs it even for the null that a failed fopen returns, and
    // fclose must not be passed null.
    work.spool.reset(std::fopen("/dev/null", "wb"), [](FILE* file) {
        if (file != nullptr)
            std::fclose(file);
    });
    return work;
}

const std::vector<Kernel>& Kernels()
{
    // Built once, so references to the entries stay valid. The names appear in the benchmark names
    // and label the callgrind dumps.
    static const std::vector<Kernel> kernels = {
        {"ink conversion", ConvertLine},
        {"tone", ToneLine},
        {"binary threshold and placement", BinaryLine},
        {"ordered dither", DitherLine},
        {"error diffusion: one line at a time", DiffuseLine},
        {"error diffusion: 32 lines at a time", DiffuseGroup},
        {"mirror", MirrorLine},
        {"vertical line adjustment", AdjustHeadLine},
        {"PackBits", PackLine},
    };
    return kernels;
}

void RunPage(const Kernel& kernel, PageWork& work)
{
    for (int line = 0; line < work.lines; ++line)
        kernel.run(work, line);
}

void EncodePage(PageWork& work, int16_t halftone, bool compress)
{
    PrintJobParams& params = work.params;
    params.nHalftone = halftone;
    params.nCompress = compress ? 1 : 0;
    // 1800 lines make three blocks of 512 and one of 264.
    for (int first = 0; first < work.lines; first += kBlockLines) {
        const int lines = std::min(kBlockLines, work.lines - first);
        // SendBlock is given this copy through params, so the page's ink is the same for every run
        // whatever happens to the block.
        std::memcpy(work.block.data(), InkLine(work, first), size_t(lines) * size_t(work.width));
        params.nLineOffset = static_cast<uint16_t>(first);
        params.nBlockLines = static_cast<uint16_t>(lines);
        if (!SendBlock(*work.raster, *work.buffer, work.spool.get(), params).Ok())
            std::abort();  // the null device takes every byte
    }
}

}  // namespace vdbench
