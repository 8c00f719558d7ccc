#!/usr/bin/env bash
# Times whole vexo commands against their floors (bench/floor/Floor.cpp: the same output from a program as
# small as vexo can be), in interleaved rounds: each round runs the command and its floor one after the
# other, in alternating order, and the figures are the medians over the rounds of each and of their ratio.
# Files: a 20-minute file authored from the large sample and the two-hour sample (1.24 GB), in a folder of
# the build removed at the end.
# Usage: [VEXO=PATH] scripts/run-command-bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "${1:?usage: run-command-bench.sh BUILD_DIR [ROUNDS]}")
rounds=${2:-7}
# VEXO=PATH times another build of the tool against the same floors (a before and after).
vexo="${VEXO:-$build/tools/vexo/vexo}"
floor="$build/bench/vexo_floor"
samples="$(pwd)/samples"
work="$(mktemp -d "$build/command-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$floor" describe "$samples" >"$work/twenty.json"
# The description's pictures are found beside it.
cp "$samples"/large/*.png "$work/"
"$vexo" author "$work/twenty.json" -o "$work/twenty.avi" 2>/dev/null
"$vexo" author "$samples/two-hours/two-hours.json" -o "$work/two-hours.avi" 2>/dev/null
# The 44.1 kHz track of the 20-minute file: the second audio track (stream 2) of the segment with three.
feature=$("$vexo" info "$work/twenty.avi" | awk '/^segment / { s = $2 } / 3 audio,/ && f == "" { f = s } END { print f }')

# Microseconds a run of a command (a shell word list), from N runs in one shell, its output thrown away.
timed() {
  local n=$1 command=$2
  local start end
  start=$(date +%s%N)
  bash -c "for ((i = 0; i < $n; i++)); do $command >/dev/null 2>&1 || exit 1; done" || { echo "failed: $command" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / n / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One case: NAME RUNS 'TOOL COMMAND' 'FLOOR COMMAND' (each a shell word list).
bench_case() {
  local name=$1 runs=$2 tool=$3 base=$4
  local tools=() floors=() ratios=()
  for ((r = 0; r < rounds; r++)); do
    local t f
    if ((r % 2 == 0)); then
      t=$(timed "$runs" "$tool"); f=$(timed "$runs" "$base")
    else
      f=$(timed "$runs" "$base"); t=$(timed "$runs" "$tool")
    fi
    tools+=("$t"); floors+=("$f")
    ratios+=("$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.3f", t / f }')")
  done
  local mt mf mr
  mt=$(printf '%s\n' "${tools[@]}" | median)
  mf=$(printf '%s\n' "${floors[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  printf '%-28s %12.1f ms %12.1f ms %8.2f x\n' "$name" "$(awk -v v="$mt" 'BEGIN { print v / 1000 }')" \
    "$(awk -v v="$mf" 'BEGIN { print v / 1000 }')" "$mr"
}

echo "Whole commands against their floors: medians of $rounds interleaved rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-28s %15s %15s %10s\n' case command floor ratio
bench_case "--version" 50 "'$vexo' --version" "'$floor' --version"
bench_case "packets (20 minutes)" 10 "'$vexo' packets '$work/twenty.avi'" "'$floor' packets '$work/twenty.avi'"
bench_case "extract --stream (20 min)" 10 "'$vexo' extract '$work/twenty.avi' --segment $feature --stream 2 -o /dev/null" \
  "'$floor' extract '$work/twenty.avi' $feature 2"
bench_case "info (two hours)" 10 "'$vexo' info '$work/two-hours.avi'" "'$floor' info '$work/two-hours.avi'"
# Authoring writes and syncs its file; the floor copies the same file and syncs it.
bench_case "author (two hours, 1.24 GB)" 1 "'$vexo' author '$samples/two-hours/two-hours.json' -o '$work/authored.avi'" \
  "cp '$work/two-hours.avi' '$work/copied.avi' && sync '$work/copied.avi'"
