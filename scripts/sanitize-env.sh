#!/usr/bin/env bash
# Runs a command with the settings of the sanitizer build (scripts/build.sh sanitize), e.g.
#   cd build/sanitize && bash ../../scripts/sanitize-env.sh ctest -R BoundedLabel
# A finding stops the test program with a report on its standard error; ctest counts it as failed.
# A caller's own ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS win.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks of the system's libraries are left out; see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan-suppressions.txt:print_suppressions=0}
exec "$@"
