#!/usr/bin/env bash
# Sets the stored-game-body benchmarks (bench/GameBodyBench.cpp) beside two
# outside peers on the same games as one PGN file: Debian scid (tkscid
# imports the file into a SCID4 base, then loads every game) and
# pgn-extract reading the file. The peers read the game set repeated 50
# times (about 100,000 games); the benchmarks run about a million games.
#   tools/game_body_bench.sh            builds the release tree first
#   VQBENCH=path tools/game_body_bench.sh   uses that benchmark program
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
require_tkscid
cat >"$work/scid.tcl" <<TCL
set base [sc_base create "$work/bench"]
set t0 [clock microseconds]
sc_base import \$base "$work/games.pgn"
set t1 [clock microseconds]
set n [sc_base numGames \$base]
for {set i 1} {\$i <= \$n} {incr i} { sc_base getGame \$base \$i }
set t2 [clock microseconds]
puts "scid: \$n games, import [expr {(\$t1 - \$t0) / 1e6}] s, load [expr {(\$t2 - \$t1) / 1e6}] s"
exit
TCL
/usr/bin/time -f "scid total: %e s" "$tkscid" "$work/scid.tcl"
