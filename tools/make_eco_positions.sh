#!/bin/sh
# Writes every distinct position reached in the ECO file of the Debian
# pgn-extract package, as the first four FEN fields that pgn-extract gives
# (its en-passant field names the square after every double step), in the
# order first reached. Output: arbor/tests/data/eco_positions.fen
set -eu
cd "$(dirname "$0")/.."
pgn_extract=/usr/games/pgn-extract
eco=/usr/share/pgn-extract/eco.pgn
out=arbor/tests/data/eco_positions.fen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$pgn_extract" --quiet -Wepd -s "$eco" -o "$tmp/eco.epd"
cut -d' ' -f1-4 "$tmp/eco.epd" | awk 'NF == 4 && !seen[$0]++' > "$out"
wc -l "$out"
