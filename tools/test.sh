#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang, a
# build folder of its own) and the end-to-end runs of that build's client,
# then the whole suite in the normal build, whose CTest summary is the last
# thing printed. Fails when either run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
melvorn_install_deps || exit 1
jobs=$(nproc)

export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1024x768x24 -nolisten tcp -noreset >/tmp/melvorn-xvfb.log 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:97
  sleep 1
fi

sanitized=0
{
  cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMELVORN_SANITIZE=ON -DMELVORN_FUZZ=ON \
    -DMELVORN_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
    cmake --build build-san -j"$jobs" &&
    # Window tests draw through Mesa, whose own allocations the leak checker would report.
    (cd build-san && ctest -j"$jobs" --output-on-failure -LE 'gl') &&
    # The sanitized client and server end to end under the display, leak
    # checks off for Mesa's sake.
    (cd build-san && ASAN_OPTIONS=abort_on_error=1:detect_leaks=0 ctest --output-on-failure -L 'e2e')
} || sanitized=1
[ "$sanitized" -ne 0 ] && echo "*** The sanitizer build or its tests failed (see above)."

normal=0
{
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j"$jobs"
} || normal=1
if [ "$normal" -ne 0 ]; then
  echo "*** The normal build failed."
  exit 1
fi
(cd build && ctest -j"$jobs" --output-on-failure) || normal=1
[ "$sanitized" -eq 0 ] && [ "$normal" -eq 0 ]
