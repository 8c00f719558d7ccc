#!/bin/sh
# Authors the sample file from samples/demo.json, inspects it, walks its menus and draws them into
# build/demo/ with vexo, then plays it in Wine's filter graph with vexoplay.exe (which registers
# VexoMedia.ax, beside it, in the demo's Wine prefix): its starting menu's media, then Stop.
# The long listings go to files under build/demo/; the console gets what was made and where it is.
# Usage: scripts/demo.sh NATIVE_BUILD_DIR [WIN32_BUILD_DIR]
set -eu
build=${1:-build/native}
winbuild=${2:-}
vexo="$build/tools/vexo/vexo"
out="$build/demo.avi"
demo=build/demo
mkdir -p "$demo"

# Runs a command with its standard output into a file, and says so in one line.
listing() {
  file=$1; what=$2; shift 2
  "$@" > "$file"
  printf '  %-44s %s (%s lines)\n' "$file" "$what" "$(wc -l < "$file" | tr -d ' ')"
}

"$vexo" author --check samples/demo.json
"$vexo" author samples/demo.json -o "$out"
echo "== authored $out from samples/demo.json ($(wc -c < "$out" | tr -d ' ') bytes)"
echo "== vexo info $out"
"$vexo" info "$out" | sed -n '/^menu version/,$p'
echo "== listings"
listing "$demo/info.txt" "vexo info: segments, streams, menus" "$vexo" info "$out"
listing "$demo/menu.txt" "vexo menu: the whole menu tree" "$vexo" menu "$out"
listing "$demo/packets.txt" "vexo packets: every index entry" "$vexo" packets "$out"
listing "$demo/navigate.txt" "vexo navigate: down,select,down,select,root" \
  "$vexo" navigate "$out" --keys down,select,down,select,root
"$vexo" render "$out" --out "$demo" > "$demo/render.txt"
echo "== every menu as a picture: $(cd "$demo" && ls ./*-menu-*.png | grep -v -- -button- | sed "s|^./|$demo/|" | tr '\n' ' ')"
echo "   (and each with one button highlighted, *-button-N.png); open $demo/index.html in a browser"
"$vexo" convert "$out" -o "$demo/demo.mkv" 2> "$demo/convert.txt"
echo "== the feature as Matroska, for any player: $demo/demo.mkv"

# The same file through GStreamer: playbin with the vexo plugin in a window on a virtual display, keys
# sent to the window; the pictures of the menu and of the title go to build/demo/.
window_test="$build/tests/gst/gst_window_tests"
if [ -x "$window_test" ] && command -v xvfb-run >/dev/null 2>&1; then
  echo "== GStreamer: playbin plays the menu (Down moves the highlight), Return starts the title, s its subtitles"
  GST_PLUGIN_PATH="$build/gst-plugins" GST_REGISTRY="$build/gst-registry.bin" VEXO_SOURCE_DIR="$(pwd)" \
    timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" "$window_test" --gtest_brief=1
  echo "the window as it showed: build/demo/gst-menu.png (the menu), build/demo/gst-title.png (the title)"
fi

if [ -n "$winbuild" ]; then
  vexoplay="$winbuild/tools/vexoplay/vexoplay.exe"
  WINEPREFIX="$(pwd)/build/wine-demo"
  WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
  WINEDEBUG=-all
  export WINEPREFIX WINEDLLOVERRIDES WINEDEBUG
  echo "== vexoplay.exe $out: Vexo Demux, Vexo Subtitle Decoder and recording renderers in Wine's filter graph"
  echo "   (the starting menu's media plays for half a second, then Stop; the renderers take samples as fast"
  echo "   as they come, so the menu, which starts over at its end, has played several times by then)"
  timeout 300 ./scripts/wine-run.sh "$vexoplay" --summary --script run,wait:500,stop "$out"
  wineserver -k 2>/dev/null || true
fi

# The menu navigated by keys in a player's window, on a virtual display, and the window as a picture.
if [ -n "$winbuild" ] && command -v xvfb-run >/dev/null 2>&1; then
  shot=$demo/window.png
  window=$demo/window.txt
  keys=run,wait:1000,down,wait:600,down,wait:600,up,wait:600,select,wait:2000
  echo "== vexoplay.exe --window $out: the menu in a player's window; the keys go through the window, where"
  echo "   the demultiplexer's input capture hooks them: down, down, up, Return (the chapter menu)"
  # A wineserver started without the display would keep the window from it.
  wineserver -k 2>/dev/null || true
  timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
    './scripts/wine-run.sh "$1" --window --script "$2" --screenshot "$3" "$4" > "$5"; status=$?; wineserver -k 2>/dev/null; exit $status' \
    sh "$vexoplay" "$keys" "$shot" "$out" "$window"
  grep '^# ' "$window" | grep -v '^# event 6 '
  echo "the window as it showed at the end: $shot (the full listing: $window)"
fi
