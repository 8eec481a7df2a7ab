#!/usr/bin/env bash
# Sets the branch list benchmark (bench/BranchListBench.cpp: 100,000 seeded
# random games, every tenth opening with the Ruy Lopez line, in a native
# base with its own tree; the start position, 1.e4 and 3...a6 set, their
# moves out listed with records and their moves in counted) beside Debian
# scid's tree of the same PGN file (sc_tree stats over the whole base for
# the same positions, each asked once).
#   bench/peers/branch_list_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/branch_list_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== branch lists over 100,000 games"
VQBENCH_BRANCH_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_BranchList'

echo "== scid: import, then its tree at the same positions"
require_tkscid
cat >"$work/scid.tcl" <<TCL
proc ::progressCallBack {args} {}
set base [sc_base create "$work/scidbase"]
sc_base import \$base "$work/games.pgn"
foreach {name fen} {
  start "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
  e4 "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
  ruy "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"
} {
  sc_game startBoard \$fen
  set t0 [clock microseconds]
  if {[catch {set tree [sc_tree stats \$base dbfilter]} err]} { set tree "error: \$err" }
  set t1 [clock microseconds]
  puts "scid tree \$name: [expr {(\$t1 - \$t0) / 1000.0}] ms, [expr {[llength [split \$tree "\n"]] - 4}] moves"
}
exit
TCL
"$tkscid" "$work/scid.tcl"
