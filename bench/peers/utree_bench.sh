#!/usr/bin/env bash
# Sets the position indexes of a base tree (bench/UTreeBuildBench.cpp:
# 100,000 random games of 60-120 plies in a native base with its own tree; a
# user index and a full index built from it) beside polyglot's make-book
# over the same games, to ply 1000 with every position kept; pgn-extract
# turns the games into standard SAN for polyglot first (not timed). In the
# same run the older build of the library (bin/legacy/libVQ41DB.so) builds
# its union tree over the same games, and both builds' user trees go to 20
# positions.
#   bench/peers/utree_bench.sh                builds the release tree first
#   VQBENCH=path bench/peers/utree_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== user and full index of the base tree, the older build's union tree, and polyglot make-book on the same games"
"$VQBENCH" --benchmark_filter='BM_UTree' --benchmark_counters_tabular=true
