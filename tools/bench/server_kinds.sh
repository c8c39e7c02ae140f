#!/usr/bin/env bash
# The table of server kinds in one command: every tool and kind of server_kinds_bench at once, each in a
# process of its own (its own fake server, folders and pacing), then one table.
#
#   tools/bench/server_kinds.sh [build folder] [kind ...]    (default: build, every kind)
#
# The slowest kinds set its length: a server gone for good ends a search after some 19 minutes, and a
# proxy's page or a trickle are stopped at KELVARN_BENCH_CAP_S (1,500 s). KELVARN_BENCH_CANDIDATES as for
# the bench (2,000). Needs a build configured with -DKELVARN_BUILD_BENCH=ON.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
shift || true
bench="$build/bench/server_kinds_bench"
[ -x "$bench" ] || { echo "server_kinds.sh: $bench is missing (cmake --build $build --target server_kinds_bench)" >&2; exit 2; }
export KELVARN_BENCH_CAP_S="${KELVARN_BENCH_CAP_S:-1500}"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(healthy storm limit50 gone90 gone proxy_page key_refused trickle)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pids=()
for tool in finder union; do
    for kind in "${kinds[@]}"; do
        "$bench" --benchmark_filter="^BM_ServerKind/$tool/$kind/" >"$work/$tool-$kind.log" 2>&1 &
        pids+=($!)
    done
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

printf '%-8s %-12s %9s %9s %11s  %s\n' tool kind requests accepted to_ending ending
for tool in finder union; do
    for kind in "${kinds[@]}"; do
        log="$work/$tool-$kind.log"
        row="$(grep -E "^BM_ServerKind/$tool/$kind/" "$log" || true)"
        ending="$(sed -n "s|^ending $tool/$kind: ||p" "$log")"
        counter() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$row"; }
        printf '%-8s %-12s %9s %9s %10ss  %s\n' "$tool" "$kind" "$(counter requests)" "$(counter accepted_share)" \
            "$(counter to_ending_s)" "${ending:-(no ending: see $log)}"
    done
done
exit $status
