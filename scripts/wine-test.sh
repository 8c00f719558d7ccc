#!/usr/bin/env bash
# Runs one Windows GoogleTest binary under Wine in a prefix of its own and judges it by GoogleTest's summary.
#
#   wine-test.sh [--timeout S] [--display] [--cache DIR] [--workdir DIR] [--expect-fail] -- PROGRAM.exe [ARGS...]
#   wine-test.sh --prepare [--cache DIR]     (only make the pristine prefix)
#
# Each run gets a fresh prefix: a copy of a pristine prefix made once (booting one takes 10-15 s). The big
# binary images of the pristine are hard-linked read-only (Wine only reads them); everything Wine may write
# (registry, ini files, user folders) is copied. A fresh prefix also means a wineserver of its own, so runs
# in parallel share nothing. The program runs in a fresh folder beside its prefix (under --workdir, by default
# the program's folder), removed with it, so that the files a test writes are its run's own. With --display
# the program runs on a virtual X display that is started first, so that the run's wineserver starts on it
# too.
#
# Verdict: passed only when GoogleTest printed its "[  PASSED  ] N tests." line with N > 0, printed no
# "[  FAILED  ]" line, and the program exited 0 within the time limit. Wine's exit status alone decides
# nothing: a program that dies before its summary fails, whatever Wine returns.
# --expect-fail inverts the verdict (the runner's own self-tests).
set -uo pipefail

timeout_s=300
display=0
expect_fail=0
prepare_only=0
cache="${VEXO_WINE_CACHE:-}"
workdir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) timeout_s="$2"; shift 2 ;;
    --display) display=1; shift ;;
    --cache) cache="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --expect-fail) expect_fail=1; shift ;;
    --prepare) prepare_only=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

say() { echo "wine-test: $*" >&2; }
# Every Windows process of a run starts through this, with the address layout Wine's loader needs (see there).
wine_run="$(dirname "$(realpath "$0")")/wine-run.sh"

[ -n "$cache" ] || cache="${XDG_CACHE_HOME:-$HOME/.cache}/vexo/wine"
cache="$(realpath -m "$cache")"
wine_version="$(wine --version 2>/dev/null)" || { say "wine is not installed"; exit 2; }
# The name changes with Wine's version and with the way this script makes the prefix.
pristine="$cache/pristine-2-${wine_version// /_}"

export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEDEBUG="${WINEDEBUG:--all}"

# Binary images that are hard-linked into each run's prefix; every other file is copied.
image_test=(\( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx'
             -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.ax' -o -iname '*.tlb' -o -iname '*.ds'
             -o -iname '*.vxd' -o -iname '*.com' -o -iname '*.nls' -o -iname '*.msstyles' \))

make_pristine() {
  local tmp="$pristine.tmp.$$"
  # Older pristine prefixes, and any left half-made by a run that was killed.
  find "$cache" -mindepth 1 -maxdepth 1 -name 'pristine-*' ! -name "$(basename "$pristine")" -exec rm -rf {} +
  rm -rf "$pristine".tmp.*
  mkdir -p "$cache"
  say "creating the pristine Wine prefix in $pristine"
  local start=$SECONDS
  (
    export WINEPREFIX="$tmp"
    timeout 180 "$wine_run" wineboot --init >/dev/null 2>&1 || exit 1
    # No crash dialog: a crash under a virtual display would wait for a click for ever.
    timeout 60 "$wine_run" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || exit 1
    # There is no sound device; an empty driver list keeps the audio drivers from loading.
    timeout 60 "$wine_run" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >/dev/null 2>&1 || exit 1
    timeout 60 wineserver -w || exit 1
  ) || { say "could not create the Wine prefix"; rm -rf "$tmp"; return 1; }
  grep -q '"ShowCrashDialog"=dword:00000000' "$tmp/user.reg" || { say "crash dialog setting missing"; rm -rf "$tmp"; return 1; }
  rm -f "$tmp/wineserver"
  # The user folders point into $HOME; plain folders keep what a test writes there inside its own prefix.
  find "$tmp/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do rm "$link" && mkdir "$link"; done
  find "$tmp" -type f "${image_test[@]}" -exec chmod a-w {} +
  mv "$tmp" "$pristine"
  say "pristine prefix made in $((SECONDS - start)) s"
}

# One process makes the pristine prefix; concurrent runs wait for it.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$pristine/user.reg" ]; then
  make_pristine || exit 2
fi
flock -u 9
exec 9>&-
[ "$prepare_only" = 1 ] && exit 0

[ $# -ge 1 ] || { say "no program given"; exit 2; }
program="$1"; shift
[ -f "$program" ] || { say "no such program: $program"; exit 2; }
program="$(realpath "$program")"

[ -n "$workdir" ] || workdir="$(dirname "$program")"
mkdir -p "$workdir"
workdir="$(realpath "$workdir")"
prefix="$(mktemp -d "$workdir/wineprefix.XXXXXX")"
log="$prefix.log"
# The program's current folder, fresh for each run: what a test writes there (its media files) is never
# shared with another run of the same program beside it.
rundir="$prefix.run"
xvfb_pid=""
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "${VEXO_WINE_KEEP:-0}" = 1 ]; then say "kept prefix $prefix and folder $rundir"; else rm -rf "$prefix" "$rundir"; fi
  rm -f "$log" "$prefix.display" "$prefix.stamp"
}
trap cleanup EXIT

rmdir "$prefix"
cp -al "$pristine" "$prefix" || { say "could not copy the prefix"; exit 2; }
(cd "$pristine" && find . -type f ! "${image_test[@]}" -print0 | xargs -0 -r cp -p --parents --remove-destination -t "$prefix") \
  || { say "could not copy the prefix"; exit 2; }
export WINEPREFIX="$prefix"

if [ "$display" = 1 ]; then
  # Xvfb picks a free display itself and writes its number to fd 3: no race between parallel runs.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$prefix.display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$prefix.display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  display_number="$(tr -dc 0-9 <"$prefix.display" 2>/dev/null)"
  [ -n "$display_number" ] || { say "Xvfb did not start"; exit 2; }
  export DISPLAY=":$display_number"
else
  unset DISPLAY
fi

touch "$prefix.stamp"
mkdir -p "$rundir"
(cd "$rundir" && timeout --kill-after=10 "$timeout_s" "$wine_run" "$program" "$@") 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1

# Read-only does not stop root: a shared image written during the run has spoilt the pristine prefix for every
# later run, so it is thrown away (the next run makes a new one) and this run fails.
tainted="$(find "$prefix" -type f -links +1 -newer "$prefix.stamp" 2>/dev/null | head -5)"
if [ -n "$tainted" ]; then
  say "the run wrote into images shared with the pristine prefix: ${tainted//$prefix\//}"
  exec 9>"$cache/.lock"
  flock 9
  [ -d "$pristine" ] && mv "$pristine" "$pristine.tmp.spoilt.$$" && rm -rf "$pristine.tmp.spoilt.$$"
  flock -u 9
fi

verdict=pass
reason=""
if [ -n "$tainted" ]; then
  verdict=fail; reason="it changed the shared pristine prefix"
elif [ "$status" = 124 ] || [ "$status" = 137 ]; then
  verdict=fail; reason="timed out after $timeout_s s"
elif ! passed_line="$(grep -aE '^\[  PASSED  \] [0-9]+ tests?\.' "$log" | tail -1)"; then
  verdict=fail; reason="no GoogleTest summary (the program ended early; exit status $status)"
elif grep -aqE '^\[  FAILED  \]' "$log"; then
  verdict=fail; reason="GoogleTest reports failures"
elif [ "$(echo "$passed_line" | grep -oE '[0-9]+' | head -1)" = 0 ]; then
  verdict=fail; reason="no test ran"
elif [ "$status" != 0 ]; then
  verdict=fail; reason="exit status $status after the summary"
fi

if [ "$verdict" = fail ]; then
  say "FAILED: $(basename "$program"): $reason"
else
  say "passed: $(basename "$program")"
fi
if [ "$expect_fail" = 1 ]; then
  [ "$verdict" = fail ] && { say "failure expected and seen"; exit 0; }
  say "a failure was expected"; exit 1
fi
[ "$verdict" = pass ]
