#!/bin/sh
# Runs the real trainer on a copy of its program folder with a scenario
# library preloaded:
#   run_school_end_to_end_106.sh SCHOOL LIBRARY SCENARIO OUTDIR
# Data files are copied, so the run changes nothing of the build; libraries,
# programs and engine folders are linked. The preload comes before the
# sanitizer's run-time, which is told not to mind. The pupil's home (where
# the PDF printer suggests its files) is a folder of the copy.
set -eu
school=$1
library=$2
scenario=$3
out=$4
bin=$(dirname "$school")
rm -rf "$out"
mkdir -p "$out"
program=$(mktemp -d)
trap 'rm -rf "$program"' EXIT
for entry in "$bin"/*; do
  name=$(basename "$entry")
  case "$name" in
    school) cp "$entry" "$program/" ;;
    BASESZ | BookData | WCrafty) cp -a "$entry" "$program/" ;;
    *.so | *.so.*) ln -s "$entry" "$program/$name" ;;
    *) if [ -d "$entry" ] || [ -x "$entry" ]; then ln -s "$entry" "$program/$name"; else cp -a "$entry" "$program/"; fi ;;
  esac
done
mkdir -p "$program/home"
cd "$program"
status=0
HOME="$program/home" XDG_DATA_HOME="$program/home" QT_QPA_PLATFORM=xcb \
  VQ_E2E_SCENARIO="$scenario" VQ_E2E_OUT="$out" \
  ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0" LD_PRELOAD="$library" \
  "$program/school" >"$out/program.log" 2>&1 || status=$?
cat "$out/report.txt" 2>/dev/null || true
[ "$status" -eq 0 ] || tail -20 "$out/program.log"
exit "$status"
