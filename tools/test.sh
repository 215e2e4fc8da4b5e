#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang, with
# the fuzz targets), then the whole suite in the normal build, whose CTest
# summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
melvorn_install_deps
jobs=$(nproc)

export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1024x768x24 -nolisten tcp >/tmp/melvorn-xvfb.log 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:97
  sleep 1
fi

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMELVORN_SANITIZE=ON -DMELVORN_FUZZ=ON \
  -DMELVORN_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-san -j"$jobs"
# Window tests draw through Mesa, whose own allocations the leak checker would report.
(cd build-san && ctest -j"$jobs" --output-on-failure -LE 'gl')

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cd build && ctest -j"$jobs" --output-on-failure
