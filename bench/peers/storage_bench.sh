#!/usr/bin/env bash
# Sets the storage benchmarks beside their outside peers: record reads
# beside dd over the same number of bytes, the key index beside
# `LC_ALL=C sort -S 64M` on keys of the same kind (time and peak memory), and
# the version-5 tree beside sqlite3 (a WITHOUT ROWID table, one transaction,
# cache_size at each budget) on the same 1M keys.
#   bench/peers/storage_bench.sh            builds the release tree first
#   VQBENCH=path bench/peers/storage_bench.sh   uses that benchmark program
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

echo "== record arrays (64 MB file of 64-byte records, warm)"
"$VQBENCH" --benchmark_filter='BM_RecordArray'
head -c $((64 << 20)) /dev/urandom >"$work/records.bin"
dd if="$work/records.bin" of=/dev/null bs=1M 2>/dev/null
for bs in 64 65536; do
  printf 'dd bs=%s: ' "$bs"
  dd if="$work/records.bin" of=/dev/null bs="$bs" 2>&1 | tail -1
done

echo "== key index (runs of 10,000) and sort"
for n in 1000000 10000000; do
  python3 - "$n" >"$work/keys" <<'PY'
import random, sys
random.seed(1)
chars = [chr(c) for c in range(33, 127)]
out = sys.stdout
for _ in range(int(sys.argv[1])):
    out.write("".join(random.choices(chars, k=random.randint(8, 24))) + "\n")
PY
  for threads in 1 "$(nproc)"; do
    /usr/bin/time -f "sort --parallel=$threads $n keys: %e s, peak %M KB" \
      env LC_ALL=C sort -S 64M --parallel="$threads" -T "$work" -o /dev/null "$work/keys"
  done
  /usr/bin/time -f "key index $n keys: %e s, peak %M KB" \
    "$VQBENCH" --benchmark_filter="BM_KeyIndexSort/$n/" >/dev/null
done

echo "== version-5 tree and sqlite3: 1M keys, 1M random searches, scans"
"$VQBENCH" --benchmark_filter='BM_Tree5Storage'
# The benchmark's keys: xorshift64 from the same seed, a length byte (8..32)
# first; data = the key's number as 8 little-endian bytes.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
M = (1 << 64) - 1
def gen(state):
    while True:
        state ^= (state << 13) & M
        state ^= state >> 7
        state ^= (state << 17) & M
        yield state
n = 1000000
g = gen(0x9E3779B97F4A7C15)
keys = []
for _ in range(n):
    length = 8 + next(g) % 25
    keys.append(bytes([length] + [next(g) & 255 for _ in range(length - 1)]).hex())
with open(f"{work}/load.sql", "w") as out:
    out.write("CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID;\nBEGIN;\n")
    for i, k in enumerate(keys):
        out.write(f"INSERT OR IGNORE INTO t VALUES(X'{k}',X'{i.to_bytes(8, 'little').hex()}');\n")
    out.write("COMMIT;\n")
p = gen(0x2545F4914F6CDD1D)
with open(f"{work}/query.sql", "w") as out:
    out.write("CREATE TEMP TABLE q(k BLOB);\nBEGIN;\n")
    for _ in range(n):
        out.write(f"INSERT INTO q VALUES(X'{keys[next(p) % n]}');\n")
    out.write("COMMIT;\n")
PY
for mb in 256 8; do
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
