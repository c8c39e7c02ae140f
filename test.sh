#!/usr/bin/env bash
# Installs the dependencies, builds the program and its tests (build/), and runs every test.
# ./test.sh --bench also builds the benchmarks into build/bench/.
# ./test.sh --sanitize builds and runs the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/sanitize/).
# ./test.sh --windows cross-builds the Windows program and its tests (build/windows/) and runs them under wine.
set -euo pipefail
cd "$(dirname "$0")"
mode=test
if [ "${1:-}" = "--bench" ] || [ -n "${KELVARN_BENCH:-}" ]; then
    mode=bench
fi
if [ "${1:-}" = "--windows" ]; then
    bash scripts/windows/build.sh test
    # Wine, its servers and the tests in the Korean locale with the fonts install-deps brings, whatever
    # this machine's own locale and fonts: a player's Windows is Korean (code page 949).
    source scripts/windows/wine-env.sh "$PWD/build/windows"
    bash scripts/windows/wine-prefix.sh "$PWD/build/windows/wine"
    # The tests of windows at 150 % and 200 % display scaling run in prefixes made from it, which share its
    # unchanging files.
    for dpi in 144 192; do
        bash scripts/windows/wine-prefix.sh "$PWD/build/windows/wine-dpi$dpi" $dpi "$PWD/build/windows/wine"
        bash scripts/windows/wine-prefix.sh "$PWD/build/windows/wine-dpi$dpi-taskbar" $dpi "$PWD/build/windows/wine"
    done
    export WINEPREFIX="$PWD/build/windows/wine"
    # A wine server left from another display would draw the real windows where nobody sees them.
    stop_wine() {
        for prefix in "$WINEPREFIX" "$WINEPREFIX"-dpi144 "$WINEPREFIX"-dpi192 "$WINEPREFIX"-dpi144-taskbar \
            "$WINEPREFIX"-dpi192-taskbar; do
            WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
        done
    }
    stop_wine
    trap stop_wine EXIT
    # Offscreen widgets, except the tests of real windows: those draw on a virtual X display through wine,
    # so the server and wine's services and desktop start on that display too. One wine server for each
    # prefix for the whole run: a server that exits between two test programs loses the next one's start.
    # Wine's own services start with the first program and keep its output open: start them before ctest, or its
    # test discovery waits on them until it times out. On a loaded machine wine now and then ends a
    # program before its first line, with no word why: a failed test gets one more run, and the log
    # keeps the failure.
    (cd "${KELVARN_WINDOWS_BUILD_DIR:-build/windows/build}" &&
        QT_QPA_PLATFORM=offscreen xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
            prefixes="$WINEPREFIX $WINEPREFIX-dpi144 $WINEPREFIX-dpi192"
            start_wine() {
                WINEPREFIX=$1 wineserver -p </dev/null >/dev/null 2>&1
                WINEPREFIX=$1 WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1 || true
            }
            for prefix in $prefixes; do
                start_wine "$prefix"
            done
            # A taskbar as Windows draws it at 150 % and 200 % (40 px at 100 %): a wine desktop takes the
            # work area the X screen gives when it starts, and keeps it, so each taskbar prefix starts
            # while the screen names its own. The property is gone again before the tests.
            for dpi in 144 192; do
                xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0,0,1920,$((1080 - 40 * dpi / 96))"
                start_wine "$WINEPREFIX-dpi$dpi-taskbar"
                prefixes="$prefixes $WINEPREFIX-dpi$dpi-taskbar"
            done
            xprop -root -remove _NET_WORKAREA
            status=0
            ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:2 || status=$?
            # Windows keeps a folder whose files a test still held open when it ended: those the tests
            # made in the Temp folder of each prefix go, so the prefixes do not grow run by run.
            for prefix in $prefixes; do
                WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
                rm -rf "$prefix"/drive_c/users/*/Temp/kelvarn-*
            done
            exit $status')
    # The zip as a player gets it: unzipped into a Korean-named folder, its self-test on real windows.
    bash scripts/windows/self-test.sh build/windows/Kelvarn-*-windows-x64.zip "$PWD/build/windows/wine" \
        build/windows/self-test
    exit 0
fi
if [ "${1:-}" = "--sanitize" ]; then
    bash scripts/install-deps.sh
    bash scripts/build.sh sanitize
    cd "${KELVARN_SANITIZE_BUILD_DIR:-build/sanitize}"
    QT_QPA_PLATFORM=offscreen bash "$OLDPWD/scripts/sanitize-env.sh" \
        ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    exit 0
fi
bash scripts/install-deps.sh
bash scripts/build.sh "$mode"
cd "${KELVARN_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
