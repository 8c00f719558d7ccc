#!/usr/bin/env bash
# Runs wine with the process's address layout fixed:  wine-run.sh PROGRAM [ARGS...]  (as `wine`).
#
# Wine's loader needs some addresses for Windows, above all the shared user data page at 0x7ffe0000. Its
# preloader reserves them before anything else is mapped, but Debian's Wine has no preloader: the loader is
# an ordinary program at 0x7d000000, and the kernel places its C library's heap (brk) at a random spot up to
# 1 GB above it. About once in 7700 starts of a 64-bit Wine process that heap covers 0x7ffe0000; the process
# cannot map the page and exits with status 1 before it has started (silently under WINEDEBUG=-all), and the
# program that started it sees CreateProcess fail with ERROR_INTERNAL_ERROR (1359) ("ShellExecuteEx failed:
# Internal error" when it is the program `wine` was asked to run). Without address randomization the heap
# begins right after the loader, tens of megabytes below those addresses. The setting is inherited, so it
# covers the wineserver and every process Wine starts for this one.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R wine "$@"
fi
# A sandbox may refuse the personality change (some container profiles do): say so, and run as before.
echo "wine-run: address randomization cannot be turned off here; Wine processes may fail to start now and then" >&2
exec wine "$@"
