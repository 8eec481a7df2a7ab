# The start shared by the bench/peers/*_bench.sh scripts, sourced after `set -euo
# pipefail`: goes to the source root, builds the release tree's benchmark
# program unless VQBENCH names one, and makes a scratch folder $work that is
# removed on exit; the check for the scid peer and its import-and-load run.
cd "$(dirname "$0")/../.."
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

# Times Debian scid on a PGN file: tkscid imports it into a new SCID4 base in
# $work (sc_base create, sc_base import), then loads every game
# (sc_base getGame). Ends the script with success when tkscid is missing.
scid_import_and_load() { # pgn file
  require_tkscid
  cat >"$work/scid.tcl" <<TCL
set base [sc_base create "$work/bench"]
set t0 [clock microseconds]
sc_base import \$base "$1"
set t1 [clock microseconds]
set n [sc_base numGames \$base]
for {set i 1} {\$i <= \$n} {incr i} { sc_base getGame \$base \$i }
set t2 [clock microseconds]
puts "scid: \$n games, import [expr {(\$t1 - \$t0) / 1e6}] s, load [expr {(\$t2 - \$t1) / 1e6}] s"
exit
TCL
  /usr/bin/time -f "scid total: %e s" "$tkscid" "$work/scid.tcl"
}
