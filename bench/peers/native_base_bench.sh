#!/usr/bin/env bash
# Sets the native base benchmarks (bench/NativeBaseBench.cpp: writing and
# reading 100,000 games with two library names, a date, a result and the
# moves, and a keyed library of 100,000 names) beside Debian scid on the same
# games as one PGN file: tkscid imports the file into a SCID4 base
# (sc_base create, sc_base import), then loads every game (sc_base getGame).
#   bench/peers/native_base_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/native_base_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== native base (100,000 games; 100,000 library names)"
VQBENCH_NATIVE_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_Native'
echo "games in the PGN file: $(grep -c '^\[Event ' "$work/games.pgn")"

echo "== scid: import into a SCID4 base, then load every game"
scid_import_and_load "$work/games.pgn"
