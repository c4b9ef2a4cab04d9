#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one in turn for the given number
# of seconds (default 60), or for the given number of inputs, seeded from
# fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds] [target...]
#   scripts/fuzz.sh --runs N [target...]
# New inputs go to build-fuzz/corpus/<target>/, findings to
# build-fuzz/findings/. Exits non-zero when a target crashes, hangs, leaks or
# trips a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=60)
what="60s"
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="$2")
  what="$2 inputs"
  shift 2
elif [ $# -gt 0 ]; then
  limit=(-max_total_time="$1")
  what="${1}s"
  shift
fi

scripts/deps.sh
build="$PWD/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $target" >&2
    failed+=("$target")
    continue
  fi
  # Absolute paths: the targets work in a private folder of their own.
  work="$build/corpus/$target"
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="$PWD/fuzz/dict/$target.dict")
  echo "fuzz: $target for $what"
  if ! "$binary" "$work" "$PWD/fuzz/corpus/$target" "${dict[@]}" "${limit[@]}" -timeout=10 \
      -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" >"$build/findings/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 60 "$build/findings/$target.log" >&2
  fi
  grep -E '^stat::number_of_executed_units' "$build/findings/$target.log" | sed "s/^/fuzz: $target /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (see $build/findings/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran $what each without a finding"
