#!/usr/bin/env bash
# Runs a program on a virtual X screen of its own:
#   on_virtual_screen.sh WIDTHxHEIGHTxDEPTH program [args...]
# The server picks a free display number itself and reports it when it is
# ready, so runs started at once never share a display or race for one.
# A run still going after VQ_SCREEN_TIMEOUT seconds (default 240) has the
# stacks of its threads printed (when gdb is there) and is stopped; it is
# then tried once more, and a second hang fails. The server's and the
# program's output go through files, so that nothing left behind holds the
# caller's output open.
set -u
screen=$1
shift
limit=${VQ_SCREEN_TIMEOUT:-240}
dir=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

start_server() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/server.log" 2>&1 </dev/null &
  server=$!
  local i
  for i in $(seq 400); do
    [ -s "$dir/display" ] && grep -q . "$dir/display" && return 0
    if ! kill -0 "$server" 2>/dev/null; then
      echo "the virtual screen did not start:"
      cat "$dir/server.log"
      return 1
    fi
    sleep 0.05
  done
  echo "the virtual screen did not report its display within 20 s"
  return 1
}

# One run of the program; 124 when it hung.
run_once() {
  DISPLAY=:$(head -n1 "$dir/display") "$@" >"$dir/output" 2>&1 </dev/null &
  local pid=$! waited=0 rc
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      echo "still running after ${limit} s: the stacks of its threads"
      if command -v gdb >/dev/null; then
        gdb -p "$pid" -batch -nx -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' | head -300
      fi
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      cat "$dir/output"
      return 124
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid"
  rc=$?
  cat "$dir/output"
  return "$rc"
}

start_server || exit 1
run_once "$@"
rc=$?
if [ "$rc" -eq 124 ]; then
  echo "trying once more"
  run_once "$@"
  rc=$?
fi
exit "$rc"
