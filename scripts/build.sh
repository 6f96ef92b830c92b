#!/usr/bin/env bash
# Builds Lexaro into ./build (or $LEXARO_BUILD_DIR): the targets given, or every target, tests
# included. It configures a new build directory or one of another build type, and one configured
# without the tests; after that the build itself configures again when a CMake file changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXARO_BUILD_DIR:-$root/build}
type=${LEXARO_BUILD_TYPE:-RelWithDebInfo}
if [ ! -f "$build/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$build/CMakeCache.txt" 2>/dev/null ||
  ! grep -qx "LEXARO_BUILD_TESTS:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DLEXARO_BUILD_TESTS=ON >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
