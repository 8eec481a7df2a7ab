#!/usr/bin/env bash
# Sets the native fast-read benchmarks (bench/NativeFastReadBench.cpp:
# reading 100,000 and 200,000 games, names, date, result and moves or names
# and date only, by the plain path and through the fast reader) beside Debian
# scid on the same 200,000 games as one PGN file: tkscid imports the file into
# a SCID4 base (sc_base create, sc_base import), then loads every game
# (sc_base getGame), for the first 100,000 and for all of them.
#   bench/peers/native_fast_read_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/native_fast_read_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== native base: plain and fast reads"
VQBENCH_FAST_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_NativeFastRead'
echo "games in the PGN file: $(grep -c '^\[Event ' "$work/games.pgn")"

echo "== scid: import into a SCID4 base, then load every game"
require_tkscid
cat >"$work/scid.tcl" <<TCL
set base [sc_base create "$work/bench"]
sc_base import \$base "$work/games.pgn"
set n [sc_base numGames \$base]
foreach count [list [expr {\$n / 2}] \$n] {
  set t0 [clock microseconds]
  for {set i 1} {\$i <= \$count} {incr i} { sc_base getGame \$base \$i }
  set t1 [clock microseconds]
  set s [expr {(\$t1 - \$t0) / 1e6}]
  puts "scid: load \$count games: \$s s, [expr {int(\$count / \$s)}] games/s"
}
exit
TCL
"$tkscid" "$work/scid.tcl"
