#!/usr/bin/env bash
# quilby beside LPrint (Debian's lprint, its 4-inch 300 dpi ZPL driver) and
# beside a PAPPL server whose driver does nothing with its lines (the floor
# any PAPPL application pays): the same 4 x 6 inch label as PWG raster and
# PNG, 20 jobs of each, time to completed (median, p90) and server CPU per
# job, a 20-page job per page, and the servers' peak memory for a 1-page and
# a 20-page job; then the labels per second of one printer and of four
# printers of one server at once, quilby and LPrint, each server held to the
# two least busy CPUs and then free to use them all. The servers run
# privately on 127.0.0.1 and print to files. Under a minute once built. Not
# part of the tests.
#
#   scripts/bench-quilby.sh [--jobs N] [--profile quilby|floor|lprint [--png]]
#                           [--throughput [--throughput-jobs N] [--profile quilby|lprint]]
#
# --profile runs only that server's PWG label jobs (--png: its PNG label's), after printing its PID
# and waiting 2 s, for perf record -p or strace -c -f -p. --throughput runs only the labels per
# second (N jobs per printer, 40 unless given); with --profile, only that server's rows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=build-bench-quilby
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BENCH=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target vdbench_quilby_lprint vdbench_pappl_floor > /dev/null
"$build/bench/vdbench_quilby_lprint" "$@"
