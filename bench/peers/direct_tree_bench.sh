#!/usr/bin/env bash
# Direct trees to ply 20 over 100,000 random games in a native base
# (bench/DirectTreeBench.cpp: plain, with the cut, with game lines), beside
# polyglot's make-book -max-ply 20 -min-game 1 over the same games (made
# standard SAN by pgn-extract first, not timed), and the exports-only build
# of bench/DirectTreeBuildBench.cpp, so that the cost of walking the base's
# tree shows. Uses the release build's benchmark program unless VQBENCH
# names one; repeats 3 times.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in 1 2 3; do
  VQBENCH_DTREE_PGN="$work/games.pgn" "$VQBENCH" --benchmark_filter='BM_DirectTree/' "$@"
done
/usr/games/pgn-extract -s -Wsan -o "$work/san.pgn" "$work/games.pgn" 2>/dev/null
echo "== polyglot make-book on the same $(grep -c '^\[Event' "$work/san.pgn") games"
for run in 1 2 3; do
  rm -f "$work/book.bin"
  /usr/bin/time -f "polyglot make-book: %e s, %M KB peak" /usr/games/polyglot make-book -pgn "$work/san.pgn" \
    -bin "$work/book.bin" -max-ply 20 -min-game 1 >/dev/null
done
python3 - "$work/book.bin" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
keys = {data[i:i + 8] for i in range(0, len(data), 16)}
print(f"polyglot: {len(keys)} positions, {len(data) // 16} pairs")
PY
echo "== exports only (bench/DirectTreeBuildBench.cpp)"
VQ_DIRECT_GAMES=100000 "$VQBENCH" --benchmark_filter='BM_DirectTreeBuild' "$@"
