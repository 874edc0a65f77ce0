#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/; one line per figure.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
for b in build/bench/*; do
  [[ -x "$b" && -f "$b" ]] || continue
  "$b"
done
