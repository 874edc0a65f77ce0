#!/usr/bin/env bash
# Builds (through build.sh) and runs every test with CTest.
#   ./test.sh            tests of the build in build/
#   ./test.sh --asan     the same under AddressSanitizer + UBSan in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
args=()
if [[ "${1:-}" == "--asan" ]]; then
  build_dir=build-asan
  args=(--asan)
  shift
fi

./build.sh "${args[@]}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" "$@"
