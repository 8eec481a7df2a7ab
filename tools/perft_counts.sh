#!/usr/bin/env bash
# Counts perft 1-3 of positions with Debian's stockfish ("go perft"), as the
# reference of the perft tests. Input: one four-field FEN a line (lines
# starting with "#" are copied); output: FEN;perft 1;perft 2;perft 3.
#
#   tools/perft_counts.sh < positions.fen > chess/tests/data/perft_positions.txt
#
# The positions of the checked-in file were reached by random play from eight
# start positions; to recount them:
#   grep -v '^#' chess/tests/data/perft_positions.txt | cut -d';' -f1 | tools/perft_counts.sh
set -euo pipefail
engine=${STOCKFISH:-/usr/games/stockfish}
count() { # fen depth
  printf 'position fen %s 0 1\ngo perft %s\nquit\n' "$1" "$2" | "$engine" | sed -n 's/^Nodes searched: //p'
}
while IFS= read -r fen; do
  case "$fen" in
    '#'*|'') echo "$fen"; continue ;;
  esac
  echo "$fen;$(count "$fen" 1);$(count "$fen" 2);$(count "$fen" 3)"
done
