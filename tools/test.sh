#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: tools/test.sh [--quick]   (--quick skips the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DZEF_WERROR=ON "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}
mkdir -p build
build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" != "--quick" ]; then
  build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZEF_SANITIZE=ON -DZEF_BENCH=OFF
fi
