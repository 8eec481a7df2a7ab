#!/usr/bin/env bash
# Sets the storage benchmarks beside their outside peers: record reads
# beside dd over the same number of bytes, and the key index beside
# `LC_ALL=C sort -S 64M` on keys of the same kind (time and peak memory).
#   tools/storage_bench.sh            builds the release tree first
#   VQBENCH=path tools/storage_bench.sh   uses that benchmark program
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
