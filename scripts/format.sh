#!/usr/bin/env bash
# Formats the C and C++ sources git tracks in the one style of .clang-format. With --check it changes
# nothing and fails, naming each file and line, where a source is not in that style.
set -euo pipefail
cd "$(dirname "$0")/.."
# The style's output is the formatter's: a later version may wrap lines differently, so one is pinned.
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "format: $format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
if [ "${1:-}" = --check ]; then
  "$format" --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files in the style of .clang-format"
else
  "$format" -i "${files[@]}"
fi
