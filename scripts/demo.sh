#!/bin/sh
# Authors the sample file from samples/demo.json, inspects it, walks its menus and draws them into
# build/demo/ with vexo, then plays
# subtitle packets through the subtitle decoder in Wine's filter graph with vexoplay.exe.
# Usage: scripts/demo.sh NATIVE_BUILD_DIR [WIN32_BUILD_DIR]
set -eu
build=${1:-build/native}
winbuild=${2:-}
vexo="$build/tools/vexo/vexo"
out="$build/demo.avi"

"$vexo" author --check samples/demo.json
"$vexo" author samples/demo.json -o "$out"
echo "== vexo info $out"
"$vexo" info "$out"
echo "== vexo packets $out"
"$vexo" packets "$out"
echo "== vexo navigate $out: main menu -> chapter menu -> chapter 2 -> root menu"
"$vexo" navigate "$out" --keys down,select,down,select,root
echo "== vexo render $out: every menu as a picture"
menus=build/demo
"$vexo" render "$out" --out "$menus"
echo "the menus are drawn in $menus: open $menus/index.html in a browser"

if [ -n "$winbuild" ]; then
  vexoplay="$winbuild/tools/vexoplay/vexoplay.exe"
  packets="$build/demo.vxpk"
  WINEPREFIX="$(pwd)/build/wine-demo"
  WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
  WINEDEBUG=-all
  export WINEPREFIX WINEDLLOVERRIDES WINEDEBUG
  echo "== vexoplay.exe: subtitle packets through Vexo Subtitle Decoder in Wine's filter graph"
  timeout 120 wine "$vexoplay" --demo-packets "$packets"
  timeout 120 wine "$vexoplay" --packets "$packets"
  wineserver -k 2>/dev/null || true
fi
