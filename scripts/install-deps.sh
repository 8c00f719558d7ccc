#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, when it is missing: on Debian or Ubuntu,
# through apt (with sudo when not run as root). Safe to run again: it does nothing when all is there.
set -euo pipefail

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: this set-up needs Debian or Ubuntu (dpkg and apt-get); install the packages listed in $0 by hand" >&2
  exit 1
fi

native=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format-14 libgtest-dev libgmock-dev googletest
        libbenchmark-dev libpng-dev zlib1g-dev nlohmann-json3-dev libcli11-dev pkg-config
        libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg mkvtoolnix lowdown man-db
        libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
        gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-x xdotool xvfb xauth)
# mingw-w64-tools has widl; libwine-dev the platform's IDL files (unknwn.idl ...) that widl imports.
windows=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev wine64 wine wine32:i386
         xvfb xauth)

want=("${native[@]}")
if [ "${VEXO_NATIVE_ONLY:-0}" != 1 ]; then
  want+=("${windows[@]}")
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
