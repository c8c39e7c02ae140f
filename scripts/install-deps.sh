#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: when everything is present it only checks and stays quiet.
#   install-deps.sh            the Linux build, its tests and the program
#   install-deps.sh --windows  also the Windows cross-build: MinGW-w64, wine and what builds the libraries
set -euo pipefail

PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config git ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libqt6svg6
    libgl-dev libglx-dev
    libsqlite3-dev libcurl4-openssl-dev libssl-dev libicu-dev zlib1g-dev libfontconfig-dev libjemalloc-dev
    nlohmann-json3-dev libcpp-httplib-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-noto-cjk qt6-translations-l10n xvfb xauth x11-utils poppler-utils
)
if [ "${1:-}" = "--windows" ]; then
    PACKAGES+=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
        libz-mingw-w64-dev googletest dpkg-dev debian-archive-keyring patch perl python3 tcl make zip
        wine wine64 locales fonts-dejavu-core fontconfig
    )
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
