#!/usr/bin/env bash
# Installs what is missing, builds the player with the demo packed into it
# and plays the demo: in a window when there is a display, else recorded
# whole to an AVI file; the player shows the recording's progress about once
# a second and the file with its size at the end. The build is the one
# scripts/test.sh makes and runs the tests of (build/, RelWithDebInfo), so
# the two commands share what they built; its messages go to
# build/play-demo.log and are shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Every checkout of the project shares the compiler cache: paths inside the
# checkout are hashed relative to it, so a fresh clone builds from the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
mkdir -p build
echo "play-demo: building the player and the demo (messages in build/play-demo.log)" >&2
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build --target demo; } \
    > build/play-demo.log 2>&1; then
  cat build/play-demo.log >&2
  echo "play-demo: the build failed" >&2
  exit 1
fi

# The player writes its logs to the folder it runs in.
mkdir -p build/play
cd build/play
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  ../bin/gropfel-demo -s -w
else
  video="$(pwd)/../video"
  mkdir -p "$video"
  before=$(date +%s)
  echo "play-demo: no display, so the whole demo is recorded to $(realpath "$video") instead" >&2
  # Motion JPEG unless asked otherwise: uncompressed pictures would take
  # some 140 MB a second.
  SDL_VIDEODRIVER=offscreen GROPFEL_MSGBOX=log GROPFEL_AUDIO="${GROPFEL_AUDIO:-null}" \
    GROPFEL_VIDEO_CODEC="${GROPFEL_VIDEO_CODEC:-mjpeg}" GROPFEL_VIDEO_DIR="$video" ../bin/gropfel-demo -video -s -w
  avi=$(find "$video" -maxdepth 1 -name '*.avi' -newermt "@$before" -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
  if [ -z "$avi" ]; then
    echo "play-demo: no display, and the recording wrote no AVI file (see build/play/Error.log)" >&2
    exit 1
  fi
  echo "No display: the demo was recorded to $(realpath "$avi")"
fi
