#!/usr/bin/env bash
# Time of a whole self-test run without fixtures ("Kelvarn --self-test <out>"), under a virtual X server
# of 1920 x 1080, in a throw-away copy of the install folder whose service addresses point at a closed
# loopback port. Targets: median run under 4 s; each view's "_construction_seconds" under 0.8 s (0.4 s
# of it are the self-test's own pauses) in the median run.
#
#   tools/bench/self_test_time.sh [path/to/Kelvarn] [runs]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-${KELVARN_BIN:-$here/../../build/bin/Kelvarn}}"
runs="${2:-5}"

if [ -z "${KELVARN_SELF_TEST_INNER:-}" ]; then
    for tool in xvfb-run python3; do
        command -v "$tool" >/dev/null || { echo "self_test_time: $tool is missing" >&2; exit 2; }
    done
    [ -x "$bin" ] || { echo "self_test_time: no executable at $bin" >&2; exit 2; }
    exec env KELVARN_SELF_TEST_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin" "$runs"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
staged="$(dirname "$(readlink -f "$bin")")"
mkdir -p "$work/install" "$work/home/.config" "$work/config"
cp "$bin" "$work/install/Kelvarn"
cp -r "$staged/assets" "$staged/data" "$work/install/"
[ -d "$staged/kelvarn" ] && cp -r "$staged/kelvarn" "$work/install/"
cat >"$work/install/data/services.json" <<'EOF'
{"openapi_base_url": "http://127.0.0.1:9/maplestory/v1", "image_root_url": "http://127.0.0.1:9/static/maplestory/"}
EOF

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" KELVARN_CONFIG_DIR="$work/config"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
for name in $(env | sed -n 's/^\(KELVARN_QA_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done

# One warm-up run so the file cache holds the libraries.
for i in $(seq 0 "$runs"); do
    out="$work/out-$i"
    start=$(date +%s%N)
    status=0
    "$work/install/Kelvarn" --self-test "$out" >/dev/null 2>&1 || status=$?
    end=$(date +%s%N)
    if [ "$status" -ne 0 ]; then
        echo "self_test_time: run $i ended with status $status" >&2
        cat "$out/report.json" >&2 2>/dev/null || true
        exit 1
    fi
    [ "$i" -gt 0 ] && echo "$(((end - start) / 1000000)) $out" >>"$work/times"
done

python3 - "$work/times" <<'EOF'
import json, sys
rows = sorted((int(ms), out) for ms, out in (line.split() for line in open(sys.argv[1])))
for ms, out in rows:
    report = json.load(open(out + "/report.json", encoding="utf-8"))
    views = " ".join(f"{v}={report[v + '_construction_seconds']:.3f}" for v in ("home", "equipment", "union", "coordi"))
    print(f"run: {ms} ms  {views}")
ms, out = rows[(len(rows) - 1) // 2]
report = json.load(open(out + "/report.json", encoding="utf-8"))
slow = [v for v in ("home", "equipment", "union", "coordi") if report[v + "_construction_seconds"] >= 0.8]
print(f"median run: {ms} ms (target < 4000 ms); views at or over 0.8 s in it: {', '.join(slow) or 'none'}")
sys.exit(0 if ms < 4000 and not slow else 1)
EOF
