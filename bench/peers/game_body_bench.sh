#!/usr/bin/env bash
# Sets the stored-game-body benchmarks (bench/GameBodyBench.cpp) beside two
# outside peers on the same games as one PGN file: Debian scid (tkscid
# imports the file into a SCID4 base, then loads every game) and
# pgn-extract reading the file. The peers read the game set repeated 50
# times (about 100,000 games); the benchmarks run about a million games.
#   bench/peers/game_body_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/game_body_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== one-byte move code (games of eco.pgn and the fixture, ~1M games)"
VQBENCH_GAMES_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_GameBody'
for _ in $(seq 50); do cat "$work/games.pgn"; done >"$work/all.pgn"
mv "$work/all.pgn" "$work/games.pgn"
games=$(grep -c '^\[Event ' "$work/games.pgn")
echo "games in the PGN file: $games"

echo "== pgn-extract reading the file"
/usr/bin/time -o "$work/time" -f "pgn-extract: %e s" /usr/games/pgn-extract --quiet -s -o /dev/null "$work/games.pgn" 2>/dev/null
cat "$work/time"

echo "== scid: import into a SCID4 base, then load every game"
scid_import_and_load "$work/games.pgn"
