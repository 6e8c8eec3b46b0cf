#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick when everything is present: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
  cmake
  python3
  ninja-build
  g++
  ccache
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  unar
  clang
  libclang-rt-14-dev
  libsdl2-dev
  libasound2-dev
  libgl1-mesa-dri
  libegl-mesa0
  libegl-dev
  libepoxy-dev
  libstb-dev
  libx11-dev
  libxfixes-dev
  libxtst-dev
  libgtk-3-dev
  xvfb
  openbox
  libvorbis-dev
  libogg-dev
  vorbis-tools
  libavcodec-dev
  libavutil-dev
  libswscale-dev
  ffmpeg
  libfreetype-dev
  libfontconfig-dev
  fonts-liberation2
  glslang-dev
  glslang-tools
  spirv-tools
  libspirv-cross-c-shared-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# The lock timeout covers the package database only: the lists' lock of
# another running update is waited for here.
for attempt in $(seq 1 60); do
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq && break
  [ "$attempt" -lt 60 ] || exit 1
  sleep 10
done
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
