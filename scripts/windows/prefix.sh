#!/usr/bin/env bash
# Builds the Windows dependency prefix (Qt, curl, SQLite, OpenSSL's libcrypto, ICU, GoogleTest and the
# header-only libraries) with MinGW-w64 from Debian's source packages, once: the prefix lives in a cache
# folder outside the clone, named by a key of everything that goes into it, and a later call only
# prints its path. An interrupted build resumes at the first unfinished step.
#   prefix.sh    prints the prefix's path on its last line
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${KELVARN_WINDOWS_CACHE:-/var/cache/kelvarn-windows}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)

key=$(bash "$here/prefix-key.sh")
prefix=$cache/prefix-$key
work=$cache/work-$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$prefix/.stamps" "$work/logs" "$work/src"
src=$work/src
export KELVARN_WINDOWS_PREFIX=$prefix
started=$(date +%s)

# step NAME COMMAND...: runs once; its output goes to a log that is shown when it fails. The command
# runs in a shell of its own, where a failing line stops it (an `if` would turn that off here).
step() {
    local name=$1; shift
    [ -f "$prefix/.stamps/$name" ] && return 0
    local t0; t0=$(date +%s)
    echo "windows prefix: $name" >&2
    if ! bash "$here/prefix.sh" --step "$@" >"$work/logs/$name.log" 2>&1; then
        echo "windows prefix: $name failed; the end of $work/logs/$name.log:" >&2
        tail -40 "$work/logs/$name.log" >&2
        return 1
    fi
    touch "$prefix/.stamps/$name"
    echo "windows prefix: $name done in $(( $(date +%s) - t0 )) s" >&2
}

cmake_cross() {
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKELVARN_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@"
}

fetch() {
    bash "$here/apt-sources.sh" "$src" "qt6-base=$qt_version" qt6-imageformats/bookworm qt6-svg/trixie \
        curl/bookworm sqlite3/bookworm openssl/bookworm icu/bookworm cpp-httplib/bookworm
}

headers() {
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    # The source package's header is the header-only one (Debian's binary splits it into a library).
    cp "$src"/cpp-httplib-*/httplib.h "$prefix/include/"
}

# Each source package's licence texts (Debian's copyright file and the upstream licence files), which
# the zip carries: the work folder with the sources is gone once the prefix is complete.
licenses() {
    local d name out
    for d in "$src"/*/; do
        [ -f "$d/debian/copyright" ] || continue
        name=$(basename "$d")
        out=$prefix/share/licenses/$name
        rm -rf "$out" && mkdir -p "$out"
        cp "$d/debian/copyright" "$out/copyright"
        find "$d" -maxdepth 1 -type f \( -iname 'LICENSE*' -o -iname 'COPYING*' -o -iname 'NOTICE*' \) \
            -exec cp {} "$out/" \;
        [ -d "$d/LICENSES" ] && cp -r "$d/LICENSES" "$out/"
        [ -f "$d/source/LICENSE" ] && cp "$d/source/LICENSE" "$out/LICENSE"
        true
    done
}

# The toolkit's Korean texts, where Qt looks for them (the package takes the same file).
translations() {
    mkdir -p "$prefix/translations"
    cp /usr/share/qt6/translations/qtbase_ko.qm "$prefix/translations/"
}

zlib() {
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
    cp /usr/$host/lib/zlib1.dll "$prefix/bin/"
    cp /usr/$host/lib/libz.dll.a "$prefix/lib/"
    cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
}

sqlite() {
    local b=$work/sqlite
    rm -rf "$b" && mkdir -p "$b" && cd "$b"
    # The amalgamation is generated natively (tclsh); only its one file is cross-compiled.
    "$src"/sqlite3-*/configure --disable-tcl >/dev/null
    make -j"$jobs" sqlite3.c
    $host-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -c sqlite3.c -o sqlite3.o
    $host-gcc-ar-posix rcs "$prefix/lib/libsqlite3.a" sqlite3.o
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
}

openssl() {
    local b=$work/openssl
    rm -rf "$b" && mkdir -p "$b" && cd "$b"
    # The folders built into libcrypto are looked up on the player's PC: there the prefix's path would
    # name C:\var\cache\..., which any user can create. Built in are the folders only an administrator
    # can write, as in OpenSSL's own Windows builds (and the program loads no configuration at all).
    # (Configure would put the prefix in front of a drive-letter path: the folders are set for the build.)
    perl "$src"/openssl-*/Configure mingw64 shared no-tests no-engine no-legacy \
        --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib
    make -j"$jobs" build_libs OPENSSLDIR="C:/Program Files/Common Files/SSL" \
        ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
    make install_dev
}

curl() {
    cmake_cross -S "$src"/curl-*/ -B "$work/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DHTTP_ONLY=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
    cmake --build "$work/curl" --parallel "$jobs"
    cmake --install "$work/curl"
}

icu() {
    local s; s=$(echo "$src"/icu-*/source)
    local hb=$work/icu-host wb=$work/icu-win
    rm -rf "$hb" "$wb" && mkdir -p "$hb" "$wb"
    (cd "$hb" && "$s/configure" --disable-tests --disable-samples --disable-extras --disable-icuio \
        --disable-layoutex >/dev/null && make -j"$jobs")
    # The program uses normalization, case mapping and character properties: the data library keeps
    # the normalization tables only (the rest is built into the common library), 31 MB -> well under 1.
    # (icupkg takes only file names ending in .dat.)
    local dat=$s/data/in/icudt72l.dat full=$s/data/in/full/icudt72l.dat
    [ -f "$full" ] || { mkdir -p "$(dirname "$full")" && cp "$dat" "$full"; }
    local items=$work/icu-items
    rm -rf "$items" && mkdir -p "$items"
    printf '%s\n' nfkc.nrm nfkc_cf.nrm uts46.nrm >"$items/list.txt"
    LD_LIBRARY_PATH=$hb/lib "$hb/bin/icupkg" -d "$items" -x "$items/list.txt" "$full"
    rm -f "$dat"
    LD_LIBRARY_PATH=$hb/lib "$hb/bin/icupkg" -tl -s "$items" -a "$items/list.txt" new "$dat"
    (cd "$wb" && CC=$host-gcc-posix CXX=$host-g++-posix "$s/configure" --host=$host --with-cross-build="$hb" \
        --prefix="$prefix" --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex \
        --disable-tools >/dev/null && make -j"$jobs" && make install)
}

gtest() {
    cmake_cross -S /usr/src/googletest -B "$work/gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF
    cmake --build "$work/gtest" --parallel "$jobs"
    cmake --install "$work/gtest"
}

# MinGW frees a thread's emulated TLS before it runs the thread's thread_local destructors, so
# Qt's three thread_local unique_ptrs crash or hang a thread's (or the process's) end: they become
# plain pointers. The regular expression's large JIT stack lives only for the match that needs it;
# an animation timer is left to the process's end.
qtbase_mend() {
    local s=$1
    perl -0pi -e 's/static thread_local std::unique_ptr<pcre2_jit_stack_16, PcreJitStackFree> jitStacks;/static thread_local pcre2_jit_stack_16 *jitStacks = nullptr;/;
        s/return jitStacks\.get\(\);/return jitStacks;/;
        s/jitStacks\.reset\((pcre2_jit_stack_create_16\([^;]*\))\);(\s*result = pcre2_match_16\([^;]*;)/jitStacks = $1;$2\n        pcre2_jit_stack_free_16(jitStacks);\n        jitStacks = nullptr;/s' \
        "$s/src/corelib/text/qregularexpression.cpp"
    perl -0pi -e 's/static thread_local std::unique_ptr<(QUnifiedTimer|QAnimationTimer)> (\w+);/static thread_local $1 *$2 = nullptr;/g;
        s/(unifiedTimer|animationTimer)\.reset\(inst\);/$1 = inst;/g; s/(unifiedTimer|animationTimer)\.get\(\)/$1/g' \
        "$s/src/corelib/animation/qabstractanimation.cpp"
    ! grep -q 'thread_local std::unique_ptr' "$s/src/corelib/text/qregularexpression.cpp" "$s/src/corelib/animation/qabstractanimation.cpp"
}

qtbase() {
    local s; s=$(echo "$src"/qt6-base-*/)
    [ -f "$s/.mended" ] || { qtbase_mend "$s"; touch "$s/.mended"; }
    cmake_cross -S "$s" -B "$work/qtbase" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
        -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_zstd=OFF
    cmake --build "$work/qtbase" --parallel "$jobs"
    cmake --install "$work/qtbase"
}

# The next release's qtsvg against this Qt: its build predates three things of later Qt (the project
# setup macro, syncqt's profile, generated export headers) and reaches zlib through a target 6.4 lacks.
svg_mend() {
    local s=$1
    sed -i '/^qt_internal_project_setup()/d' "$s/CMakeLists.txt"
    sed -i -e "s/set(QT_REPO_MODULE_VERSION \"[0-9.]*\")/set(QT_REPO_MODULE_VERSION \"${qt_version%%+*}\")/" \
        -e '/QT_REPO_MODULE_PRERELEASE_VERSION_SEGMENT/d' "$s/.cmake.conf"
    printf '%s\n' '%modules = (' '    "QtSvg" => "$basedir/src/svg",' '    "QtSvgWidgets" => "$basedir/src/svgwidgets",' \
        ');' '%moduleheaders = (' ');' >"$s/sync.profile"
    local exports
    for lib in SVG:svg/qtsvgglobal.h:QtSvg/qtsvgexports.h SVGWIDGETS:svgwidgets/qtsvgwidgetsglobal.h:QtSvgWidgets/qtsvgwidgetsexports.h; do
        IFS=: read -r macro header include <<<"$lib"
        exports="#ifndef QT_STATIC\n#  if defined(QT_BUILD_${macro}_LIB)\n#    define Q_${macro}_EXPORT Q_DECL_EXPORT\n"
        exports+="#  else\n#    define Q_${macro}_EXPORT Q_DECL_IMPORT\n#  endif\n#else\n#  define Q_${macro}_EXPORT\n#endif"
        sed -i "s|#include <${include}>|${exports}|" "$s/src/$header"
    done
    sed -i 's|#include <QtSvg/qtsvgexports.h>|#define Q_SVG_PRIVATE_EXPORT Q_SVG_EXPORT|' "$s/src/svg/qtsvgglobal_p.h"
}

qt_module() {
    local name=$1
    local s; s=$(echo "$src"/"$name"-*/)
    local extra=()
    if [ "$name" = qt6-svg ]; then
        [ -f "$s/.mended" ] || { svg_mend "$s"; touch "$s/.mended"; }
        extra=(-DCMAKE_CXX_STANDARD_LIBRARIES=-lz)
    fi
    # Only WebP of the image formats is used; TIFF would need a zlib of its own.
    cmake_cross -S "$s" -B "$work/$name" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_tiff=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF \
        -DQT_NO_PACKAGE_VERSION_CHECK=TRUE -DQT_NO_PACKAGE_VERSION_INCOMPATIBLE_WARNING=TRUE "${extra[@]}"
    cmake --build "$work/$name" --parallel "$jobs"
    cmake --install "$work/$name"
}

qt_chain() {
    step qtbase qtbase
    step qtimageformats qt_module qt6-imageformats
    step qtsvg qt_module qt6-svg
}

if [ "${1:-}" = "--step" ]; then
    shift
    "$@"
    exit 0
fi

step fetch fetch
step headers headers
step licenses licenses
step translations translations
# Qt takes longest: it builds beside the small libraries.
qt_chain &
qt_pid=$!
small_ok=0
{ step zlib zlib && step sqlite sqlite && step openssl openssl && step curl curl && step icu icu &&
  step gtest gtest; } || small_ok=1
qt_ok=0
wait "$qt_pid" || qt_ok=1
[ "$small_ok" = 0 ] && [ "$qt_ok" = 0 ] || exit 1
touch "$prefix/.complete"
echo "windows prefix: built in $(( $(date +%s) - started )) s" >&2
# The sources and build trees are only needed while building.
rm -rf "$work"
echo "$prefix"
