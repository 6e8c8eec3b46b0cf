#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test twice: an
# optimised build in build/ (the one scripts/play-demo.sh builds the demo in,
# of the same type) and an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Every checkout of the project shares the compiler cache: paths inside the
# checkout are hashed relative to it. The build compiles a target's sources
# together through generated files that name them by their full paths, so
# only a clone at the same path builds from the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGROPFEL_SANITIZE=ON

# The sound buffer and the music module's decoder thread under
# ThreadSanitizer: only their test programs are built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGROPFEL_TSAN=ON
cmake --build build-tsan --target platform_dsound_tests kwcode_sound_tests
for suite in platform_dsound_tests kwcode_sound_tests; do
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/$suite
done

# Under libFuzzer (with AddressSanitizer and UndefinedBehaviorSanitizer); a
# finding fails the script. Archive reading and decompression for 60 seconds,
# from a seed corpus of archives our writer makes; the protocol reader for 30
# seconds, from a few command streams; texture loading for 30 seconds, from
# one small file of each kind it reads and of each image format it refuses;
# the effect front end for 30 seconds, from a few small effect files and our
# corpus of effect files (platform/d3dx9/tests/effects), and the whole effect
# pipeline down to GLSL for 30 seconds from the same files; the scene
# importer for 30 seconds, from scene files our scene writer makes; the
# ribbon reader for 30 seconds, each ribbon it reads drawn at a few times,
# from ribbon files our scene writer makes; the smoke's position-file reader
# for 30 seconds, from files our position writer makes.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DGROPFEL_FUZZ=ON
cmake --build build-fuzz --target rar_fuzz rar_fuzz_seeds protocol_fuzz texture_fuzz texture_fuzz_seeds \
  effect_fuzz effect_fuzz_seeds effect_pipeline_fuzz scene_fuzz scene_fuzz_seeds ribbon_fuzz ribbon_fuzz_seeds \
  position_fuzz position_fuzz_seeds
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir "$corpus/rar" "$corpus/protocol" "$corpus/texture" "$corpus/effect" "$corpus/pipeline" "$corpus/scene" \
  "$corpus/ribbon" "$corpus/position"
build-fuzz/bin/rar_fuzz_seeds "$corpus/rar"
printf '\x1e6;3;argu\x1ement;12;1;setparam;\xf0\x0a4;1;OK;' > "$corpus/protocol/two-connections"
printf '\x1e300;1;xxxxxxxxxxxxxxxxxxxxxxxx\x0bxxxxxxxxxx;\xf1\x059;2;a\x00b;' > "$corpus/protocol/overlong-and-nul"
build-fuzz/bin/texture_fuzz_seeds "$corpus/texture"
build-fuzz/bin/effect_fuzz_seeds "$corpus/effect"
build-fuzz/bin/effect_fuzz_seeds "$corpus/pipeline"
# The scene and ribbon writers log their packing to an Info.log of the folder
# they run in: the corpus folder's, not the checkout's.
(cd "$corpus" && "$OLDPWD/build-fuzz/bin/scene_fuzz_seeds" scene)
(cd "$corpus" && "$OLDPWD/build-fuzz/bin/ribbon_fuzz_seeds" ribbon)
build-fuzz/bin/position_fuzz_seeds "$corpus/position"

# The fuzzers run side by side, as many at once as there are cores, each
# writing to a log of its own that is shown when it finds something.
fuzz() {  # fuzz TARGET CORPUS SECONDS [libFuzzer options...]
  local target=$1 folder=$2 seconds=$3
  shift 3
  if ! build-fuzz/bin/$target -max_total_time="$seconds" -artifact_prefix=build-fuzz/ "$@" "$corpus/$folder" \
    > "$corpus/$target.log" 2>&1; then
    touch "$corpus/$target.failed"
  fi
}
while read -r target folder seconds options; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz "$target" "$folder" "$seconds" $options &
done <<'TARGETS'
rar_fuzz rar 60 -timeout=10
protocol_fuzz protocol 30 -timeout=10
texture_fuzz texture 30 -timeout=30
effect_fuzz effect 30 -timeout=10
effect_pipeline_fuzz pipeline 30 -timeout=10 -rss_limit_mb=2048
scene_fuzz scene 30 -timeout=10
ribbon_fuzz ribbon 30 -timeout=10
position_fuzz position 30 -timeout=10
TARGETS
wait
found=0
for log in "$corpus"/*.log; do
  target=$(basename "$log" .log)
  if [ -e "$corpus/$target.failed" ]; then
    echo "== $target found something:"
    cat "$log"
    found=1
  else
    echo "$target: $(tail -n 1 "$log")"
  fi
done
exit $found
