#!/usr/bin/env bash
# Unzips the Windows package into a folder with Korean names inside the wine prefix (as a player's
# desktop would be), runs the program's self-test from there on the windows platform plugin under a
# virtual X display, and checks its report and its four screenshots (and, first, the folder's licences).
#   self-test.sh ZIP WINEPREFIX OUT_DIR
set -euo pipefail
zip=$(realpath "$1") wineprefix=$2 out=$3
export WINEPREFIX=$wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Windows of the tests: Korean, with the fonts install-deps brings.
source "$(dirname "$0")/wine-env.sh" "$(dirname "$WINEPREFIX")"
unset WINEPATH QT_PLUGIN_PATH
users=$WINEPREFIX/drive_c/users
home_dir=$(find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
install="$home_dir/바탕 화면/켈반 설치"
rm -rf "$install" && mkdir -p "$install"
(cd "$install" && unzip -q "$zip")
exe=$(find "$install" -maxdepth 2 -name Kelvarn.exe | head -1)
# What the zip owes its components: their licences, named for every DLL in it.
bash "$(dirname "$0")/package-check.sh" "$(dirname "$exe")"
rm -rf "$out" && mkdir -p "$out"
out=$(realpath "$out")
status=0
QT_QPA_PLATFORM=windows xvfb-run -a -s "-screen 0 1920x1080x24" \
    wine "$exe" --self-test "Z:${out//\//\\}" || status=$?
echo "windows self-test: exit $status, report $out/report.json"
grep -q '"ok": true' "$out/report.json" || { echo "windows self-test: the report is not ok" >&2; exit 1; }
for view in home equipment union coordi; do
    [ -s "$out/$view.png" ] || { echo "windows self-test: no $view.png" >&2; exit 1; }
done
[ "$status" = 0 ] || exit "$status"
