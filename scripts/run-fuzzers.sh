#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each: seeds from seeds_<name> (if there is one),
# the kept crashers of fuzz/regressions/<name>/, and the corpus the earlier runs grew.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus_root="$build/corpus"
mkdir -p "$corpus_root"
shopt -s nullglob
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=${fuzzer##*/fuzz_}
  [ "$name" != replay ] || continue  # the regression test of the same build, not a fuzzer
  corpus="$corpus_root/$name"
  seeds="$corpus_root/$name-seeds"
  mkdir -p "$corpus"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  if [ -x "$build/fuzz/seeds_$name" ]; then
    "$build/fuzz/seeds_$name" "$seeds"
  fi
  kept=("$seeds")
  [ -d "$root/fuzz/regressions/$name" ] && kept+=("$root/fuzz/regressions/$name")
  # Room for the largest seed or kept input (a whole authored file for some targets) and a quarter
  # more: unless told, libFuzzer makes no input larger than a megabyte, nor than 4 KB from small
  # seeds. The grown corpus does not count, or the limit would creep up from run to run.
  largest=$(find "${kept[@]}" -type f -printf '%s\n' | sort -n | tail -n 1)
  max_len=$(( ${largest:-0} + ${largest:-0} / 4 ))
  (( max_len >= 4096 )) || max_len=4096
  # New inputs go to the first folder, the grown corpus.
  dirs=("$corpus" "${kept[@]}")
  echo "fuzz: $name for ${seconds}s, inputs up to $max_len bytes"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$build/crash-$name-" "${dirs[@]}" >"$build/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see $build/fuzz-$name.log)"
    tail -n 40 "$build/fuzz-$name.log"
    status=1
  fi
done
exit $status
