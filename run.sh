#!/usr/bin/env bash
# Installs the dependencies, builds the program alone (build/app) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh app
exec "${KELVARN_APP_BUILD_DIR:-build/app}/bin/Kelvarn" "$@"
