# The start shared by the tools/*_bench.sh scripts, sourced after `set -euo
# pipefail`: goes to the source root, builds the release tree's benchmark
# program unless VQBENCH names one, and makes a scratch folder $work that is
# removed on exit; and the check for the scid peer.
cd "$(dirname "$0")/.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sets $tkscid to Debian scid's Tcl shell; when it is missing, says so and
# ends the script with success (the peer is optional).
require_tkscid() {
  tkscid=$(command -v tkscid || echo /usr/games/tkscid)
  if [ ! -x "$tkscid" ]; then
    echo "tkscid is missing: apt-get install scid"
    exit 0
  fi
}
