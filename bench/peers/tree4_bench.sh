#!/usr/bin/env bash
# Sets the version-4 tree (bench/Tree4Bench.cpp) beside the version-5 tree
# and sqlite3 on the same keys: the simple-code keys of 1M positions of
# seeded random games, built at 512 MB and at 8 MB, 1M random searches and a
# full scan. sqlite3 gets a WITHOUT ROWID table filled in one transaction,
# with cache_size at each budget.
#   bench/peers/tree4_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/tree4_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== version-4 and version-5 trees: 1M adds, 1M searches, a scan"
VQ_TREE4_KEYS="$work/keys" "$VQBENCH" --benchmark_filter='BM_Tree4' --benchmark_counters_tabular=true

# The same keys for sqlite3; data = the add's number (5 bytes).
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
keys = [line.strip() for line in open(f"{work}/keys")]
with open(f"{work}/load.sql", "w") as out:
    out.write("CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID;\nBEGIN;\n")
    for i, k in enumerate(keys):
        out.write(f"INSERT OR IGNORE INTO t VALUES(X'{k}',X'{(i << 3).to_bytes(5, 'little').hex()}');\n")
    out.write("COMMIT;\n")
random.seed(7)
with open(f"{work}/query.sql", "w") as out:
    out.write("CREATE TEMP TABLE q(k BLOB);\nBEGIN;\n")
    for _ in range(len(keys)):
        out.write(f"INSERT INTO q VALUES(X'{random.choice(keys)}');\n")
    out.write("COMMIT;\n")
PY
echo "== sqlite3 on the same $(wc -l <"$work/keys") adds"
for mb in 512 8; do
  db="$work/t$mb.db"
  pragmas="PRAGMA cache_size=-$((mb * 1024)); PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;"
  start=$(date +%s.%N)
  { echo "$pragmas"; cat "$work/load.sql"; } | sqlite3 "$db" >/dev/null
  end=$(date +%s.%N)
  echo "sqlite3 cache $mb MB: insert $(awk "BEGIN{print $end - $start}") s (SQL text parsed), file $(($(stat -c %s "$db") >> 20)) MB"
  { echo "$pragmas"; cat "$work/query.sql"; echo ".timer on";
    echo "SELECT count(*) FROM q CROSS JOIN t ON t.k = q.k;";
    echo "SELECT count(*), sum(length(v)) FROM t;"; } | sqlite3 "$db" | grep -E '^[0-9|]+$|Run Time' |
    paste - - | sed "s/^/sqlite3 cache $mb MB: search count, then scan: /"
done
