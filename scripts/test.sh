#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test twice: an
# optimised build in build/ and an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGROPFEL_SANITIZE=ON
