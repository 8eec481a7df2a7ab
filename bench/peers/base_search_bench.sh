#!/usr/bin/env bash
# Sets the search and import benchmarks (bench/BaseSearchBench.cpp: 100,000
# seeded random games, every tenth opening with the Ruy Lopez line, appended
# from PGN into a native base with player and event libraries, and searched
# as the native and as the PGN base for an exact position, a pattern and a
# material balance) beside the outside peers on the same PGN file:
# pgn-extract with -t (a FEN line), -Tf (the pattern) and -z (the balance,
# either colour), and Debian scid importing the file into a base of its own
# (sc_base import) and searching the exact position (sc_search board). The
# native base's own tree answers the exact position and one at ply 16
# (BM_TreeSearch, read 1 the read pass in the same run), and the novelty
# search follows 100 games (BM_NoveltySearch: median and worst call).
#   bench/peers/base_search_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/base_search_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

fen="r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"

echo "== searching and importing 100,000 games"
VQBENCH_SEARCH_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_BaseSearch|BM_TreeSearch|BM_NoveltySearch|BM_AppendPgnIntoNative'
echo "games in the PGN file: $(grep -c '^\[Event ' "$work/games.pgn")"

echo "== pgn-extract: the same searches"
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
if [ -x "$extract" ]; then
  echo "FEN \"$fen\"" >"$work/fen.txt"
  echo "QR2B2N2P7 QR2B2N2P8" >"$work/material.txt"
  run() {
    local name=$1
    shift
    /usr/bin/time -f "pgn-extract $name: %e s" -o "$work/time" "$extract" -s "$@" -o "$work/found.pgn" \
      "$work/games.pgn" 2>/dev/null || true
    echo "$(cat "$work/time"), $(grep -c '^\[Event ' "$work/found.pgn" || true) games"
  }
  run "exact (-t)" -t "$work/fen.txt"
  run "pattern (-Tf)" "-Tf*/*/*/*/*/*/*/5RK1"
  run "material (-z)" -z "$work/material.txt"
else
  echo "pgn-extract is missing: apt-get install pgn-extract"
fi

echo "== scid: import, then search the exact position"
require_tkscid
cat >"$work/scid.tcl" <<TCL
proc ::progressCallBack {args} {}
set base [sc_base create "$work/scidbase"]
set t0 [clock microseconds]
sc_base import \$base "$work/games.pgn"
set t1 [clock microseconds]
set n [sc_base numGames \$base]
sc_game startBoard "$fen"
set t2 [clock microseconds]
set found [sc_search board AND Exact false 0]
set t3 [clock microseconds]
puts "scid: \$n games, import [expr {(\$t1 - \$t0) / 1e6}] s, exact search [expr {(\$t3 - \$t2) / 1e6}] s: \$found"
exit
TCL
/usr/bin/time -f "scid process: %e s wall, %U s user, %S s system" "$tkscid" "$work/scid.tcl"
