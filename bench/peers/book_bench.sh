#!/usr/bin/env bash
# Sets the opening books (bench/BookBench.cpp: 20,000 seeded random games to
# ply 20 built into a version-4 and a version-5 book, then every position
# looked up with a move choice) beside polyglot's make-book on the same
# games: the games are written in long algebraic form, turned into SAN by
# pgn-extract (not timed) and given to polyglot.
#   bench/peers/book_bench.sh                builds the release tree first
#   VQBENCH=path bench/peers/book_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== version-4 and version-5 books: build, then every position looked up with a move choice"
VQ_BOOK_PGN="$work/lan.pgn" "$VQBENCH" --benchmark_filter='BM_Book/' --benchmark_counters_tabular=true

/usr/games/pgn-extract -s -o "$work/games.pgn" "$work/lan.pgn" 2>/dev/null
echo "== polyglot make-book on the same $(grep -c '^\[Event' "$work/games.pgn") games"
start=$(date +%s.%N)
/usr/games/polyglot make-book -pgn "$work/games.pgn" -bin "$work/book.bin" -max-ply 20 -min-game 1 >/dev/null
end=$(date +%s.%N)
echo "polyglot make-book: $(awk "BEGIN{print $end - $start}") s, $(($(stat -c %s "$work/book.bin") / 16)) entries"
