#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
melvorn_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMELVORN_TESTS=OFF -DMELVORN_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build/run
if [ -x ./Melvorn ]; then
  exec ./Melvorn "$@"
fi
# Without the client, the game is the server alone, started the way the client starts it.
exec ./server "$(cat start_token.txt)"
