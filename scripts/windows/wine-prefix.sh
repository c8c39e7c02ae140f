#!/usr/bin/env bash
# Makes the wine prefix the Windows tests and the self-test run in, once, with a Korean font registered
# as on a player's Windows. With DPI and BASE: a prefix made from the ready prefix BASE whose display
# scaling is DPI (LogPixels: 144 is 150 %, 192 is 200 %), for the tests of scaled windows.
#   wine-prefix.sh DIR [DPI BASE]
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
dpi=${2:-} base=${3:-}
[ -f "$WINEPREFIX/.kelvarn-ready" ] && exit 0
if [ -n "$dpi" ]; then
    [ -f "$base/.kelvarn-ready" ] || { echo "wine-prefix.sh: $base is not ready" >&2; exit 1; }
    rm -rf "$WINEPREFIX"
    # A whole copy is some 730 MB: the files wine only reads (its DLLs and programs, the fonts) are hard
    # links to BASE's. The files at the top (the registry, .update-timestamp) and the .ini files below
    # drive_c are real copies: wine writes those, and a write in place through a link would change BASE.
    cp -al "$base" "$WINEPREFIX"
    rm -f "$WINEPREFIX/.kelvarn-ready"
    { find "$WINEPREFIX" -maxdepth 1 -type f; find "$WINEPREFIX/drive_c" -type f -iname '*.ini'; } |
        while IFS= read -r file; do
            cp -p "$file" "$file.kelvarn-copy" && mv -f "$file.kelvarn-copy" "$file"
        done
    # The user's value is the one Windows' display settings write; wine reads the machine's as well.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
        /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.kelvarn-ready"
    exit 0
fi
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
