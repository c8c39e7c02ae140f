#!/usr/bin/env bash
# Installs the dependencies, builds the program and its tests (build/), and runs every test.
# ./test.sh --bench also builds the benchmarks into build/bench/.
set -euo pipefail
cd "$(dirname "$0")"
mode=test
if [ "${1:-}" = "--bench" ] || [ -n "${KELVARN_BENCH:-}" ]; then
    mode=bench
fi
bash scripts/install-deps.sh
bash scripts/build.sh "$mode"
cd "${KELVARN_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
