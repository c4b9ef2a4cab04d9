#!/usr/bin/env bash
# Sets up and runs all tests: installs missing packages, builds from scratch
# and runs CTest. "scripts/test.sh --sanitize" does the same in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Suites labelled
# "slow" (load and repetition runs of whole servers) run once, in the normal
# build; the sanitizer build runs everything else.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_WERROR=ON)
select=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  select=(-LE slow)
  flags+=(-DVD_SANITIZE=ON)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi

scripts/deps.sh
rm -rf "$build"
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${select[@]}"
