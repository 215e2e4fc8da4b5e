#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the game: the client
# Melvorn, which starts its own game server. "-windowed" opens a window
# instead of the full screen.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
melvorn_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMELVORN_TESTS=OFF -DMELVORN_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ -z "${DISPLAY:-}" ]; then
  echo "Melvorn needs a display: run it from a graphical session (DISPLAY is not set)." >&2
  exit 1
fi
cd build/run
exec ./Melvorn "$@"
