#!/usr/bin/env bash
# Makes the wine prefix the Windows tests and the self-test run in, once, with a Korean font registered
# as on a player's Windows.
#   wine-prefix.sh DIR
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/.kelvarn-ready" ] && exit 0
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for f in NotoSansCJK-Regular.ttc NotoSansCJK-Bold.ttc; do
    src=/usr/share/fonts/opentype/noto/$f
    [ -f "$src" ] || continue
    cp "$src" "$fonts/"
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
        /v "Noto Sans CJK KR ${f#NotoSansCJK-}" /t REG_SZ /d "$f" /f >/dev/null 2>&1
done
# A test program that faults must end, not wait in wine's crash dialog for a debugger.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
wineserver -w
touch "$WINEPREFIX/.kelvarn-ready"
