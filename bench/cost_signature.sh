#!/usr/bin/env bash
# The cost signature: a few fixed single-threaded workloads of the release
# build (bench/cost/CostSignature.cpp: a 10,000-game PGN import into a
# native base, a native full read, a first and a later position search,
# perft 4, a direct tree of 10,000 games), each counted in instructions
# under callgrind and compared with the counts recorded in
# bench/cost_signature.txt. Fails when a count is more than 3 % above its
# record; a count more than 3 % below it is named, to be recorded.
#
#   bench/cost_signature.sh           count and compare
#   bench/cost_signature.sh --record  count and write the counts as the record
#
# Builds the release program (build/release, target vqcost only) unless
# VQCOST names one. The workloads run side by side, VQCOST_JOBS at a time
# (default: the cores the process may use); the counts do not depend on it.
set -euo pipefail
cd "$(dirname "$0")/.."
record=0
case "${1:-}" in
  --record) record=1 ;;
  "") ;;
  *) echo "usage: $0 [--record]" >&2; exit 2 ;;
esac
signature=bench/cost_signature.txt
limit=3
workloads=(import read search-first search-later perft direct-tree)

if [ -z "${VQCOST:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF >/dev/null
  cmake --build build/release -j "$(nproc)" --target vqcost >/dev/null
  VQCOST=build/release/bin/vqcost
fi
command -v valgrind >/dev/null || { echo "cost signature: valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs"
"$VQCOST" prepare "$work/inputs" >"$work/prepare.log"

# One workload under callgrind, on its own copy of the inputs (a base is
# opened by one process at a time); its count goes to $work/NAME.count.
count() { # name
  local out=$work/$1.callgrind
  cp -r "$work/inputs" "$work/$1"
  if ! valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
      "$VQCOST" run "$1" "$work/$1" >"$work/$1.log" 2>&1; then
    echo "cost signature: workload $1 failed:" >&2
    tail -5 "$work/$1.log" >&2
    return 1
  fi
  awk '/^totals:/ { print $2 }' "$out" >"$work/$1.count"
}
export -f count
export VQCOST work
printf '%s\n' "${workloads[@]}" | xargs -P "${VQCOST_JOBS:-$(nproc)}" -I{} bash -c 'count {}'

if [ "$record" = 1 ]; then
  {
    echo "# Instructions of each workload of bench/cost_signature.sh (release build),"
    echo "# written by bench/cost_signature.sh --record."
    for name in "${workloads[@]}"; do echo "$name $(cat "$work/$name.count")"; done
  } >"$signature"
  cat "$signature"
  exit 0
fi

status=0
printf '%-14s %15s %15s %8s\n' workload count record change
for name in "${workloads[@]}"; do
  now=$(cat "$work/$name.count")
  was=$(awk -v n="$name" '$1 == n { print $2 }' "$signature")
  if [ -z "$was" ]; then
    printf '%-14s %15s %15s %8s  NOT RECORDED\n' "$name" "$now" - -
    status=1
    continue
  fi
  verdict=$(awk -v now="$now" -v was="$was" -v limit="$limit" 'BEGIN {
    change = 100 * (now - was) / was
    printf "%+7.2f%%", change
    if (change > limit) printf "  ROSE MORE THAN %d %%", limit
    else if (change < -limit) printf "  fell more than %d %%: record it", limit
  }')
  printf '%-14s %15s %15s %s\n' "$name" "$now" "$was" "$verdict"
  case "$verdict" in *ROSE*) status=1 ;; esac
done
[ "$status" = 0 ] && echo "cost signature: no count rose more than $limit % above its record"
exit "$status"
