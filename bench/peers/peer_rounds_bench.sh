#!/usr/bin/env bash
# The project beside its outside peers on the same files and the same cores:
# each round runs the project's job (build/rel/bin/vqbench_peers, from
# bench/peers/PeerJobs.cpp) and the peer's in turn under one taskset, the
# order swapped from round to round, and the table gives the median of the
# rounds for each and the peer's time over the project's.
#
#   import  PGN file into a new native base with player and event libraries,
#           beside Debian scid's tkscid (sc_base create, sc_base import)
#   search  the exact position after 3...a6 in that base, on one thread and
#           on the cores given, beside tkscid's sc_search board in its base:
#           the open, the first search of the process after it, the first
#           search after a second open in the same process, and the median
#           of the next 8 (the project's one-thread run comes first in its
#           process, its all-threads run second)
#   text    reading a varied game-text file (nested variations, long
#           comments, NAGs, set-up games) beside pgn-extract reading it;
#           besides the project's own time (total), each process's wall
#           and CPU time (user + system) as a whole
#   tree    a direct tree to ply 20 at 256 MB and 8 MB, the library's calls
#           alone and the pipeline from PGN text, beside polyglot make-book,
#           on random 40-ply games made in the process ("tree" rows) and on
#           a file of long games that transpose ("tree-long" rows)
#
# Options (defaults in brackets):
#   --sizes "10000 30000 100000 300000"  games of the import and search files
#   --cores "1 2"        how many cores each run may use: the first N of --cpus
#   --cpus 6,7           the cores to pin to
#   --rounds 3           interleaved rounds
#   --jobs "import search text tree"
#   --text-games 2000    games of the game-text file
#   --tree-games 100000  games of the tree job (a list: each size in turn)
#   --tree-corpora "random long"  the tree job's games: made in the process,
#                        or read from the long transposing file; "file" reads
#                        the --tree-pgn file ("tree-file" rows, once a round)
#   --tree-pgn FILE      a collection of games for the "file" corpus
#   --corpora DIR        where the generated files go [build/peer-corpora]
#   --ahead W,B          also import as "fixed" with the read-ahead fixed at W
#                        workers and batches of B (to compare settings)
# The generated files are kept in the --corpora folder (made once per size).
#   --lock FILE          hold FILE (flock) for each job of a round only, so
#                        that measurements of others wait between them
# VQBENCH_PEERS names another benchmark program; VQBENCH_PEERS_BEFORE names
# an older build of it, whose import, search, text and tree run as "before"
# in the same rounds.
# Imports record wall time (total) and the process's CPU time, user + system
# (cpu). Wall times on a shared machine are noisy: compare ratios, and the
# medians of several rounds.
set -euo pipefail
cd "$(dirname "$0")/../.."

sizes="10000 30000 100000 300000"
cores="1 2"
cpus="6,7"
rounds=3
jobs="import search text tree"
text_games=2000
tree_games=100000
tree_corpora="random long"
tree_pgn=""
corpora=build/peer-corpora
ahead=""
lock=""
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=$2 ;;
    --cores) cores=$2 ;;
    --cpus) cpus=$2 ;;
    --rounds) rounds=$2 ;;
    --jobs) jobs=$2 ;;
    --text-games) text_games=$2 ;;
    --tree-games) tree_games=$2 ;;
    --tree-corpora) tree_corpora=$2 ;;
    --tree-pgn) tree_pgn=$2 ;;
    --corpora) corpora=$2 ;;
    --ahead) ahead=$2 ;;
    --lock) lock=$2 ;;
    *)
      echo "unknown option $1" >&2
      exit 2
      ;;
  esac
  shift 2
done

prog=${VQBENCH_PEERS:-build/rel/bin/vqbench_peers}
if [ -z "${VQBENCH_PEERS:-}" ]; then
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF >/dev/null
  cmake --build build/rel --target vqbench_peers >/dev/null
fi
tkscid=$(command -v tkscid || echo /usr/games/tkscid)
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
mkdir -p "$corpora"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv # job, size, cores, who, what, seconds
: >"$results"

# The first n cores of --cpus.
pin() { # n
  echo "$cpus" | tr ',' '\n' | head -n "$1" | paste -sd,
}
record() { # job size cores who what seconds
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$results"
}
# A counter of the project's JSON output.
counter() { # json-file benchmark-name-prefix counter
  python3 - "$@" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b["name"].startswith(sys.argv[2]):
        print(b[sys.argv[3]])
        break
PY
}
# Runs a command with its output and errors in $work/stderr, its user,
# system and wall seconds (to the millisecond) in $work/cpu.
timed() { # command...
  local TIMEFORMAT='%3U %3S %3R'
  { time "$@" >/dev/null 2>"$work/stderr"; } 2>"$work/cpu"
}
project() { # n-cores json-out filter, with the environment given before
  local program=${PROGRAM:-$prog}
  timed taskset -c "$(pin "$1")" "$program" --benchmark_filter="$3" \
    --benchmark_format=json --benchmark_out="$2" --benchmark_out_format=json || {
    cat "$work/stderr" >&2
    return 1
  }
}
cpu() { # the user + system seconds of the last timed run
  awk 'END { print $1 + $2 }' "$work/cpu"
}
wall() { # the wall seconds of the last timed run, the process as a whole
  awk 'END { print $3 }' "$work/cpu"
}
before=${VQBENCH_PEERS_BEFORE:-}

corpus() { # size -> the PGN file of that many games
  local file=$corpora/games-$1.pgn
  [ -s "$file" ] || "$prog" make-games "$1" "$file"
  echo "$file"
}

run_import() { # size n-cores round
  local pgn base
  pgn=$(corpus "$1")
  base=$work/native-$1
  if [ $(($3 % 2)) -eq 0 ]; then local order="project before fixed scid"; else local order="scid fixed before project"; fi
  for who in $order; do
    if [ "$who" = before ]; then
      [ -n "$before" ] || continue
      PROGRAM=$before VQBENCH_PEER_PGN=$pgn VQBENCH_PEER_BASE=$work/before-$1 project "$2" "$work/imp.json" 'BM_PeerImport'
      record import "$1" "$2" before total "$(counter "$work/imp.json" BM_PeerImport total_s)"
      record import "$1" "$2" before cpu "$(cpu)"
    elif [ "$who" = fixed ]; then
      [ -n "$ahead" ] || continue
      VQBENCH_PEER_AHEAD=$ahead VQBENCH_PEER_PGN=$pgn VQBENCH_PEER_BASE=$work/fixed-$1 project "$2" "$work/imp.json" 'BM_PeerImport'
      record import "$1" "$2" fixed total "$(counter "$work/imp.json" BM_PeerImport total_s)"
    elif [ "$who" = project ]; then
      VQBENCH_PEER_PGN=$pgn VQBENCH_PEER_BASE=$base project "$2" "$work/imp.json" 'BM_PeerImport'
      record import "$1" "$2" project total "$(counter "$work/imp.json" BM_PeerImport total_s)"
      record import "$1" "$2" project cpu "$(cpu)"
      record import "$1" "$2" project start "$(counter "$work/imp.json" BM_PeerImport start_s)"
      record import "$1" "$2" project open "$(counter "$work/imp.json" BM_PeerImport open_s)"
      record import "$1" "$2" project create "$(counter "$work/imp.json" BM_PeerImport create_s)"
      record import "$1" "$2" project close "$(counter "$work/imp.json" BM_PeerImport close_s)"
    else
      rm -f "$work"/scid-"$1".si4 "$work"/scid-"$1".sg4 "$work"/scid-"$1".sn4
      cat >"$work/imp.tcl" <<TCL
proc ::progressCallBack {args} {}
set t0 [clock microseconds]
set base [sc_base create "$work/scid-$1"]
catch {sc_base import \$base "$pgn"}
set games [sc_base numGames \$base]
sc_base close \$base
puts "[expr {([clock microseconds] - \$t0) / 1e6}] \$games"
exit
TCL
      local seconds games
      read -r seconds games < <(/usr/bin/time -f '%U %S' -o "$work/cpu" taskset -c "$(pin "$2")" "$tkscid" "$work/imp.tcl" | tail -1)
      # A time for fewer games than the file holds compares nothing.
      if [ "$games" != "$1" ]; then
        echo "scid imported ${games:-no} games of $1; its time is left out" >&2
        seconds=""
      fi
      record import "$1" "$2" scid total "$seconds"
      [ -z "$seconds" ] || record import "$1" "$2" scid cpu "$(cpu)"
    fi
  done
}

run_search() { # size n-cores round
  [ -e "$work/native-$1.d00" ] || ls "$work"/native-"$1".* >/dev/null 2>&1 || run_import "$1" "$2" 0
  if [ $(($3 % 2)) -eq 0 ]; then local order="project before scid"; else local order="scid before project"; fi
  for who in $order; do
    if [ "$who" = project ] || [ "$who" = before ]; then
      local program=$prog
      if [ "$who" = before ]; then
        [ -n "$before" ] || continue
        program=$before
      fi
      PROGRAM=$program VQBENCH_PEER_BASE=$work/native-$1 project "$2" "$work/search.json" 'BM_PeerSearch'
      record search "$1" "$2" "$who" open-1t "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:1' open_ms)"
      record search "$1" "$2" "$who" first-1t "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:1' first_ms)"
      record search "$1" "$2" "$who" next-1t "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:1' next_ms)"
      record search "$1" "$2" "$who" first "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:0' first_ms)"
      record search "$1" "$2" "$who" next "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:0' next_ms)"
      record search "$1" "$2" "$who" hits "$(counter "$work/search.json" 'BM_PeerSearch/oneThread:1' hits)"
    else
      cat >"$work/search.tcl" <<TCL
proc ::progressCallBack {args} {}
set out {}
for {set k 0} {\$k < 2} {incr k} {
  set t0 [clock microseconds]
  set base [sc_base open "$work/scid-$1"]
  lappend out [expr {([clock microseconds] - \$t0) / 1e3}]
  sc_game startBoard "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"
  set ms {}
  for {set i 0} {\$i < 9} {incr i} {
    set t0 [clock microseconds]
    sc_search board RESET Exact false 0
    lappend ms [expr {([clock microseconds] - \$t0) / 1e3}]
  }
  set rest [lsort -real [lrange \$ms 1 end]]
  lappend out [lindex \$ms 0] [lindex \$rest 4]
  set hits [sc_filter count]
  sc_base close \$base
}
puts "\$out \$hits"
exit
TCL
      read -r open first next open2 first2 next2 hits < <(taskset -c "$(pin "$2")" "$tkscid" "$work/search.tcl" | tail -1)
      record search "$1" "$2" scid open-1t "$open"
      record search "$1" "$2" scid first-1t "$first"
      record search "$1" "$2" scid first "$first2"
      record search "$1" "$2" scid next "$(echo "$next $next2" | awk '{print ($1 + $2) / 2}')"
      record search "$1" "$2" scid hits "$hits"
    fi
  done
}

run_text() { # n-cores round
  local file=$corpora/text-$text_games.pgn
  [ -s "$file" ] || "$prog" make-text "$text_games" "$file"
  # Each of the three goes first, second and last in turn.
  local order
  case $(($2 % 3)) in
    0) order="project before pgn-extract" ;;
    1) order="before pgn-extract project" ;;
    *) order="pgn-extract project before" ;;
  esac
  for who in $order; do
    if [ "$who" = project ] || [ "$who" = before ]; then
      local program=$prog
      if [ "$who" = before ]; then
        [ -n "$before" ] || continue
        program=$before
      fi
      PROGRAM=$program VQBENCH_PEER_TEXT=$file project "$1" "$work/text.json" 'BM_PeerGameText'
      record text "$text_games" "$1" "$who" total "$(counter "$work/text.json" BM_PeerGameText total_s)"
    else
      local t0 t1
      t0=$(date +%s.%N)
      timed taskset -c "$(pin "$1")" "$extract" -s --allownullmoves -o /dev/null "$file" || true
      t1=$(date +%s.%N)
      record text "$text_games" "$1" pgn-extract total "$(echo "$t1 - $t0" | bc -l)"
    fi
    record text "$text_games" "$1" "$who" wall "$(wall)"
    record text "$text_games" "$1" "$who" cpu "$(cpu)"
  done
}

run_tree() { # corpus size n-cores round
  local json=$work/tree.json job=tree file=""
  if [ "$1" = long ]; then
    job=tree-long
    file=$corpora/long-$2.pgn
    [ -s "$file" ] || "$prog" make-long-games "$2" "$file"
  elif [ "$1" = file ]; then
    job=tree-file
    file=$tree_pgn
  fi
  # The project's run times polyglot too; an older build's run only itself.
  if [ $(($4 % 2)) -eq 0 ]; then local order="project before"; else local order="before project"; fi
  for who in $order; do
    local program=$prog filter='BM_DirectTreeBuild|BM_DirectTreePipeline|BM_PolyglotMakeBook'
    if [ "$who" = before ]; then
      [ -n "$before" ] || continue
      program=$before filter='BM_DirectTreeBuild|BM_DirectTreePipeline'
    fi
    VQ_DIRECT_PGN_IN=$file PROGRAM=$program VQ_DIRECT_GAMES=$2 project "$3" "$json" "$filter"
    python3 - "$json" "$2" "$3" "$who" "$job" >>"$results" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    name = b["name"].split("/iterations")[0]
    who = "polyglot" if "Polyglot" in name else sys.argv[4]
    job = sys.argv[5]
    print(f"{job}\t{sys.argv[2]}\t{sys.argv[3]}\t{who}\t{name}\t{b['s']}")
    print(f"{job}\t{sys.argv[2]}\t{sys.argv[3]}\t{who}\t{name} cpu\t{b['cpu s']}")
    if "read s" in b:
        print(f"{job}\t{sys.argv[2]}\t{sys.argv[3]}\t{who}\t{name} read\t{b['read s']}")
    if "build MB" in b:
        print(f"{job}\t{sys.argv[2]}\t{sys.argv[3]}\t{who}\t{name} MB\t{b['build MB']}")
    for counter in ("positions", "pairs"):
        if counter in b:
            print(f"{job}\t{sys.argv[2]}\t{sys.argv[3]}\t{who}\t{name} {counter}\t{b[counter]}")
PY
  done
}

# The generated files are made before the rounds, outside any lock.
for job in $jobs; do
  case $job in
    import | search) for size in $sizes; do corpus "$size" >/dev/null; done ;;
    text) [ -s "$corpora/text-$text_games.pgn" ] || "$prog" make-text "$text_games" "$corpora/text-$text_games.pgn" ;;
    tree)
      for corpus in $tree_corpora; do
        if [ "$corpus" = long ]; then
          for size in $tree_games; do
            [ -s "$corpora/long-$size.pgn" ] || "$prog" make-long-games "$size" "$corpora/long-$size.pgn"
          done
        fi
      done
      ;;
  esac
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for n in $cores; do
    for job in $jobs; do
      if [ -n "$lock" ]; then
        exec 9>>"$lock"
        flock 9
      fi
      case $job in
        import) for size in $sizes; do run_import "$size" "$n" "$round"; done ;;
        search) for size in $sizes; do run_search "$size" "$n" "$round"; done ;;
        text) run_text "$n" "$round" ;;
        tree) for corpus in $tree_corpora; do
          if [ "$corpus" = file ]; then
            run_tree file "$(awk '/^\[/ { if (!tags) n++; tags = 1; next } { tags = 0 } END { print n }' "$tree_pgn")" "$n" "$round"
            continue
          fi
          for size in $tree_games; do run_tree "$corpus" "$size" "$n" "$round"; done
        done ;;
      esac
      if [ -n "$lock" ]; then
        flock -u 9
        exec 9>&-
      fi
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
cp "$results" "${VQBENCH_PEER_RESULTS:-$corpora/last-results.tsv}"

python3 - "$results" <<'PY'
import collections, statistics, sys
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    job, size, cores, who, what, value = line.rstrip("\n").split("\t")
    if value:
        rows[(job, int(size), int(cores), who, what)].append(float(value))
print(f"{'job':7} {'size':>7} {'cores':>5} {'who':12} {'what':34} {'median':>10}  rounds")
for key in sorted(rows):
    values = rows[key]
    print(f"{key[0]:7} {key[1]:7} {key[2]:5} {key[3]:12} {key[4]:34} {statistics.median(values):10.4f}  "
          + " ".join(f"{v:.4f}" for v in values))
print()
print("ratios (peer's median time over the project's; above 1: the project is faster)")
def med(*key):
    v = rows.get(key)
    return statistics.median(v) if v else None
for (job, size, cores, who, what) in sorted(rows):
    if who not in ("project", "fixed", "before"):
        continue
    peer = {"import": "scid", "search": "scid", "text": "pgn-extract"}.get(job)
    if job.startswith("tree") and "Polyglot" not in what and not what.endswith((" read", " MB", " positions", " pairs")):
        peer = "BM_PolyglotMakeBook cpu" if what.endswith(" cpu") else "BM_PolyglotMakeBook"
        p, q = med(job, size, cores, "polyglot", peer), med(job, size, cores, who, what)
        if p and q:
            print(f"  {job:9} {size:7} on {cores}: {who}: {what}: {q / p:.2f} x polyglot's time")
        continue
    if not peer:
        continue
    other = {"next-1t": "next"}.get(what, what)
    p, q = med(job, size, cores, peer, other), med(job, size, cores, who, what)
    if p and q and what not in ("hits",):
        print(f"  {job:7} {size:7} on {cores}: {who}: {what}: {p / q:.2f} x")
PY
