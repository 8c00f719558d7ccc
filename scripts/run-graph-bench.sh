#!/usr/bin/env bash
# Runs the graph benchmark of a Windows build (vexoplay_bench.exe: a 20-minute file through Wine's filter
# graph beside a bare read of its chunks) under Wine, in a prefix of its own made from the tests' pristine
# prefix, which is made first when there is none. Pinned to two CPUs (BENCH_CPUS, the last two by
# default): unpinned, the file source's reads and the graph's threads run on CPUs of their own and the
# graph half is as fast as its slowest thread alone, which makes its ratio to the one-thread bare read
# noise; on two, both halves share the same two CPUs.
# Usage: [BENCH_CPUS=A,B] scripts/run-graph-bench.sh WIN_BUILD_DIR [vexoplay_bench.exe ARGS...]
set -euo pipefail
build=${1:?usage: run-graph-bench.sh WIN_BUILD_DIR [ARGS...]}
shift
cache="$(pwd)/build/wine-cache"
./scripts/wine-test.sh --prepare --cache "$cache"
pristine="$(find "$cache" -mindepth 1 -maxdepth 1 -name 'pristine-*' ! -name '*.tmp.*' | head -1)"
[ -n "$pristine" ] || { echo "run-graph-bench: no pristine Wine prefix in $cache" >&2; exit 2; }

prefix="$(mktemp -d "$(realpath "$build")/bench-prefix.XXXXXX")"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# The prefix's binary images are only read: hard links do. What Wine writes (the registry) is copied.
rmdir "$prefix"
cp -al "$pristine" "$prefix"
(cd "$pristine" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
   -o -iname '*.nls' -o -iname '*.ax' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.tlb' \) -print0 |
   xargs -0 -r cp -p --parents --remove-destination -t "$prefix")

export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY
cpus=${BENCH_CPUS:-$(( $(nproc) - 2 )),$(( $(nproc) - 1 ))}
echo "$(basename "$build"): pinned to CPUs $cpus (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# The Wine server, started by the program's wine, inherits the pinning.
timeout 900 taskset -c "$cpus" ./scripts/wine-run.sh "$build/tools/vexoplay/vexoplay_bench.exe" "$@"
