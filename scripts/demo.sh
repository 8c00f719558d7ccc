#!/bin/sh
# Authors the sample file from samples/demo.json and inspects it with vexo.
# Usage: scripts/demo.sh BUILD_DIR
set -eu
build=${1:-build/native}
vexo="$build/tools/vexo/vexo"
out="$build/demo.avi"

"$vexo" author --check samples/demo.json
"$vexo" author samples/demo.json -o "$out"
echo "== vexo info $out"
"$vexo" info "$out"
echo "== vexo packets $out"
"$vexo" packets "$out"
