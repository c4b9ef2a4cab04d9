#!/usr/bin/env bash
# The barcode quality bench: prints zint-made barcodes (Code 128, EAN-13, QR,
# DataMatrix; vector PDF on the dot grid and 203 dpi PNG) through a private
# CUPS scheduler and through a private Printer Application (quilby) with
# every halftone method, with and without edge sharpening, reads the printed
# dots with zbarimg and dmtxread, and prints the table of what decodes; then
# the tone of grey patches with and without sharpening, and small text read
# back with OCR (tesseract). Every printed sheet
# is kept as a PNG in the output directory. Runs as root (the scheduler runs
# the filters as user lp). About twelve minutes on two cores. Not part of
# the tests.
#
#   scripts/barcodes.sh [OUTPUT_DIR]      (default barcode-bench)
#   scripts/barcodes.sh OUTPUT_DIR --gtest_filter='*ThroughQuilby'   (one route)
#   scripts/barcodes.sh OUTPUT_DIR --gtest_filter='*WithPdfIntoQuilby'   (PDF straight into quilby)
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-barcode-bench}")
scripts/deps.sh
build=build-barcodes
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BENCH=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target vdbench_barcodes > /dev/null
"$build/bench/vdbench_barcodes" "$out" "${@:2}"
