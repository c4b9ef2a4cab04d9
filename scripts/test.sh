#!/usr/bin/env bash
# Sets up and runs all tests: installs missing packages, builds from scratch
# and runs CTest. "scripts/test.sh --sanitize" does the same in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Suites labelled
# "slow" (load and repetition runs of whole servers) run once, in the normal
# build; the sanitizer build runs everything else. "scripts/test.sh --release"
# only builds: a Release build (full optimisation, where gcc warns about more)
# with warnings as errors, and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_WERROR=ON)
select=()
run_tests=1
if [ "${1:-}" = "--release" ]; then
  build=build-release
  flags=(-DCMAKE_BUILD_TYPE=Release -DVD_WERROR=ON)
  run_tests=0
fi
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
[ "$run_tests" = 1 ] || exit 0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${select[@]}"
