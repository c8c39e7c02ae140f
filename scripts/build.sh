#!/usr/bin/env bash
# Configures (when needed) and builds with Ninja.
#   build.sh app    the program alone, in build/app (what ./run.sh starts)
#   build.sh test   the program, the tests and the fake server, in build/ (what ./test.sh runs)
#   build.sh bench  the test build and the benchmarks (build/bench/)
#   build.sh sanitize  the test build with AddressSanitizer and UndefinedBehaviorSanitizer, in build/sanitize
#                      (what ./test.sh --sanitize runs)
#   build.sh windows       the Windows program, cross-built: build/windows/Kelvarn-<version>-windows-x64.zip
#   build.sh windows-test  the same with the Windows test programs (what ./test.sh --windows runs under wine)
# KELVARN_APP_BUILD_DIR, KELVARN_BUILD_DIR and KELVARN_SANITIZE_BUILD_DIR move the three folders.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
case "$mode" in
    windows) exec bash scripts/windows/build.sh app ;;
    windows-test) exec bash scripts/windows/build.sh test ;;
esac
case "$mode" in
    app)   dir=${KELVARN_APP_BUILD_DIR:-build/app}; opts=(-DKELVARN_BUILD_TESTS=OFF -DKELVARN_BUILD_BENCH=OFF) ;;
    test)  dir=${KELVARN_BUILD_DIR:-build}; opts=(-DKELVARN_BUILD_TESTS=ON -DKELVARN_BUILD_BENCH=OFF) ;;
    bench) dir=${KELVARN_BUILD_DIR:-build}; opts=(-DKELVARN_BUILD_TESTS=ON -DKELVARN_BUILD_BENCH=ON) ;;
    sanitize) dir=${KELVARN_SANITIZE_BUILD_DIR:-build/sanitize}
              opts=(-DKELVARN_BUILD_TESTS=ON -DKELVARN_BUILD_BENCH=OFF -DKELVARN_SANITIZE=ON) ;;
    *) echo "usage: $0 [app|test|bench|sanitize|windows|windows-test]" >&2; exit 2 ;;
esac
want_bench=$([ "$mode" = bench ] && echo ON || echo OFF)
have_bench=$(sed -n 's/^KELVARN_BUILD_BENCH:BOOL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
# A test build keeps its benchmarks once asked for; only a missing or smaller configuration is redone.
have_sanitize=$(sed -n 's/^KELVARN_SANITIZE:BOOL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
source scripts/compiler-cache.sh
if [ ! -f "$dir/build.ninja" ] || kelvarn_launcher_changed "$dir" || { [ "$want_bench" = ON ] && [ "$have_bench" != ON ]; } ||
   { [ "$mode" = sanitize ] && [ "$have_sanitize" != ON ]; }; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${opts[@]}" "${kelvarn_launcher[@]}" >/dev/null
fi
cmake --build "$dir" --parallel "$kelvarn_jobs"
if [ "$mode" = sanitize ]; then
    echo "Run the tests with: ./test.sh --sanitize (or, for some of them: cd $dir &&" \
         "bash $PWD/scripts/sanitize-env.sh ctest -R <pattern>)"
fi
