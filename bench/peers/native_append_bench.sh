#!/usr/bin/env bash
# Sets the append benchmarks (bench/NativeAppendBench.cpp: 100,000 games with
# two library names, a date, a result and the moves, appended to a new native
# base by stored bytes and record by record) beside Debian scid on the same
# games as one PGN file: tkscid imports the file into a SCID4 base (sc_base
# create, sc_base import), then copies every game into a second new base
# (sc_base copygames with the whole-base filter); only the copy is timed.
#   bench/peers/native_append_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/native_append_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== native append (100,000 games, two libraries)"
VQBENCH_APPEND_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_NativeAppend'
echo "games in the PGN file: $(grep -c '^\[Event ' "$work/games.pgn")"

echo "== scid: copy every game of a SCID4 base into a new one"
require_tkscid
cat >"$work/scid.tcl" <<TCL
set from [sc_base create "$work/from"]
sc_base import \$from "$work/games.pgn"
set to [sc_base create "$work/to"]
set t0 [clock microseconds]
sc_base copygames \$from dbfilter \$to
set t1 [clock microseconds]
puts "scid: [sc_base numGames \$to] games copied in [expr {(\$t1 - \$t0) / 1e6}] s"
exit
TCL
"$tkscid" "$work/scid.tcl"
