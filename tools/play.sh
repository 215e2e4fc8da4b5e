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
# Without the client, the game is the server alone, started the way the
# client starts it: the start token as its whole command line.
token=$(sed -n 's/.*START_TOKEN\[\] = "\([A-Za-z]*\)".*/\1/p' ../../common/StartToken.h)
echo "Starting the game server on port 2004 (Ctrl+C stops it)."
code=0
./server "$token" || code=$?
if [ "$code" -ne 0 ]; then
  echo "The game server ended with code $code (is another server using port 2004?)." >&2
fi
exit "$code"
