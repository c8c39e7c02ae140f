#!/usr/bin/env bash
# Makes the README's pictures from the program itself into docs/pictures/, under a virtual X server of
# 1920 x 1080 and against the bundled fake Open API server, with throw-away settings folders:
#   home-day.png                the home view, from "Kelvarn --self-test" in the day scene
#   equipment.png               the detailed character finder after a weapon search, night scene
#   union.png                   the union finder after a four-character search, night scene
#   outfit.png                  the outfit finder after a two-item search, its first result previewed
#   detail.png                  the character detail dialog with a loaded profile, night scene
# The last four come from a ./test.sh build, which runs real searches (and loads a profile) on the fake
# server in a made-up world, from the screenshot tool (bin/kelvarn-screenshots); the nicknames and guilds
# are its own.
#
#   scripts/make-pictures.sh [path/to/Kelvarn]      (default build/bin/Kelvarn, the ./test.sh build)
#
# Needs xvfb-run (scripts/install-deps.sh installs it). Fails when a picture is missing or 300 KB or more.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(readlink -f "${1:-${KELVARN_BIN:-$here/build/bin/Kelvarn}}")"
build="$(dirname "$(dirname "$bin")")"
out="$here/docs/pictures"
max_bytes=$((300 * 1024))

if [ -z "${KELVARN_PICTURES_INNER:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "make-pictures: xvfb-run is missing" >&2; exit 2; }
    [ -x "$bin" ] || { echo "make-pictures: no executable at $bin" >&2; exit 2; }
    for tool in tools/fake-openapi bin/kelvarn-screenshots; do
        [ -x "$build/$tool" ] || { echo "make-pictures: $build/$tool is missing (build it with ./test.sh)" >&2; exit 2; }
    done
    exec env KELVARN_PICTURES_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin"
fi

work="$(mktemp -d)"
server_pid=""
# shellcheck disable=SC2317  # called by the trap
cleanup()
{
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" KELVARN_CONFIG_DIR="$work/config"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 KELVARN_NEXON_API_KEY=pictures-key
for name in $(env | sed -n 's/^\(KELVARN_QA_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done
mkdir -p "$HOME/.config" "$KELVARN_CONFIG_DIR" "$work/shots" "$out"

# The fake server on a free loopback port; it prints its address once it listens.
"$build/tools/fake-openapi" --port 0 "$here/tests/support/fixtures/openapi" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$work/server.log" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
    sleep 0.1
done
server="$(sed -n 's/^listening on //p' "$work/server.log")"
[ -n "$server" ] || { echo "make-pictures: the fake server did not start" >&2; exit 1; }

# The self-test in a copy of the install folder, in the day scene (what the user-data folder's
# appearance.ini holds).
walk()
{
    local scene="$1" install="$work/install-$1"
    mkdir -p "$install/user_data"
    cp "$bin" "$install/Kelvarn"
    cp -r "$build/bin/assets" "$build/bin/data" "$install/"
    [ -d "$build/bin/kelvarn" ] && cp -r "$build/bin/kelvarn" "$install/"
    printf '{"openapi_base_url": "%s/maplestory/v1", "image_root_url": "%s/static/maplestory/"}\n' \
        "$server" "$server" >"$install/data/services.json"
    printf '[General]\nscene=%s\n' "$scene" >"$install/user_data/appearance.ini"
    if ! "$install/Kelvarn" --self-test "$work/walk-$scene" >"$work/walk-$scene.log" 2>&1; then
        cat "$work/walk-$scene.log" "$work/walk-$scene/report.json" >&2 2>/dev/null || true
        echo "make-pictures: the self-test failed in the $scene scene" >&2
        exit 1
    fi
}
walk day

# The screenshot tool saves both scenes of each shot into the folder.
if ! "$build/bin/kelvarn-screenshots" "$work/shots" equipment_results union_results coordi_results detail_dialog \
    >"$work/kelvarn-screenshots.log" 2>&1; then
    cat "$work/kelvarn-screenshots.log" >&2
    echo "make-pictures: kelvarn-screenshots failed" >&2
    exit 1
fi

cp "$work/shots/union_results_night.png" "$out/union.png"
cp "$work/shots/coordi_results_night.png" "$out/outfit.png"
cp "$work/walk-day/home.png" "$out/home-day.png"
cp "$work/shots/equipment_results_night.png" "$out/equipment.png"
cp "$work/shots/detail_dialog_full_night.png" "$out/detail.png"

status=0
for picture in union outfit home-day equipment detail; do
    size=$(stat -c %s "$out/$picture.png")
    echo "docs/pictures/$picture.png: $size bytes"
    if [ "$size" -ge "$max_bytes" ]; then
        echo "make-pictures: $picture.png is 300 KB or more" >&2
        status=1
    fi
done
exit "$status"
