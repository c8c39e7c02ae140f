#!/usr/bin/env bash
# Prints the key of the Windows dependency prefix: a hash of everything that goes into it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
{ cat "$here/prefix.sh" "$here/prefix-key.sh" "$here/apt-sources.sh" "$here/../../cmake/mingw-w64.cmake"
  dpkg-query -W -f='${Version}\n' qt6-base-dev-tools
  x86_64-w64-mingw32-g++-posix --version | head -1
  dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev mingw-w64-x86-64-dev googletest qt6-translations-l10n; } |
    sha256sum | cut -c1-16
