# The start shared by the tools/*_bench.sh scripts, sourced after `set -euo
# pipefail`: goes to the source root, builds the release tree's benchmark
# program unless VQBENCH names one, and makes a scratch folder $work that is
# removed on exit.
cd "$(dirname "$0")/.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
