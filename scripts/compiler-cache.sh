#!/usr/bin/env bash
# Sourced by the build scripts: every build (Linux, sanitizer, MinGW) compiles through one ccache kept
# outside the clone, so a second run, or a fresh clone on the same machine, reuses the objects.
# KELVARN_CCACHE_DIR moves it; KELVARN_CCACHE=0 builds without it.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build's jobs (the build then runs beside other work).
kelvarn_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
kelvarn_launcher=()
if [ "${KELVARN_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    export CCACHE_DIR=${KELVARN_CCACHE_DIR:-/var/cache/kelvarn-ccache}
    # Paths inside the clone are hashed relative to it, so clones in other folders share the entries.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    mkdir -p "$CCACHE_DIR"
    [ -f "$CCACHE_DIR/ccache.conf" ] || printf 'max_size = 8G\n' >"$CCACHE_DIR/ccache.conf"
    kelvarn_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
    kelvarn_launcher=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi
# kelvarn_launcher_changed DIR: whether the folder's configuration names another launcher than wanted.
kelvarn_launcher_changed() {
    local have want
    have=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
    want=$([ "${kelvarn_launcher[0]}" = -DCMAKE_C_COMPILER_LAUNCHER=ccache ] && echo ccache || true)
    [ "$have" != "$want" ]
}
