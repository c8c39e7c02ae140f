#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Kelvarn from the build folder.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
exec "${KELVARN_BUILD_DIR:-build}/bin/Kelvarn" "$@"
