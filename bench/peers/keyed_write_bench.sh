#!/usr/bin/env bash
# Keyed writes into a native base beside sqlite3: the same unique keys
# ("k" and nine digits), 1,000 to 300,000 of them, in random order and in
# descending order (each landing at the front), inserted into a table with
# the key as its primary key in one transaction.
#   bench/peers/keyed_write_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/keyed_write_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== native base: keyed writes, then update and close"
"$VQBENCH" --benchmark_filter='BM_NativeKeyedWrite'

echo "== sqlite3: the same keys into an indexed table, one transaction"
for order in random front; do
  for n in 1000 10000 100000 300000; do
    python3 - "$n" "$order" >"$work/load.sql" <<'PY'
import random, sys
n, order = int(sys.argv[1]), sys.argv[2]
keys = list(range(n))
if order == "front":
    keys.reverse()
else:
    random.Random(11).shuffle(keys)
out = sys.stdout
out.write("CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER);\nBEGIN;\n")
for k in keys:
    out.write(f"INSERT INTO t VALUES('k{k:09d}',{k});\n")
out.write("COMMIT;\n")
PY
    rm -f "$work/t.db"
    start=$(date +%s.%N)
    sqlite3 "$work/t.db" <"$work/load.sql"
    end=$(date +%s.%N)
    echo "sqlite3 $order $n: $(awk "BEGIN{printf \"%.3f\", $end - $start}") s (SQL text parsed)"
  done
done
