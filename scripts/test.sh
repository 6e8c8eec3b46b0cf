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

# Archive reading and decompression under libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) for 60 seconds, from a seed corpus of archives
# our writer makes; a finding fails the script.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DGROPFEL_FUZZ=ON
cmake --build build-fuzz --target rar_fuzz rar_fuzz_seeds
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build-fuzz/bin/rar_fuzz_seeds "$corpus"
build-fuzz/bin/rar_fuzz -max_total_time=60 -timeout=10 -artifact_prefix=build-fuzz/ "$corpus"
