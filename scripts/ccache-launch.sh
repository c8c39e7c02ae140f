#!/bin/sh
# The compiler launcher the build folders are configured with: one cache outside the clone, with paths
# hashed relative to the clone, so a plain `cmake --build` and a clone in another folder share it.
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_DIR="${KELVARN_CCACHE_DIR:-/var/cache/kelvarn-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
exec ccache "$@"
