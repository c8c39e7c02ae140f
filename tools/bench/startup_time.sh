#!/usr/bin/env bash
# Start-up time of the windowed program under a virtual X server, median of several runs after one
# warm-up run.
#
#   tools/bench/startup_time.sh [path/to/Kelvarn] [runs]
#       launch to the home window being mapped ("켈반", viewable). Target: median under 400 ms.
#   tools/bench/startup_time.sh --frame [path/to/startup_frame_probe] [runs]
#       launch to the first painted home frame: the probe (built with the benchmarks, beside Kelvarn)
#       is the program with a hook that prints the clock once the village is painted and flushed.
#       Target: median under 120 ms.
#
# Needs xvfb-run and xwininfo (x11-utils). Uses a throw-away HOME, so no real settings are touched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
frame=0
if [ "${1:-}" = --frame ]; then
    frame=1
    shift
fi
if [ "$frame" = 1 ]; then
    bin="${1:-${KELVARN_PROBE:-$here/../../build/bin/startup_frame_probe}}"
    target_ms=120
else
    bin="${1:-${KELVARN_BIN:-$here/../../build/bin/Kelvarn}}"
    target_ms=400
fi
runs="${2:-7}"

if [ -z "${KELVARN_STARTUP_INNER:-}" ]; then
    for tool in xvfb-run xwininfo; do
        command -v "$tool" >/dev/null || { echo "startup_time: $tool is missing" >&2; exit 2; }
    done
    [ -x "$bin" ] || { echo "startup_time: no executable at $bin" >&2; exit 2; }
    frame_flag=()
    [ "$frame" = 1 ] && frame_flag=(--frame)
    exec env KELVARN_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "${frame_flag[@]}" "$bin" "$runs"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

shown() { xwininfo -name "켈반" 2>/dev/null | grep -q "IsViewable"; }

# One warm-up run so the file cache holds the libraries, as on a desktop where Qt is in use.
times=()
for i in $(seq 0 "$runs"); do
    if [ "$frame" = 1 ]; then
        start=$(date +%s%N)
        line=$(timeout 10 "$bin" 2>/dev/null | grep -m1 '^first-frame ' || true)
        if [ -z "$line" ]; then
            echo "startup_time: the probe reported no painted frame" >&2
            exit 1
        fi
        end=${line#first-frame }
    else
        start=$(date +%s%N)
        "$bin" >/dev/null 2>&1 &
        pid=$!
        deadline=$((start + 10000000000))
        until shown; do
            if [ "$(date +%s%N)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
                echo "startup_time: the window did not appear" >&2
                kill "$pid" 2>/dev/null || true
                exit 1
            fi
        done
        end=$(date +%s%N)
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    ms=$(((end - start) / 1000000))
    if [ "$i" -gt 0 ]; then
        times+=("$ms")
        echo "run $i: $ms ms"
    fi
done

median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
echo "median: $median ms (target < $target_ms ms)"
[ "$median" -lt "$target_ms" ]
