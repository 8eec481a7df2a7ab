#!/bin/sh
# Writes every line of the exercise fixture games (each variation played out
# from the start, main line first, then the variations in the order they
# begin) as from-to squares with the promotion letter, as the Debian
# pgn-extract package gives them. The trainer core's compiler test walks its
# compiled move items the same way and compares.
# Input: school/core/tests/data/exercise_games.pgn
# Output: school/core/tests/data/exercise_games.uci
set -eu
cd "$(dirname "$0")/.."
pgn_extract=/usr/games/pgn-extract
in=school/core/tests/data/exercise_games.pgn
out=school/core/tests/data/exercise_games.uci
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$pgn_extract" -s --splitvariants -w1000 "$in" -o "$tmp/lines.pgn" 2> "$tmp/log"
"$pgn_extract" -s -Wuci --notags -w1000 "$tmp/lines.pgn" -o "$tmp/lines.uci" 2>> "$tmp/log"
# Any complaint means a game of the fixture is wrong.
if [ -s "$tmp/log" ]; then cat "$tmp/log" >&2; exit 1; fi
{
  echo "# Lines of exercise_games.pgn by pgn-extract; made by tools/make_exercise_lines.sh"
  sed -e 's/ *\*$//' -e '/^$/d' "$tmp/lines.uci"
} > "$out"
wc -l "$out"
