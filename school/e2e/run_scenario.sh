#!/usr/bin/env bash
# Runs one end-to-end scenario on the real trainer:
#   run_scenario.sh <program folder> <scenario library> <result folder> [xvfb|offscreen]
# The result folder is made afresh with the program in program/: the
# `school` binary linked (or copied) there, the demo course's INI file,
# users file and bases copied, everything else of the program folder linked.
# The scenario library is loaded into the program (after the sanitizer's
# runtime, which must come first), which writes result.txt and the pictures
# into the result folder. The run passes when the program ended with code 0
# and the result file ends in "passed".
set -u
bin=$(cd "$1" && pwd)
scenario=$2
out=$3
screen=${4:-xvfb}
here=$(cd "$(dirname "$0")" && pwd)
# Without its library the program would wait for a pupil who never comes.
if [ ! -f "$scenario" ]; then
  echo "the scenario library $scenario is not built"
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/program" || exit 1
out=$(cd "$out" && pwd)
ln "$bin/school" "$out/program/school" 2>/dev/null || cp "$bin/school" "$out/program/school" || exit 1
for entry in "$bin"/* "$bin"/.[!.]*; do
  [ -e "$entry" ] || continue
  name=$(basename "$entry")
  case "$name" in
    school | school.INI | USERS.DAT | BASESZ) ;;
    *) ln -s "$entry" "$out/program/$name" ;;
  esac
done
cp "$bin/school.INI" "$bin/USERS.DAT" "$out/program/" || exit 1
cp -r "$bin/BASESZ" "$out/program/BASESZ" || exit 1

preload=$scenario
asan=$(ldd "$bin/school" | awk '/libasan\.so/ {print $3; exit}')
[ -n "$asan" ] && preload="$asan $preload"
suppressions=$here/../../views/demo/lsan.supp
# The desktop files and settings the program writes for the user go into
# the result folder, not the user's home.
mkdir -p "$out/data" "$out/config"
# A scenario that ends its program with KillAndRestart or ExitAndRestart
# ("restart" as the last line of the result file) has it started again on
# the same folder, with VQ_E2E_RUN one higher; VQ_E2E_PRELOAD lets it start a second copy.
run=1
while :; do
  command=(env "LD_PRELOAD=$preload" "VQ_E2E_PRELOAD=$preload" "VQ_E2E_RUN=$run" "VQ_E2E_OUT=$out"
    "LSAN_OPTIONS=suppressions=$suppressions" "XDG_DATA_HOME=$out/data" "XDG_CONFIG_HOME=$out/config"
    "$out/program/school")
  if [ "$screen" = xvfb ]; then
    VQ_SCREEN_TIMEOUT=${VQ_SCREEN_TIMEOUT:-600} "$here/../../testing/on_virtual_screen.sh" 1024x768x24 \
      env QT_QPA_PLATFORM=xcb "${command[@]}" >>"$out/output.txt" 2>&1
  else
    QT_QPA_PLATFORM=offscreen "${command[@]}" >>"$out/output.txt" 2>&1 </dev/null
  fi
  rc=$?
  if [ "$(tail -n1 "$out/result.txt" 2>/dev/null)" = restart ] && [ "$run" -lt 5 ]; then
    run=$((run + 1))
    continue
  fi
  break
done
cat "$out/output.txt"
if [ "$rc" -ne 0 ]; then
  echo "the program ended with code $rc"
  exit 1
fi
# A check that failed in a run before a restart fails the scenario too.
if grep -q '^FAILED' "$out/result.txt" 2>/dev/null; then
  echo "a check failed (see $out/result.txt)"
  exit 1
fi
if [ "$(tail -n1 "$out/result.txt" 2>/dev/null)" != passed ]; then
  echo "the scenario did not pass (see $out/result.txt)"
  exit 1
fi
echo "passed; pictures in $out"
