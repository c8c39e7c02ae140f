#!/usr/bin/env bash
# Sourced by the build scripts: every build (Linux, sanitizer, MinGW) compiles through one ccache kept
# outside the clone (scripts/ccache-launch.sh), so a second run, or a fresh clone on the same machine,
# reuses the objects. KELVARN_CCACHE_DIR moves it; KELVARN_CCACHE=0 builds without it.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build's jobs (the build then runs beside other work).
kelvarn_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
kelvarn_launcher_path=
if [ "${KELVARN_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    kelvarn_launcher_path=$PWD/scripts/ccache-launch.sh
    ccache_dir=${KELVARN_CCACHE_DIR:-/var/cache/kelvarn-ccache}
    mkdir -p "$ccache_dir"
    [ -f "$ccache_dir/ccache.conf" ] || printf 'max_size = 8G\n' >"$ccache_dir/ccache.conf"
    kelvarn_launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$kelvarn_launcher_path"
                      -DCMAKE_CXX_COMPILER_LAUNCHER="$kelvarn_launcher_path")
else
    kelvarn_launcher=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi
# kelvarn_launcher_changed DIR: whether the folder is configured with another launcher than wanted.
kelvarn_launcher_changed() {
    local have
    have=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
    [ "$have" != "$kelvarn_launcher_path" ]
}
