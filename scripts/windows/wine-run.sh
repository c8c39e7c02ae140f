#!/usr/bin/env bash
# Runs a Windows program of the build under wine, with the prefix's DLLs and Qt plugins on its paths.
# CMake's cross-compiling emulator for the tests.
#   wine-run.sh PREFIX WINEPREFIX PROGRAM [ARG...]
set -euo pipefail
prefix=$1 wineprefix=$2
shift 2
# A Korean Windows with the same fonts on every machine (what wine-env.sh makes beside the prefix).
source "$(dirname "$0")/wine-env.sh" "$(dirname "$wineprefix")"
# The tests of scaled windows run in a copy of the prefix whose display scaling is KELVARN_WINE_DPI.
if [ -n "${KELVARN_WINE_DPI:-}" ]; then
    wineprefix=$wineprefix-dpi$KELVARN_WINE_DPI
    # With KELVARN_WINE_TASKBAR, the copy whose desktop sees a taskbar at the screen's bottom.
    if [ -n "${KELVARN_WINE_TASKBAR:-}" ]; then
        wineprefix=$wineprefix-taskbar
    fi
fi
dos() { printf 'Z:%s' "${1//\//\\}"; }
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=$wineprefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$(dos "$prefix/bin");$(dos "$gcc_dir");$(dos /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(dos "$prefix/plugins")
# Wine keeps every QT_ variable from a Windows program (they are meant for Unix Qt programs) and hands
# WINEQT_X on as QT_X instead: without this the run's platform plugin, scale and plugin path never arrive.
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)
# Wine's background programs inherit the Unix stderr of the program that starts them and keep it open
# while they run: above all its desktop (explorer.exe), which a program starts when none is running
# and which lives on while other programs use it. CTest waits for the end of a test's output, so a
# test that started the desktop counted as running until the desktop ended (some 25 s after the
# serial tests of real windows, or up to the time-out). The program's stderr goes to a file of its
# own instead, passed on once the program has ended.
errors=$(mktemp "${TMPDIR:-/tmp}/kelvarn-wine-stderr.XXXXXX")
trap 'rm -f "$errors"' EXIT
run() {
    local status=0
    wine "$@" 2>"$errors" || status=$?
    cat "$errors" >&2
    return $status
}
# The test lists CTest reads before a run: one that fails ends the whole run, and on a loaded machine
# wine now and then ends a program before its first line. Listing changes nothing, so it is retried.
for arg in "$@"; do
    if [ "$arg" = --gtest_list_tests ]; then
        for _ in 1 2; do
            if listing=$(run "$@"); then
                printf '%s\n' "$listing"
                exit 0
            fi
        done
        break
    fi
done
run "$@"
