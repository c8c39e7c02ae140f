#!/usr/bin/env bash
# Lays out licenses/ in the Windows install folder: the licence texts of every component the folder
# ships (from each one's Debian source package), the changes this build makes to Qt's sources with the
# recipe that builds them, and NOTICE.txt naming each component, its version, its source and its files.
# A DLL whose component is unknown stops the package.
#   licenses.sh STAGE PREFIX    (before the DLLs are stripped: a DLL is matched to the file it was copied from)
set -euo pipefail
stage=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=x86_64-w64-mingw32
gcc_dir=$(dirname "$($host-g++-posix -print-libgcc-file-name)")
out=$stage/licenses
rm -rf "$out" && mkdir -p "$out"

# The component of a DLL built into the prefix, by the Debian source package it was built from.
prefix_component() {
    case $1 in
        Qt6Svg.dll | Qt6SvgWidgets.dll | qsvg.dll | qsvgicon.dll) echo qt6-svg ;;
        qwebp.dll) echo qt6-imageformats ;;
        Qt6Core.dll | Qt6Gui.dll | Qt6Widgets.dll | Qt6Network.dll | qwindows.dll | qico.dll | qjpeg.dll | qgif.dll | \
            qschannelbackend.dll | qcertonlybackend.dll | qwindowsvistastyle.dll) echo qt6-base ;;
        libcrypto-3-x64.dll) echo openssl ;;
        libcurl*.dll) echo curl ;;
        icu*.dll) echo icu ;;
        *) return 1 ;;
    esac
}

# Per source package: what the notice calls it and its licence in short (the texts say it in full).
describe() {
    case $1 in
        qt6-base) echo "Qt 6 Base (Core, Gui, Widgets, Network, platform/image/TLS/style plugins)|LGPL-3.0-only" ;;
        qt6-svg) echo "Qt SVG|LGPL-3.0-only" ;;
        qt6-imageformats) echo "Qt Image Formats (WebP)|LGPL-3.0-only" ;;
        openssl) echo "OpenSSL (libcrypto)|Apache-2.0" ;;
        curl) echo "curl (libcurl)|curl" ;;
        icu) echo "ICU|Unicode-DFS-2016 (ICU License)" ;;
        sqlite3) echo "SQLite|Public domain" ;;
        libz-mingw-w64) echo "zlib|Zlib" ;;
        mingw-w64) echo "MinGW-w64 winpthreads|MIT (expat)" ;;
        gcc-mingw-w64) echo "GCC runtime (libgcc, libstdc++)|GPL-3.0-or-later WITH GCC-exception-3.1" ;;
        nlohmann-json3) echo "JSON for Modern C++ (nlohmann/json)|MIT" ;;
        *) echo "$1|copyright 파일 참조" ;;
    esac
}

# The tables of the components found, by Debian source package; `component` is the last one found.
declare -A files=() version=() origin=()
component=

# A component from a Debian package installed on this machine: its copyright file as Debian ships it.
from_debian() {
    local package=$1
    component=$(dpkg-query -W -f='${source:Package}' "$package")
    [ -n "${version[$component]:-}" ] && return
    version[$component]=$(dpkg-query -W -f='${Version}' "$package")
    origin[$component]="Debian 바이너리 패키지 $package ${version[$component]} (소스 패키지 $component)"
    mkdir -p "$out/$component"
    cp -L "/usr/share/doc/$package/copyright" "$out/$component/copyright"
}

# A component built into the prefix: the licence texts kept from its source package.
from_prefix() {
    local source=$1 kept wanted exact
    component=$source
    [ -n "${version[$source]:-}" ] && return
    kept=$(find "$prefix/share/licenses" -mindepth 1 -maxdepth 1 -type d -name "$source-[0-9]*" | head -1)
    [ -n "$kept" ] || { echo "licenses: $prefix/share/licenses has no $source" >&2; exit 1; }
    version[$source]=${kept##*/$source-}
    # As prefix.sh asks apt for it: from a release, or the version of the Qt the machine has.
    wanted=$(grep -o "\b$source[=/][^ ]*" "$here/prefix.sh" | head -1)
    case $wanted in
        */*) origin[$source]="Debian 소스 패키지 $source ${version[$source]} (Debian ${wanted#*/}; apt-get source $wanted)" ;;
        *) exact=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
           origin[$source]="Debian 소스 패키지 $source $exact (apt-get source $source=$exact)" ;;
    esac
    cp -r "$kept" "$out/$source"
}

component_of() {
    local rel=$1 base candidate package
    base=${rel##*/}
    for candidate in "/usr/$host/lib/$base" "$gcc_dir/$base" "/usr/$host/bin/$base"; do
        if [ -f "$candidate" ] && cmp -s "$candidate" "$stage/$rel"; then
            package=$(dpkg -S "$(realpath "$candidate")" 2>/dev/null | head -1 | cut -d: -f1) || true
            [ -z "$package" ] && package=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) || true
            if [ -n "$package" ]; then
                from_debian "$package"
                return
            fi
        fi
    done
    local source
    source=$(prefix_component "$base") || { echo "licenses: no component is known for $rel" >&2; exit 1; }
    from_prefix "$source"
}

add_files() {
    files[$component]+="${files[$component]:+, }$1"
}

mapfile -t dlls < <(cd "$stage" && find . -name '*.dll' -not -path './licenses/*' | sed 's|^\./||' | sort)
for rel in "${dlls[@]}"; do
    component_of "$rel"
    add_files "${rel//\//\\}"
done
# Built into Kelvarn.exe: SQLite (from the prefix) and the JSON library's headers.
from_prefix sqlite3 && add_files Kelvarn.exe
from_debian nlohmann-json3-dev && add_files Kelvarn.exe

# Where a copyright file points to the system's copy of a common licence, that text comes along.
for dir in "$out"/*/; do
    refs=$(grep -rhoE '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$dir" 2>/dev/null | sort -u) || true
    for ref in $refs; do
        [ -f "$ref" ] || continue
        mkdir -p "$dir/common-licenses"
        cp -L "$ref" "$dir/common-licenses/"
    done
done

# The changes made to Qt's Debian sources before building, as a script that makes them again, and the
# recipe that fetches and builds the prefix.
changes=$out/qt-changes
mkdir -p "$changes"
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
{
    echo '#!/usr/bin/env bash'
    echo '# The changes Kelvarn makes to the Debian sources of Qt before building them (from build/prefix.sh).'
    echo '#   qt-mend.sh qtbase FOLDER    FOLDER: the unpacked qt6-base source (apt-get source qt6-base=VERSION)'
    echo '#   qt-mend.sh svg FOLDER       FOLDER: the unpacked qt6-svg source (apt-get source qt6-svg/trixie)'
    echo 'set -euo pipefail'
    echo "qt_version='$qt_version'"
    sed -n '/^qtbase_mend() {$/,/^}$/p; /^svg_mend() {$/,/^}$/p' "$here/prefix.sh"
    echo 'case ${1:-} in'
    echo '    qtbase) qtbase_mend "$2" ;;'
    echo '    svg) svg_mend "$2" ;;'
    echo '    *) echo "usage: qt-mend.sh qtbase|svg FOLDER" >&2; exit 2 ;;'
    echo 'esac'
} >"$changes/qt-mend.sh"
grep -q '^qtbase_mend() {$' "$changes/qt-mend.sh" && grep -q '^svg_mend() {$' "$changes/qt-mend.sh" ||
    { echo "licenses: the Qt changes were not found in prefix.sh" >&2; exit 1; }
mkdir -p "$changes/build"
cp "$here/prefix.sh" "$here/prefix-key.sh" "$here/apt-sources.sh" "$changes/build/"
cp "$root/cmake/mingw-w64.cmake" "$changes/build/"

program_version=$(sed -n 's/.*APP_VERSION = "\([^"]*\)".*/\1/p' "$root/src/kelvarn/version.h")
{
    echo "Kelvarn $program_version - 오픈소스 구성 요소 (Open source components)"
    echo
    echo "Kelvarn은 아래 오픈소스 구성 요소를 함께 배포합니다. 각 구성 요소의 라이선스 전문은 이 폴더 안의"
    echo "같은 이름의 폴더에 있습니다: copyright는 Debian 소스 패키지의 저작권 파일이고, 그 밖의 파일은"
    echo "원본 소스의 라이선스 파일입니다. 구성 요소의 소스는 Debian 저장소(https://snapshot.debian.org/)에서"
    echo "이름과 버전으로 받을 수 있습니다."
    echo
    echo "Qt는 Debian 소스에 qt-changes\\qt-mend.sh의 변경을 더해 빌드했습니다. 같은 Qt를 다시 빌드하려면"
    echo "소스를 받아(apt-get source ...) 'bash qt-mend.sh qtbase 소스폴더'(qt6-svg는 'svg')로 변경을 적용한 뒤,"
    echo "qt-changes\\build\\prefix.sh의 qtbase, qt_module 단계대로 빌드합니다(Debian에서 MinGW-w64로)."
    echo "Qt 라이브러리는 DLL로 들어 있어, 같은 이름의 다른 빌드로 바꿔 쓸 수 있습니다."
    for c in $(printf '%s\n' "${!files[@]}" | sort); do
        IFS='|' read -r title licence <<<"$(describe "$c")"
        echo
        echo "* $title"
        echo "  버전: ${version[$c]:-}"
        echo "  라이선스: $licence"
        echo "  소스: ${origin[$c]:-}"
        case $c in
            qt6-base | qt6-svg) echo "  변경: qt-changes\\qt-mend.sh" ;;
        esac
        echo "  파일: ${files[$c]}"
        echo "  라이선스 폴더: $c"
    done
} | sed 's/$/\r/' >"$out/NOTICE.txt"

# Every component the notice names has its texts.
for c in "${!files[@]}"; do
    [ -s "$out/$c/copyright" ] || { echo "licenses: no copyright file for $c" >&2; exit 1; }
    [ -n "${version[$c]:-}" ] || { echo "licenses: no version for $c" >&2; exit 1; }
done
