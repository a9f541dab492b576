#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the whole test suite.
#   ZEMB_SANITIZE=address,undefined ./test.sh   runs it under the sanitizers
#   ZEMB_BUILD_DIR=...                           picks the build folder
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

sanitize="${ZEMB_SANITIZE:-}"
build="${ZEMB_BUILD_DIR:-build${sanitize:+-$(echo "$sanitize" | tr ',' '-')}}"
jobs="$(nproc)"

cmake -S . -B "$build" -G Ninja -DZEMB_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"

# The libFuzzer drivers need clang: where it is installed they are built in a
# folder of their own, with the address and undefined-behaviour sanitizers and
# nothing but their targets, and each runs once over its seeds (no fuzzing):
# the corpora its seed program writes from the generated test media and the
# inputs kept in tools/*/seeds. A change that breaks a driver or brings a
# finding back shows here, and so does a driver left without seeds.
# ZEMB_FUZZ_BUILD=0 leaves them out.
if command -v clang++ >/dev/null 2>&1 && [ "${ZEMB_FUZZ_BUILD:-1}" != 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B "${build}-fuzz" -G Ninja -DZEMB_FUZZ=ON \
    -DZEMB_SANITIZE=address,undefined >/dev/null
  cmake --build "${build}-fuzz" -j "$jobs" --target fuzz-drivers
  ./scripts/run-fuzz-seeds.sh "${build}-fuzz"
fi

# GUI tests need an X server: run the suite under a virtual one. -noreset keeps
# the server from resetting whenever its last client leaves, which refuses the
# connections of tests starting at that moment.
export QT_QPA_PLATFORM=xcb
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
