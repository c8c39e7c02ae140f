#!/usr/bin/env bash
# Lays out the Windows install folder (Kelvarn.exe with the DLLs and Qt plugins it loads, qt.conf,
# the Korean Qt translations, data/, assets/ and the components' licences) and zips it.
#   package.sh BUILD_DIR PREFIX OUT_DIR    writes OUT_DIR/Kelvarn-<version>-windows-x64.zip
set -euo pipefail
build=$1 prefix=$2 out=$3
host=x86_64-w64-mingw32
version=$(sed -n 's/.*APP_VERSION = "\([^"]*\)".*/\1/p' src/kelvarn/version.h)
name=Kelvarn-$version-windows-x64
stage=$out/$name
rm -rf "$stage" && mkdir -p "$stage"
cp -r "$build/bin/." "$stage/"
# The developer's screenshot tool runs from the same install folder; players get the program alone.
rm -f "$stage/kelvarn-screenshots.exe"
$host-strip "$stage/Kelvarn.exe"

plugins=(platforms/qwindows imageformats/qwebp imageformats/qsvg imageformats/qico imageformats/qjpeg imageformats/qgif iconengines/qsvgicon
         tls/qschannelbackend tls/qcertonlybackend styles/qwindowsvistastyle)
for p in "${plugins[@]}"; do
    mkdir -p "$stage/plugins/$(dirname "$p")"
    cp "$prefix/plugins/$p.dll" "$stage/plugins/$p.dll"
done
mkdir -p "$stage/translations"
cp "$prefix/translations/qtbase_ko.qm" "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' >"$stage/qt.conf"

# The DLLs every shipped module loads, found in the prefix or the MinGW runtime; system DLLs stay out.
gcc_dir=$(dirname "$($host-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$gcc_dir" "/usr/$host/lib" "/usr/$host/bin")
declare -A seen=()
files=("$stage/Kelvarn.exe")
mapfile -t -O 1 files < <(find "$stage/plugins" -name '*.dll')
i=0
while [ "$i" -lt "${#files[@]}" ]; do
    file=${files[$i]}
    i=$((i + 1))
    for dll in $($host-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        key=${dll,,}
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        for d in "${search[@]}"; do
            if [ -f "$d/$dll" ]; then
                cp "$d/$dll" "$stage/"
                files+=("$stage/$dll")
                break
            fi
        done
    done
done
# Before stripping: each DLL is matched to the file it was copied from.
bash scripts/windows/licenses.sh "$stage" "$prefix"
$host-strip "$stage"/*.dll "$stage"/plugins/*/*.dll 2>/dev/null || true
bash scripts/windows/package-check.sh "$stage"

rm -f "$out/$name.zip"
(cd "$out" && zip -qr9 "$name.zip" "$name")
echo "windows: $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1), unpacked $(du -sh "$stage" | cut -f1))"
