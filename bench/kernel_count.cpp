// vdbench_count: runs each of the filter's per-pixel steps once over a whole
// 1164 x 1800 label; under callgrind every step leaves its own counts
// ("callgrind.out.<pid>.<n>", named for the step), instruction counts that
// do not depend on the machine's load.
#include <cstdio>

#include "bench/kernels.h"
#include "bench/labelpage.h"
#include "printlang/halftone.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VD_COUNT_START() CALLGRIND_ZERO_STATS
#define VD_COUNT_STOP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define VD_COUNT_START() ((void)0)
#define VD_COUNT_STOP(name) ((void)(name))
#endif

int main()
{
    vdbench::PageWork work = vdbench::MakePageWork(vdbench::kLabelWidth, vdbench::kLabelLines);
    for (const vdbench::Kernel& kernel : vdbench::Kernels()) {
        vdbench::RunPage(kernel, work);   // first use: tables, paging in
        VD_COUNT_START();
        vdbench::RunPage(kernel, work);
        VD_COUNT_STOP(kernel.name);
    }
    vdbench::EncodePage(work, kHalftoneErrorDiffusion, true);
    VD_COUNT_START();
    vdbench::EncodePage(work, kHalftoneErrorDiffusion, true);
    VD_COUNT_STOP("encoder: error diffusion + PackBits");
    std::printf("pixels per page: %d\n", work.width * work.lines);
    return 0;
}
