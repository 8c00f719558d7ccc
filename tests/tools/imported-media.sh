#!/usr/bin/env bash
# Makes small media files as other programs write them and authors a title from each with vexo:
#
#   imported-media.sh VEXO DIR
#
# In DIR: film.mp4 (H.264 and AAC in MP4, transcoded when taken in) and fmp4.avi (MPEG-4 Part 2 under
# "FMP4" with MPEG audio, taken in unchanged as "XVID"), 2 s of 320x240 at 25 frames a second each, and
# from each a file of one title with a menu whose end plays it: film-title.avi, fmp4-title.avi. The native
# tests read the authored files' facts; the Windows tests play them through the filter.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: imported-media.sh VEXO DIR" >&2; exit 2; }
vexo="$1"
dir="$2"
[ -x "$vexo" ] || { echo "imported-media: $vexo is not built (make test-windows builds the native vexo first)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "imported-media: ffmpeg is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$dir"
make=(ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2
      -f lavfi -i sine=frequency=440:duration=2:sample_rate=48000)
"${make[@]}" -c:v libx264 -c:a aac "$dir/film.mp4"
"${make[@]}" -c:v mpeg4 -vtag FMP4 -g 12 -c:a libmp3lame "$dir/fmp4.avi"
for source in film.mp4 fmp4.avi; do
  stem="${source%.*}"
  cat >"$dir/$stem.json" <<JSON
{
  "frame_size": [320, 240],
  "languages": [{"code": "en", "starting_menu": "m",
                 "menus": [{"id": "m", "name": "M", "type": "title", "end_actions": [{"play": "t"}]}]}],
  "titles": [{"id": "t", "names": {"en": "T"}, "avi": "$source", "video": {"stream": 0},
              "audio": [{"id": "a", "language": "en", "type": "02", "names": {"en": "English"},
                         "source": {"stream": 1}}]}]
}
JSON
  "$vexo" author --quiet "$dir/$stem.json" -o "$dir/$stem-title.avi"
done
