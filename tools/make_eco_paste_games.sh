#!/bin/sh
# Writes five games of the Debian pgn-extract package's eco.pgn of at least
# 24 plies, as pgn-extract writes them (tags, an empty line, SAN moves). The
# notation list's paste test reads each game and compares its rows with the
# SAN moves.
# Output: views/tests/data/eco_paste.pgn
set -eu
cd "$(dirname "$0")/.."
pgn_extract=/usr/games/pgn-extract
out=views/tests/data/eco_paste.pgn
"$pgn_extract" -s -pl24 --stopafter 5 -w1000 /usr/share/pgn-extract/eco.pgn -o "$out" 2> /dev/null
grep -c '^\[ECO' "$out"
