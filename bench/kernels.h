// The filter's per-pixel steps run on their own over a made-up label: each
// kernel converts, adjusts, halftones, places, widens or packs one 1164-dot
// line, and a page is 1800 such lines.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "printlang/raster.h"
#include "printlang/records.h"

namespace vdbench {

// The label in every form a kernel starts from.
struct PageWork {
    int width = 0;
    int lines = 0;
    std::vector<uint8_t> samples;                        // three per pixel, as read
    std::vector<uint8_t> ink;                            // one ink value per pixel
    std::vector<uint8_t> scratch;                        // ink values a kernel may change
    std::vector<std::array<uint8_t, 160>> headLines;     // the label diffused onto the head
    std::vector<uint8_t> block;                          // block buffer for the whole encoder
    PrintJobParams params{};
    std::shared_ptr<RasterState> raster = std::make_shared<RasterState>();  // the encoder's job state
    std::shared_ptr<SendBuffer> buffer;                                     // flushed into spool
    std::shared_ptr<FILE> spool;                                            // the null device
};

// The label of width x lines dots with every form filled in.
PageWork MakePageWork(int width, int lines);

using LineKernel = void (*)(PageWork& work, int line);

struct Kernel {
    const char* name;
    LineKernel run;   // one line; a page is every line in order
};

// Ink conversion, tone, the three halftone methods (the binary threshold is
// the placement of dots on the head line with the least work besides; error
// diffusion one line at a time and as the encoder runs it, many lines at a
// time), mirroring, the vertical line adjustment and PackBits.
const std::vector<Kernel>& Kernels();

// Runs a kernel over every line of the page.
void RunPage(const Kernel& kernel, PageWork& work);

// The raster encoder on the whole page, block by block, as the filter runs
// it: error diffusion with compression into a send buffer that is emptied
// into nothing.
void EncodePage(PageWork& work, int16_t halftone, bool compress);

}  // namespace vdbench
