#!/usr/bin/env bash
# The DOS-format base against the same games in a native base and in PGN:
# tools/testbases/make_dos_base.py writes 100,000 games (every tenth with comments,
# NAGs and variations) from pgn-extract's long algebraic form of the game
# module's annotated games, the tagged games and eco.pgn; vqbench reads every
# record with all fields and searches a player and a position in the DOS base
# and in its native copy (bench/DosBaseBench.cpp), maps sorted positions of a
# name list through prefix sums and through a walk over the ranges; and
# pgn-extract reads the same games as PGN.
#   bench/peers/dos_base_bench.sh               builds the release tree first
#   VQBENCH=path bench/peers/dos_base_bench.sh  uses that benchmark program
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pgn_extract=/usr/games/pgn-extract

for source in gamemodule/tests/data/annotated_games.pgn db/core/tests/data/tagged_games.pgn \
              /usr/share/pgn-extract/eco.pgn; do
  "$pgn_extract" -Wlalg -o "$work/$(basename "$source" .pgn).lalg" "$source" 2>/dev/null
done
/usr/bin/time -f "generator: %e s" python3 tools/testbases/make_dos_base.py "$work/Games" --games 100000 \
  --commented-every 10 "$work"/annotated_games.lalg "$work"/tagged_games.lalg "$work"/eco.lalg

echo "== DOS base and its native copy (arg 0 DOS, 1 native); sorted order (arg 0 prefix sums, 1 walk)"
VQBENCH_DOS_BASE="$work/Games" "$VQBENCH" --benchmark_filter='BM_Dos' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true

echo "== pgn-extract reads the same games as PGN"
TIMEFORMAT="pgn-extract: %R s"
for run in 1 2 3; do
  time "$pgn_extract" -s -o /dev/null "$work/Games.expected.pgn" 2>/dev/null
done
echo "games: $(grep -c '^\[Event ' "$work/Games.expected.pgn")"
