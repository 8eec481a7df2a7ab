#!/usr/bin/env bash
# Sets the PGN base benchmarks (bench/PgnBaseBench.cpp: opening, that is
# indexing, a PGN file of about 50 MB of seeded random legal games, reading
# every record, rewriting a game in the middle) beside the outside peers on
# the same file: pgn-extract reading it whole, and Debian scid opening it
# (sc_base open PGN) and loading every game (sc_base getGame) in tkscid.
#   bench/peers/pgn_base_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/pgn_base_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== PGN base (about 50 MB)"
VQBENCH_PGN_FILE="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_Pgn'
echo "file: $(stat -c %s "$work/games.pgn") bytes, $(grep -c '^\[Event ' "$work/games.pgn") games"

echo "== pgn-extract: read every game"
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
if [ -x "$extract" ]; then
  # Its warnings (results that do not match a mate) are not wanted here.
  /usr/bin/time -f "pgn-extract: %e s" -o "$work/time" "$extract" -s -o /dev/null "$work/games.pgn" 2>/dev/null
  cat "$work/time"
else
  echo "pgn-extract is missing: apt-get install pgn-extract"
fi

echo "== scid: open the PGN file, then load every game"
require_tkscid
cat >"$work/scid.tcl" <<TCL
set t0 [clock microseconds]
set base [sc_base open PGN "$work/games.pgn"]
set t1 [clock microseconds]
set n [sc_base numGames \$base]
for {set i 1} {\$i <= \$n} {incr i} { sc_base getGame \$base \$i }
set t2 [clock microseconds]
puts "scid: \$n games, open [expr {(\$t1 - \$t0) / 1e6}] s, load [expr {(\$t2 - \$t1) / 1e6}] s"
exit
TCL
/usr/bin/time -f "scid total: %e s" "$tkscid" "$work/scid.tcl"
