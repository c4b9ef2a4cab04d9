#!/usr/bin/env bash
# The speed bench through CUPS: one private scheduler on 127.0.0.1 with the
# driver's 102 x 152 mm queue, CUPS' own Zebra ZPL queue (300 dpi, 4 x 6 in)
# and a queue with the driver's PPD whose filter only copies the raster; the
# same documents on each in interleaved rounds, medians from lp to job
# completed, and the CPU time of the driver's CUPS filter and print filter
# per sheet. Runs as root (the scheduler runs the filters as user lp). A few
# minutes on two cores. Not part of the tests.
#
#   scripts/bench-cups.sh [ROUNDS]      (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=build-bench-cups
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BENCH=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target vdbench_cups > /dev/null
"$build/bench/vdbench_cups" "$@"
