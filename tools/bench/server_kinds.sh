#!/usr/bin/env bash
# The table of server kinds in one command: every kind of server_kinds_bench at once for one tool, then
# for the next, each in a process of its own (its own fake server, folders and pacing), then one table.
#
#   tools/bench/server_kinds.sh [build folder] [kind ...]    (default: build, every kind)
#
# The slowest kinds set its length: a server that fails every request for good ends a search some 15
# minutes after its first failure, and a search still running at KELVARN_BENCH_CAP_S (1,500 s) is stopped
# there. KELVARN_BENCH_CANDIDATES as for the bench (by default, per kind). KELVARN_BENCH_TOOLS picks the tools ("finder
# union"); the two tools' runs go one tool after the other, so that no more than one tool's searches share
# the machine. Needs a build configured with -DKELVARN_BUILD_BENCH=ON.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
shift || true
bench="$build/bench/server_kinds_bench"
[ -x "$bench" ] || { echo "server_kinds.sh: $bench is missing (cmake --build $build --target server_kinds_bench)" >&2; exit 2; }
export KELVARN_BENCH_CAP_S="${KELVARN_BENCH_CAP_S:-1500}"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(healthy storm storms20 storms45 one429 stray429 limit50 two_clients gone90 gone
                                proxy_page large_broken all500 all503 reset key_refused trickle)
read -r -a tools <<<"${KELVARN_BENCH_TOOLS:-finder union}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for tool in "${tools[@]}"; do
    pids=()
    for kind in "${kinds[@]}"; do
        "$bench" --benchmark_filter="^BM_ServerKind/$tool/$kind/" >"$work/$tool-$kind.log" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done
done

printf '%-7s %-12s %9s %9s %6s %8s %10s  %s\n' tool kind requests accepted pace back_90 to_ending ending
for tool in "${tools[@]}"; do
    for kind in "${kinds[@]}"; do
        log="$work/$tool-$kind.log"
        row="$(grep -E "^BM_ServerKind/$tool/$kind/" "$log" || true)"
        ending="$(sed -n "s|^ending $tool/$kind: ||p" "$log")"
        counter() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$row"; }
        printf '%-7s %-12s %9s %9s %6s %7ss %9ss  %s\n' "$tool" "$kind" "$(counter requests)" \
            "$(counter accepted_share)" "$(counter pace_share)" "$(counter back_90_s)" "$(counter to_ending_s)" \
            "${ending:-(no ending: see $log)}"
    done
done
exit $status
