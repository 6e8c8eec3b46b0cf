#!/usr/bin/env bash
# Installs what is missing, builds the player with the demo packed into it
# (Release) and plays the demo: in a window when there is a display, else
# recorded whole to an AVI file; the player shows the recording's progress
# about once a second and the file with its size at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target demo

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
