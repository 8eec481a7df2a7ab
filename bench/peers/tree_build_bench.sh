#!/usr/bin/env bash
# Sets the U-tree and full-tree builds of 1M adds (bench/TreeBuildBench.cpp)
# beside the same external sort-and-group job: `LC_ALL=C sort -S` over the
# same keys, stable so that a key's numbers stay in the order they were
# added, then grouped per key (a U tree keeps the keys with two numbers or
# more). Both at 512 MB and at 4 MB of memory; times and peak memory. Then
# the direct tree (bench/DirectTreeBuildBench.cpp) at 256 MB and 8 MB beside
# polyglot make-book on the same games: the tree library's calls alone, and
# the whole way from the PGN text through the game module.
#   bench/peers/tree_build_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/tree_build_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== tree builds (whole process: key generation included in time and memory)"
for full in 0 1; do
  for mb in 512 4; do
    /usr/bin/time -f "process: %e s, peak %M KB" \
      env VQ_TREE_KEYS="$work/keys" "$VQBENCH" --benchmark_filter="BM_TreeBuild/full:$full/budgetMB:$mb/" \
      --benchmark_counters_tabular=true 2>&1 | grep -E "BM_TreeBuild|process|add s"
  done
done

echo "== sort and group over the same $(wc -l <"$work/keys") adds"
for kind in full u; do
  [ "$kind" = full ] && min=1 || min=2
  for mem in 512M 4M; do
    /usr/bin/time -f "$kind sort -S $mem: %e s, peak %M KB" bash -c '
      LC_ALL=C sort -S "$1" -T "$2" -t "	" -k1,1 -s "$2/keys" |
        awk -F "\t" -v min="$3" '"'"'
          $1 != key { if (n >= min) print key "\t" list; key = $1; list = $2; n = 1; next }
          { list = list " " $2; n++ }
          END { if (n >= min) print key "\t" list }'"'"' >"$2/grouped"' _ "$mem" "$work" "$min"
    echo "  grouped output: $(wc -l <"$work/grouped") keys, $(du -m "$work/grouped" | cut -f1) MB"
  done
done

echo "== direct tree of 20,000 games to ply 20 (tree calls alone; PGN text to tree) beside polyglot make-book (medians of 3, load $(cut -d' ' -f1-3 /proc/loadavg))"
"$VQBENCH" --benchmark_filter='BM_DirectTreeBuild|BM_DirectTreePipeline|BM_PolyglotMakeBook' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true 2>&1 | grep -E "median|^Benchmark"
VQ_DIRECT_PGN="$work/raw.pgn" "$VQBENCH" --benchmark_filter=BM_PolyglotMakeBook >/dev/null 2>&1
/usr/games/pgn-extract -s -o "$work/std.pgn" "$work/raw.pgn" 2>/dev/null
/usr/bin/time -f "polyglot make-book alone: %e s, peak %M KB" /usr/games/polyglot make-book -pgn "$work/std.pgn" \
  -bin "$work/book.bin" -max-ply 20 -min-game 1 2>&1 | grep peak
