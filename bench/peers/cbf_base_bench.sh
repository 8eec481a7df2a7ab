#!/usr/bin/env bash
# Sets the .cbf base benchmarks (bench/CbfBaseBench.cpp: reading every record
# of 100,000 random games with all fields, and the same games from a native
# base) beside Debian pgn-extract reading the same games as one PGN file.
# The base is written by tools/testbases/make_cbf_base.py from pgn-extract's long
# algebraic form of that file.
#   bench/peers/cbf_base_bench.sh               builds the release tree first
#   VQBENCH=path bench/peers/cbf_base_bench.sh  uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
runs=${RUNS:-3}

echo "== the games: 100,000 random games of 40 plies (bench/NativeBaseBench.cpp)"
VQBENCH_NATIVE_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_NativeWriteGames' >/dev/null
/usr/games/pgn-extract -s -Wlalg -w1000 "$work/games.pgn" >"$work/games.lalg"
python3 tools/testbases/make_cbf_base.py "$work/games.lalg" "$work/games"
echo "games in the PGN file: $(grep -c '^\[Event ' "$work/games.pgn")"
ls -l "$work/games.CBF" "$work/games.CBI" "$work/games.pgn" | awk '{print $5, $9}'

echo "== .cbf base and its native copy ($runs runs)"
VQBENCH_CBF_BASE="$work/games" "$VQBENCH" --benchmark_filter='BM_Cbf' \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true

echo "== pgn-extract reading the PGN file ($runs runs)"
for _ in $(seq "$runs"); do
  /usr/bin/time -f "pgn-extract: %e s" /usr/games/pgn-extract -s -o /dev/null "$work/games.pgn"
done
