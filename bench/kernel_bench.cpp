// vdbench_kernels: Google Benchmark timings of the filter's per-pixel steps on
// one 1164-dot line and on a whole 1164 x 1800 label, in megapixels per
// second (the "MP/s" counter).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kernels.h"
#include "bench/labelpage.h"
#include "printlang/halftone.h"

namespace {

// Times each listed kernel by the line and by the page, and the block encoder in three settings.
// The label is built on the first call, before a timing loop starts, and then shared by reference,
// so what one benchmark writes into it is still there for the next. Every benchmark reports the
// pixels of one iteration, from which the library works out the rate.
vdbench::PageWork& Work()
{
    static vdbench::PageWork work = vdbench::MakePageWork(vdbench::kLabelWidth, vdbench::kLabelLines);
    return work;
}

void SetRate(benchmark::State& state, double pixels)
{
    // The library multiplies this by the iterations and divides by the time: 1164 pixels in 1
    // microsecond give 1164 MP/s.
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One line per iteration, going down the label so that every kind of line
// is met.
void LineBench(benchmark::State& state, const vdbench::Kernel& kernel)
{
    vdbench::PageWork& work = Work();
    int line = 0;
    for (auto _ : state) {
        kernel.run(work, line);
        // Makes the compiler assume that memory is read here, so it cannot drop writes whose
        // results nothing uses.
        benchmark::ClobberMemory();
        // Lines must go up from 0 and wrap after the last, since some kernels act only at certain
        // lines: the 32-line diffusion does a group's work at its first line and returns at once
        // for the rest.
        line = line + 1 == work.lines ? 0 : line + 1;
    }
    SetRate(state, work.width);
}

void PageBench(benchmark::State& state, const vdbench::Kernel& kernel)
{
    vdbench::PageWork& work = Work();
    for (auto _ : state) {
        vdbench::RunPage(kernel, work);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(work.width) * work.lines);
}

void EncoderBench(benchmark::State& state, int16_t halftone, bool compress)
{
    vdbench::PageWork& work = Work();
    for (auto _ : state) {
        vdbench::EncodePage(work, halftone, compress);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(work.width) * work.lines);
}

void RegisterAll()
{
    for (const vdbench::Kernel& kernel : vdbench::Kernels()) {
        benchmark::RegisterBenchmark(("line/" + std::string(kernel.name)).c_str(), LineBench, kernel);
        benchmark::RegisterBenchmark(("page/" + std::string(kernel.name)).c_str(), PageBench, kernel);
    }
    benchmark::RegisterBenchmark("page/encoder: error diffusion + PackBits", EncoderBench,
                                 int16_t{kHalftoneErrorDiffusion}, true);
    benchmark::RegisterBenchmark("page/encoder: dither", EncoderBench, int16_t{kHalftoneDither}, false);
    benchmark::RegisterBenchmark("page/encoder: binary", EncoderBench, int16_t{kHalftoneBinary}, false);
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left over is a mistake in the command
    // line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
