#!/usr/bin/env bash
# Runs every benchmark program of a native build.
set -euo pipefail
build=${1:?usage: run-benchmarks.sh BUILD_DIR}
shopt -s nullglob
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.2
done
