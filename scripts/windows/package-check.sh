#!/usr/bin/env bash
# Checks a Windows install folder (staged or unzipped) for what it owes its components and players:
# NOTICE.txt names the component of every DLL shipped, each named component has its licence texts, the
# Qt changes are there to apply again, and Kelvarn.exe's version resource is Korean with its copyright.
#   package-check.sh FOLDER
set -euo pipefail
dir=$1
host=x86_64-w64-mingw32
fail() {
    echo "package check: $*" >&2
    exit 1
}
notice=$dir/licenses/NOTICE.txt
[ -s "$notice" ] || fail "no licenses/NOTICE.txt"
named=$(sed -n 's/\r$//; s/^  파일: //p' "$notice" | tr ',' '\n' | sed 's/^ *//')
mapfile -t dlls < <(cd "$dir" && find . -iname '*.dll' -not -path './licenses/*' | sed 's|^\./||; s|/|\\|g' | sort)
[ "${#dlls[@]}" -gt 0 ] || fail "no DLL in $dir"
for dll in "${dlls[@]}"; do
    grep -qxF "$dll" <<<"$named" || fail "NOTICE.txt names no component for $dll"
done
grep -qxF Kelvarn.exe <<<"$named" || fail "NOTICE.txt names nothing built into Kelvarn.exe"
components=$(sed -n 's/\r$//; s/^  라이선스 폴더: //p' "$notice")
for c in $components; do
    [ -s "$dir/licenses/$c/copyright" ] || fail "no licence texts for $c"
done
for c in qt6-base openssl curl icu libz-mingw-w64 mingw-w64 gcc-mingw-w64; do
    grep -qxF "$c" <<<"$components" || fail "NOTICE.txt lacks $c"
done
grep -q 'LGPL-3.0' "$notice" || fail "NOTICE.txt does not name Qt's licence"
mend=$dir/licenses/qt-changes/qt-mend.sh
bash -n "$mend" && grep -q '^qtbase_mend() {$' "$mend" && grep -q '^svg_mend() {$' "$mend" ||
    fail "no Qt changes in licenses/qt-changes/qt-mend.sh"

# The version resource in Korean (language 0x412 and a matching translation) with its copyright.
resource=$($host-windres -O rc -i "$dir/Kelvarn.exe")
version=$(sed -n '/VERSIONINFO/,$p' <<<"$resource")
grep -B3 'VERSIONINFO' <<<"$resource" | grep -q 'LANGUAGE 18, *1' || fail "the version resource's language is not Korean (0x412)"
grep -q '"041204b0"' <<<"$version" || fail "the version strings are not in a Korean block"
grep -q 'VALUE "Translation", 0x412, 1200' <<<"$version" || fail "the version's translation is not Korean"
grep -q 'VALUE "LegalCopyright", "..*"' <<<"$version" || fail "the version resource has no LegalCopyright"
echo "package check: ${#dlls[@]} DLLs, each named in licenses/NOTICE.txt; version resource Korean"
