#!/bin/sh
# Makes the kit for Windows player makers from the win32 and win64 builds: the module of each, the control
# interfaces' header, IDL and ids, the example player's source and programs, the player guide and a README;
# then checks it: lists the archive, builds the example from the archive's own files and, when Wine is
# there, plays a file with it.
# Usage: scripts/make-dist.sh WIN32_BUILD WIN64_BUILD OUT_DIR [FILE_TO_PLAY]
set -eu
win32=$1
win64=$2
out=$3
file=${4:-}
version=$(sed -n 's/^project(VexoMedia VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=VexoMedia-$version-windows
kit=$out/$name
rm -rf "$kit" "$out/$name.zip"
mkdir -p "$kit/bin/win32" "$kit/bin/win64" "$kit/include" "$kit/example/win32" "$kit/example/win64" "$kit/docs"
# The modules without their debugging information, as a player ships them.
i686-w64-mingw32-strip -o "$kit/bin/win32/VexoMedia.ax" "$win32/src/module/VexoMedia.ax"
x86_64-w64-mingw32-strip -o "$kit/bin/win64/VexoMedia.ax" "$win64/src/module/VexoMedia.ax"
cp include/VexoDemuxControl.idl "$win32/include/VexoDemuxControl.h" "$win32/include/VexoDemuxControl_i.c" "$kit/include/"
cp tools/kit/kit_player.cpp "$kit/example/"
cp docs/player-interfaces.md "$kit/docs/"
sed "s/@VERSION@/$version/" tools/kit/README.txt > "$kit/README.txt"
# The example is built as a player maker builds it: from the kit's files alone.
for arch in win32:i686 win64:x86_64; do
  folder=${arch%%:*}
  (cd "$kit" && "${arch#*:}-w64-mingw32-g++" -std=c++17 -O2 -Wall -Wextra -Werror -Iinclude example/kit_player.cpp \
     include/VexoDemuxControl_i.c -o "example/$folder/kit_player.exe" -lole32 -loleaut32 -lstrmiids -luuid -static -s)
done
(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
zip=$(realpath "$out/$name.zip")
echo "== $out/$name.zip"
(cd "$out" && cmake -E tar tvf "$name.zip")

# Played under Wine in a fresh prefix of its own, the module registered from the kit.
if [ -n "$file" ] && command -v wine >/dev/null 2>&1; then
  check=$(mktemp -d)
  trap 'WINEPREFIX="$check/prefix" wineserver -k 2>/dev/null || true; rm -rf "$check"' EXIT
  (cd "$check" && cmake -E tar xf "$zip")
  export WINEPREFIX="$check/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
  ./scripts/wine-run.sh regsvr32 /s "$check/$name/bin/win32/VexoMedia.ax"
  echo "== kit_player.exe $file"
  ./scripts/wine-run.sh "$check/$name/example/win32/kit_player.exe" "$file" 2>/dev/null | tee "$check/played"
  grep -q '^Select 0x00000000$' "$check/played"
fi
