#!/usr/bin/env bash
# Builds the game and starts it in a window. Extra arguments go to the game (see zef --help);
# relative paths among them are taken from the folder play.sh was called from.
# The game is built in build/play, apart from the test builds of tools/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
build="$root/build/play"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEF_BENCH=OFF > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target zef zef_resources
exec "$build/zef" --res "$build/resources" "$@"
