#!/usr/bin/env bash
# Makes the wine prefix the Windows tests and the self-test run in, once, with a Korean font registered
# as on a player's Windows, in the Korean locale and with the fonts of wine-env.sh. With DPI and BASE: a
# prefix made from the ready prefix BASE whose display scaling is DPI (LogPixels: 144 is 150 %, 192 is
# 200 %), for the tests of scaled windows.
#   wine-prefix.sh DIR [DPI BASE]
# A prefix keeps in .kelvarn-ready what it was made for; one made for another locale, other fonts or by
# another version of this script (or from another BASE) is made again: wine writes the code page's font
# choices and the fonts it found into the prefix's registry when it makes it.
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
dpi=${2:-} base=${3:-}
source "$(dirname "$0")/wine-env.sh" "$(dirname "$WINEPREFIX")"
if [ -n "$dpi" ]; then
    [ -f "$base/.kelvarn-ready" ] || { echo "wine-prefix.sh: $base is not ready" >&2; exit 1; }
    made_for="copy of $base at $dpi dpi: $(cat "$base/.kelvarn-ready")"
else
    made_for="$LC_ALL, fonts $(cksum <"$FONTCONFIG_FILE"), by $(cksum <"$0")"
fi
[ "$(cat "$WINEPREFIX/.kelvarn-ready" 2>/dev/null)" = "$made_for" ] && exit 0
# A server still running for the old prefix would keep its registry and write it back.
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
if [ -n "$dpi" ]; then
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
    printf '%s' "$made_for" >"$WINEPREFIX/.kelvarn-ready"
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
# Korean Windows draws its own texts (the font Qt takes for a window's text, menus, tips and captions)
# in Malgun Gothic; wine's Korean defaults name "MS Shell Dlg", a family no machine here has, which each
# machine resolves its own way. Here Malgun Gothic stands for the Korean Noto: for wine's own drawing by
# this substitute, and in the program by its own mapping, as on Linux. Wine's sizes and weights are kept.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v 'Malgun Gothic' /t REG_SZ \
    /d 'Noto Sans CJK KR' /f >/dev/null 2>&1
face=$(printf 'Malgun Gothic' | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n')
face=$face$(printf '%0*d' $((128 - ${#face})) 0)
for metric in CaptionFont:bc020000 SmCaptionFont:90010000 MenuFont:90010000 StatusFont:90010000 \
    MessageFont:90010000 IconFont:90010000; do
    # LOGFONTW: height -12, no width or angles, the weight, the Hangul character set, a proportional sans.
    wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v "${metric%%:*}" /t REG_BINARY \
        /d "f4ffffff000000000000000000000000${metric#*:}0000008100000022${face}" /f >/dev/null 2>&1
done
# A test program that faults must end, not wait in wine's crash dialog for a debugger.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
wineserver -w
# Told apart from the prefix made before it at this place: the copies made from that one are made again.
printf '%s, made %s' "$made_for" "$(date +%s.%N)" >"$WINEPREFIX/.kelvarn-ready"
