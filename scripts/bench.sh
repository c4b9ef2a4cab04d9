#!/usr/bin/env bash
# Measures the print filter: its per-pixel steps in megapixels per second
# (Google Benchmark) and, with --callgrind, in instructions per pixel; the
# whole program's CPU time (user + sys) on a made-up 1164 x 1800 label and a
# 20-page job, timed in the same rounds as `cat` of the same input and
# netpbm's `ppmtopgm | pamditherbw -fs` (bench/cpu_time.cpp measures each
# process tree to the microsecond); its peak memory; and a continuous
# tape of 35433 lines with trimming and rotation at full and half length;
# and the CPU time of the edge sharpening that the front ends apply to the
# page before the filter sees it.
#
#   scripts/bench.sh [--rounds N] [--callgrind] [--no-kernels]
#
# Times are medians over the rounds; each round runs every command once, so
# a load that comes and goes meets them all alike. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=11
callgrind=0
kernels=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --no-kernels) kernels=0; shift ;;
    *) echo "usage: scripts/bench.sh [--rounds N] [--callgrind] [--no-kernels]" >&2; exit 2 ;;
  esac
done

scripts/deps.sh
if [ "$callgrind" = 1 ] && ! command -v valgrind > /dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends valgrind
fi

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BENCH=ON -DVD_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
filter="$PWD/$build/filter/rastertovandrelqb1"
bench="$PWD/$build/bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p root/var/tmp root/tmp
export VD_SYSROOT="$work/root" VD_END_WAIT_MS=0
unset TMPDIR

"$bench/vdbench_pages" 1 > page.ppm
"$bench/vdbench_pages" 20 > job20.ppm
"$bench/vdbench_pages" 1 35433 > tape.ppm
"$bench/vdbench_pages" 1 17717 > halftape.ppm
printf '102X1/102mm:\t1164\t1800\n' > paperinf
printf '102X1/102mm:\t1164\t35433\n' > paperinf.tape
printf '102X1/102mm:\t1164\t17717\n' > paperinf.halftape

# rc file NAME HALFTONE COMPRESS TRIM ROTATE
rc() {
  cat > "rc.$1" <<EOF
[kx7620em]
Copies=1
CutLabel=0
CutAtEnd=OFF
Trimtape=$4
Compress=$3
Vladst=OFF
Brightness=0
Contrast=0
Halftone=$2
MirrorPrinting=OFF
RotatePrinting=$5
Peeler=OFF
Quality=SPEED
Resolution=300
Feed=0
MediaSize=102X1
Collate=OFF
EOF
}
rc error ERROR ON OFF OFF
rc dither DITHER OFF OFF OFF
rc binary BINARY OFF OFF OFF
rc tape ERROR ON ON ON

cpu="$bench/vdbench_cpu"
# The commands measured, by name: vdbench_cpu arguments ("|" joins a pipeline).
declare -A command=(
  [cat]="--in page.ppm cat"
  [netpbm]="--in page.ppm ppmtopgm | pamditherbw -fs"
  [error]="--in page.ppm $filter -pi paperinf -rc rc.error"
  [dither]="--in page.ppm $filter -pi paperinf -rc rc.dither"
  [binary]="--in page.ppm $filter -pi paperinf -rc rc.binary"
  [cat20]="--in job20.ppm cat"
  [error20]="--in job20.ppm $filter -pi paperinf -rc rc.error"
  [tape]="--in tape.ppm $filter -pi paperinf.tape -rc rc.tape"
  [halftape]="--in halftape.ppm $filter -pi paperinf.halftape -rc rc.tape"
)
order=(cat netpbm error dither binary cat20 error20 tape halftape)

# Every round runs every command once: CPU milliseconds and peak KB.
declare -A samples peaks
for ((r = 0; r < rounds; r++)); do
  for name in "${order[@]}"; do
    read -r -a args <<< "${command[$name]}"
    read -r ms kb < <("$cpu" "${args[@]}")
    samples[$name]+="$ms "
    peaks[$name]+="$kb "
  done
done

median() {
  tr ' ' '\n' <<< "$1" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
declare -A med peak
for name in "${order[@]}"; do
  med[$name]=$(median "${samples[$name]}")
  peak[$name]=$(median "${peaks[$name]}")
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a }'; }

echo
echo "Whole program, CPU time (user + sys), median of $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-44s %9s %9s %10s\n' "command" "ms" "x cat" "x netpbm"
row() { printf '%-44s %9s %9s %10s\n' "$1" "$(ms "${med[$2]}")" "${3:+$(ratio "${med[$2]}" "${med[$3]}")}" "${4:+$(ratio "${med[$2]}" "${med[$4]}")}"; }
row "cat, 1164 x 1800 page (6.3 MB)" cat
row "ppmtopgm | pamditherbw -fs, same page" netpbm
row "filter: error diffusion + compression" error cat netpbm
row "filter: dither" dither cat netpbm
row "filter: binary" binary cat netpbm
row "cat, 20 pages" cat20
row "filter: 20 pages, error diffusion" error20 cat20
echo "20 pages / 1 page: $(ratio "${med[error20]}" "${med[error]}")"
echo "tape of 35433 lines, trimmed and rotated: $(ms "${med[tape]}") ms; half the length: $(ms "${med[halftape]}") ms (x $(ratio "${med[tape]}" "${med[halftape]}"))"

read -r crisp_ms crisp_n soft_ms soft_n < <("$bench/vdbench_sharpen" --rounds "$((rounds * 2 + 1))")
percent() { awk -v a="$1" -v b="${med[error]}" 'BEGIN { printf "%.1f", 100 * a / b }'; }
echo "edge sharpening before the filter (front end), same page: $(ms "$crisp_ms") ms CPU," \
  "$(percent "$crisp_ms") % of the filter's error diffusion run ($crisp_n pixels made pure);" \
  "softened page: $(ms "$soft_ms") ms, $(percent "$soft_ms") % ($soft_n pixels)"

echo
echo "Peak resident memory (KB, median)"
echo "filter: 1 page ${peak[error]}, 20 pages ${peak[error20]} (x $(ratio "${peak[error20]}" "${peak[error]}")), tape of 35433 lines ${peak[tape]}; cat ${peak[cat]}"

if [ "$kernels" = 1 ] && [ -x "$bench/vdbench_kernels" ]; then
  echo
  echo "Kernels on 1164-dot lines and a 1164 x 1800 page, megapixels per second (CPU time)"
  "$bench/vdbench_kernels" --benchmark_format=csv --benchmark_min_time=0.2 2> /dev/null |
    awk -F, 'NR > 1 && $1 != "" { gsub(/"/, "", $1); printf "  %-46s %10.0f\n", $1, $NF }'
fi

if [ "$callgrind" = 1 ]; then
  echo
  echo "Instructions per pixel (callgrind), one pass over the 1164 x 1800 page"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$bench/vdbench_count" > /dev/null 2> cg.log
  for dump in $(ls "$work"/cg.out.* | sort -t. -k3 -n); do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    ir=$(sed -n 's/^summary: //p' "$dump")
    [ -n "$name" ] && awk -v n="$name" -v ir="$ir" 'BEGIN { printf "  %-46s %10.2f\n", n, ir / (1164 * 1800) }'
  done
  valgrind --tool=callgrind --callgrind-out-file="$work/filter.out" "$filter" -pi paperinf -rc rc.error < page.ppm > /dev/null 2> cg.log
  awk '/^summary:/ { printf "  %-46s %10.2f\n", "whole filter: error diffusion + PackBits", $2 / (1164 * 1800) }' "$work/filter.out"
fi
