#!/usr/bin/env bash
# Builds the game and starts it in a window. Extra arguments go to the game (see zef --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
mkdir -p build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > build/release.configure.log 2>&1 || { cat build/release.configure.log; exit 1; }
cmake --build build/release -j "$(nproc)" --target zef zef_resources
exec build/release/zef --res build/release/resources "$@"
