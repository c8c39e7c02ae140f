#!/usr/bin/env bash
# The Windows program, cross-built with MinGW-w64 against the cached dependency prefix.
#   windows/build.sh         Kelvarn.exe and build/windows/Kelvarn-<version>-windows-x64.zip
#   windows/build.sh test    the same with the test programs (what ./test.sh --windows runs under wine)
# KELVARN_WINDOWS_BUILD_DIR moves the build folder (build/windows/build).
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=${1:-app}
tests=$([ "$mode" = test ] && echo ON || echo OFF)
bash scripts/install-deps.sh --windows
prefix=$(bash scripts/windows/prefix.sh | tail -1)
dir=${KELVARN_WINDOWS_BUILD_DIR:-build/windows/build}
have_tests=$(sed -n 's/^KELVARN_BUILD_TESTS:BOOL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
have_prefix=$(sed -n 's/^KELVARN_WINDOWS_PREFIX:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
source scripts/compiler-cache.sh
# Tests once built stay; a new prefix or a missing configuration is configured afresh.
if [ ! -f "$dir/build.ninja" ] || kelvarn_launcher_changed "$dir" || [ "$have_prefix" != "$prefix" ] || { [ "$tests" = ON ] && [ "$have_tests" != ON ]; }; then
    # The libraries found in an old prefix stay in the cache: forget them all.
    if [ -n "$have_prefix" ] && [ "$have_prefix" != "$prefix" ]; then
        rm -f "$dir/CMakeCache.txt"
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DKELVARN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DKELVARN_BUILD_TESTS="$tests" -DKELVARN_BUILD_BENCH=OFF "${kelvarn_launcher[@]}" >/dev/null
fi
cmake --build "$dir" --parallel "$kelvarn_jobs"
bash scripts/windows/package.sh "$dir" "$prefix" build/windows
