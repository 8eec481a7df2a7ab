#!/usr/bin/env python3
# Makes the tagged PGN fixture of the PGN base tests from the chess.js games
# of chess/tests/data/generated_games.txt, and its reference: the tag values
# as they should read and the last position of every game as pgn-extract
# replays it. Run once; both files are checked in.
#
#   tools/make_tagged_pgn.py
#
# db/core/tests/data/tagged_games.pgn: 100 games with LF line ends; the
# seven-tag roster, WhiteElo, BlackElo, ECO; every 20th game (the first
# among them) starts from the position after ten plies ([SetUp] and [FEN]
# between the roster and the ratings); some values hold double quotes,
# backslashes, "{" and ";".
# db/core/tests/data/tagged_games.txt: per game one line of tab-separated
# fields: Event, Site, Date, Round, White, Black, Result, WhiteElo,
# BlackElo, ECO, the FEN or "-", and the first three fields of pgn-extract's
# last EPD of the game (-Wepd).
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(ROOT, "chess/tests/data/generated_games.txt")
OUT_PGN = os.path.join(ROOT, "db/core/tests/data/tagged_games.pgn")
OUT_REF = os.path.join(ROOT, "db/core/tests/data/tagged_games.txt")
PGN_EXTRACT = "/usr/games/pgn-extract"
RESULTS = ["1-0", "0-1", "1/2-1/2", "*"]


def read_games():
    games = []
    with open(SOURCE) as f:
        game = None
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            if line == "game":
                game = {"moves": [], "positions": []}
            elif line.startswith("moves "):
                game["moves"] = line[6:].split()
            elif line == "end":
                games.append(game)
            elif game is not None and line:
                game["positions"].append(line)
    return games


def escape(value):
    return value.replace("\\", "\\\\").replace('"', '\\"')


def event(i):
    if i % 10 == 3:
        return 'The "Open" %d' % i
    if i % 10 == 7:
        return "C:\\games\\%d" % i
    if i % 17 == 5:
        return "Open {Rapid %d" % i
    if i % 19 == 9:
        return "Blitz; round %d" % i
    return "Generated %d" % i


def main():
    games = read_games()
    pgn = []
    ref = []
    for i, g in enumerate(games):
        setup = i % 20 == 0
        start = 10 if setup and len(g["moves"]) > 12 else 0
        fen = "-"
        if start:
            fen = "%s 0 %d" % (g["positions"][start - 1], 1 + start // 2)
        values = [
            event(i),
            "Site %d" % (i % 7) if i % 13 else 'Back\\slash "quoted"',
            "%04d.%02d.%02d" % (1990 + i % 30, 1 + i % 12, 1 + i % 28),
            str(1 + i % 9),
            "Player, A%03d" % i,
            "Player, B%03d" % (99 - i),
            RESULTS[i % 4],
            str(1800 + 7 * i),
            str(2400 - 5 * i),
            "%s%02d" % ("ABCDE"[i % 5], (i * 37) % 100),
        ]
        names = ["Event", "Site", "Date", "Round", "White", "Black", "Result"]
        lines = ['[%s "%s"]' % (n, escape(v)) for n, v in zip(names, values[:7])]
        if start:
            lines += ['[SetUp "1"]', '[FEN "%s"]' % fen]
        lines += ['[WhiteElo "%s"]' % values[7], '[BlackElo "%s"]' % values[8], '[ECO "%s"]' % values[9]]
        words = []
        for ply, san in enumerate(g["moves"][start:], start):
            if ply % 2 == 0:
                words.append("%d. %s" % (1 + ply // 2, san))
            elif ply == start:
                words.append("%d... %s" % (1 + ply // 2, san))
            else:
                words.append(san)
        words.append(values[6])
        text, line = [], ""
        for w in words:
            if line and len(line) + 1 + len(w) > 79:
                text.append(line)
                line = w
            else:
                line = w if not line else line + " " + w
        text.append(line)
        pgn.append("\n".join(lines) + "\n\n" + "\n".join(text) + "\n\n")
        ref.append(values + [fen])
    with open(OUT_PGN, "w", newline="\n") as f:
        f.write("".join(pgn))
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "games.epd")
        subprocess.run([PGN_EXTRACT, "-s", "-Wepd", "-o", out, OUT_PGN], check=True)
        finals = []
        last = None
        with open(out) as f:
            for line in f:
                line = line.rstrip("\n")
                if line.endswith(";") and " c0 " in line:
                    last = line
                elif last is not None and not line.strip():
                    finals.append(" ".join(last.split()[:3]))
                    last = None
        if last is not None:
            finals.append(" ".join(last.split()[:3]))
    if len(finals) != len(games):
        sys.exit("pgn-extract gave %d games of %d" % (len(finals), len(games)))
    with open(OUT_REF, "w", newline="\n") as f:
        for values, final in zip(ref, finals):
            f.write("\t".join(values + [final]) + "\n")


if __name__ == "__main__":
    main()
