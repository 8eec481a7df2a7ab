#!/usr/bin/env python3
"""Writes a .cbf base (N.CBF, N.CBI) from games in the long algebraic form
that `pgn-extract -Wlalg` writes, with its own copy of the format's
constants, and N.expect: per game the values a reader must give, as PGN tag values
(Windows-1251 text; White, Black, Event, Site, Round, Annotator, Source,
Remark, Date, Result, WhiteElo, BlackElo, ECO, deleted 0/1, FEN;
tab-separated).

usage: make_cbf_base.py GAMES.pgn OUT/N [--deleted 2,5] [--repeat K]

Names are stored in CP866; the two name texts are
"White - Black (Round)" and "Site (Event) Source [Annotator] Remark" (without
a Source: "Event [Annotator] Remark"; the brackets only with an annotator or
a remark), each at most 63 bytes: the remark, annotator, site and event are
shortened in this order when the text is longer. Characters the
splitter reads as marks are replaced by blanks in the tags first.
"""
import re
import struct
import sys

HEADER_KEY, HEADER_FACTOR = 0x3B, 0x65
NAMES_FACTOR, MOVES_FACTOR = 0x8F, 0xC5


def names_key(n):
    return ((0x1D * n + 0x57) | 1) & 0xFF


def moves_key(n):
    return ((0x35 * n + 0x71) | 1) & 0xFF


def byte11_value(n):
    return (0x2D * n + 0x0B) & 0xFF


def scramble(data, first, key, factor):
    """The scheme is its own inverse: exclusive-or from the last byte down."""
    out = bytearray(data)
    for i in range(len(out) - 1, first - 1, -1):
        out[i] ^= key
        key = (key * factor) & 0xFF
    return bytes(out)


SIGNS = {1: "!", 2: "?", 3: "!!", 4: "??", 5: "!?", 6: "?!"}
# NAGs that the game model keeps as a glyph byte; those whose glyph stands
# for a White and a Black NAG ($22 and $23 ...) stay "$n" so that each
# comes back as written, whichever side moved.
GLYPHS = {14: 178, 15: 179, 16: 177, 17: 181, 18: 157, 19: 176, 13: 155, 10: 61}


def sign_bytes(nag):
    if nag in SIGNS:
        return SIGNS[nag].encode()
    if nag in GLYPHS:
        return bytes([GLYPHS[nag]])
    return ("$%d" % nag).encode()


def square(name):
    return (ord(name[1]) - ord("1")) * 8 + ord(name[0]) - ord("a")


TOKEN = re.compile(r"\{([^}]*)\}|(\$\d+)|(\()|(\))|(\d+\.+)|(--|[a-h][1-8][a-h][1-8][QRBNqrbn]?)[+#]?|"
                   r"(1-0|0-1|1/2-1/2|\*)|(\S+)")


class Line:
    def __init__(self):
        self.start = []  # annotations before the first move: (kind, bytes)
        self.moves = []  # [unit bytes, annotations, variations]


def parse_moves(text):
    main = Line()
    stack = [main]
    for m in TOKEN.finditer(text):
        comment, nag, opening, closing, number, move, result, other = m.groups()
        line = stack[-1]
        if comment is not None:
            note = (4, comment.strip().encode("utf-8", "surrogateescape"))
            (line.moves[-1][1] if line.moves else line.start).append(note)
        elif nag:
            note = (2, sign_bytes(int(nag[1:])))
            (line.moves[-1][1] if line.moves else line.start).append(note)
        elif opening:
            var = Line()
            line.moves[-1][2].append(var)
            stack.append(var)
        elif closing:
            stack.pop()
        elif move:
            if move == "--":
                unit = bytes([0x82, 0])
            else:
                promo = "QNBR".index(move[4].upper()) if len(move) > 4 else 0
                unit = bytes([square(move[0:2]), square(move[2:4]) | promo << 6])
            line.moves.append([unit, [], []])
        elif other:
            raise ValueError("unexpected token %r" % other)
    return main


def encode_body(main):
    units, notes = [], []

    def put(unit, annotations):
        units.append(unit)
        for kind, data in annotations:
            notes.append(struct.pack(">HBH", len(units), kind, len(data)) + data)

    for kind, data in main.start:
        notes.append(struct.pack(">HBH", 0, kind, len(data)) + data)

    def line(l):
        for unit, annotations, variations in l.moves:
            for var in variations:
                put(bytes([0x80, 0]), var.start)
                line(var)
                put(bytes([0x81, 0]), [])
            put(unit, annotations)

    line(main)
    put(b"\xff\xff", [])
    return b"".join(units), b"".join(notes)


PIECES = {"P": 1, "N": 2, "B": 3, "R": 4, "Q": 5, "K": 6}


class SetUpRefused(ValueError):
    pass


def start_bytes(fen):
    fields = fen.split()
    board, side, castling = fields[:3]
    # The 33 bytes of a set-up start hold no en-passant square: such a game
    # cannot be stored as it is.
    if len(fields) > 3 and fields[3] != "-":
        raise SetUpRefused("set-up position with an en-passant right (%s) cannot be stored: %s"
                           % (fields[3], fen))
    nibbles = [0] * 64
    rank = 7
    for row in board.split("/"):
        file = 0
        for c in row:
            if c.isdigit():
                file += int(c)
                continue
            nibbles[rank * 8 + file] = PIECES[c.upper()] | (0 if c.isupper() else 8)
            file += 1
        rank -= 1
    out = bytearray(nibbles[i] | nibbles[i + 1] << 4 for i in range(0, 64, 2))
    bits = sum(b for c, b in (("K", 1), ("Q", 2), ("k", 4), ("q", 8)) if c in castling)
    out.append((1 if side == "b" else 0) | bits << 4)
    return bytes(out)


def clean(value, marks):
    value = value if value not in ("?", "-") else ""
    for c in marks:
        value = value.replace(c, " ")
    return " ".join(value.split())


def oem(text):
    return text.encode("cp866", "replace")


def fit(parts, order, build):
    """Shortens the parts named in `order` (in turn) until the text fits."""
    for key in order:
        while len(build(parts)) > 63 and parts[key]:
            parts[key] = parts[key][:-1].rstrip()
    return build(parts)


def name_texts(tags):
    p = {
        "white": oem(clean(tags.get("White", ""), "-()/[]")),
        "black": oem(clean(tags.get("Black", ""), "-()/[]")),
        "site": oem(clean(tags.get("Site", ""), "()/[]")),
        "event": oem(clean(tags.get("Event", ""), "()/[]")),
        "annotator": oem(clean(tags.get("Annotator", ""), "()/[]")),
        "remark": oem(clean(tags.get("Remark", ""), "()/[]")),
    }
    rnd = tags.get("Round", "")
    p["round"] = rnd.encode() if re.fullmatch(r"[0-9.]{1,6}", rnd) else b""
    src = tags.get("Source", "")
    p["source"] = src.encode() if re.fullmatch(r"[0-8]?[0-9]/[^/ ]+", src) and len(src) <= 12 else b""

    def first(q):
        text = q["white"] + b" - " + q["black"]
        return text + (b" (" + q["round"] + b")" if q["round"] else b"")

    def second(q):
        text = q["site"] + b" (" + q["event"] + b") " + q["source"] if q["source"] else q["event"]
        # The remark is the text after "]": without an annotator the brackets stay empty.
        if q["annotator"] or q["remark"]:
            text += b" [" + q["annotator"] + b"]"
        return text + (b" " + q["remark"] if q["remark"] else b"")

    a = fit(p, ["black", "white"], first)
    b = fit(p, ["remark", "annotator", "site", "event"], second)
    return a, b, p


RESULTS = {"1-0": 2, "0-1": 0, "1/2-1/2": 1}


def rating_code(value):
    if not value.isdigit() or int(value) == 0:
        return 0
    return max(1, min(255, round(int(value) / 5) - 320))


def eco_index(code):
    if re.fullmatch(r"[A-E][0-9][0-9]", code or ""):
        return (ord(code[0]) - ord("A")) * 100 + int(code[1:])
    return -1


def ansi(raw):
    return raw.decode("cp866").encode("cp1251", "replace")


def record(tags, movetext, deleted):
    a, b, p = name_texts(tags)
    units, notes = encode_body(parse_moves(movetext))
    fen = tags.get("FEN") if tags.get("SetUp") == "1" or "FEN" in tags else None
    start = start_bytes(fen) if fen else b""
    year = tags.get("Date", "????")[:4]
    date = int(year) - 1900 if year.isdigit() and -128 <= int(year) - 1900 <= 126 else 127
    eco = -1 if fen else eco_index(tags.get("ECO"))
    v = eco + 1
    white, black = rating_code(tags.get("WhiteElo", "")), rating_code(tags.get("BlackElo", ""))
    header = bytearray(14)
    header[0] = date & 0xFF
    header[1] = RESULTS.get(tags.get("Result", "*"), 3)
    header[2:4] = struct.pack(">H", len(units) + 1)
    header[4] = len(a) | ((v >> 5) & 3) << 6
    header[5] = len(b) | ((v >> 7) & 3) << 6
    header[6:8] = struct.pack(">H", len(notes))
    header[8], header[9] = white, black
    header[10] = (1 if fen else 0) | (v & 31) << 1 | (0x80 if deleted else 0)
    header[11] = byte11_value(len(a) + len(b))  # 0 once unscrambled
    data = (scramble(bytes(header), 0, HEADER_KEY, HEADER_FACTOR)
            + scramble(a + b, 0, names_key(len(a) + len(b)), NAMES_FACTOR)
            + start + scramble(units, 1, moves_key(len(units)), MOVES_FACTOR) + notes)
    source = p["source"]
    result = tags.get("Result", "*")
    expect = [ansi(p["white"]), ansi(p["black"]), ansi(p["event"]), ansi(p["site"]) if source else b"",
              p["round"], ansi(p["annotator"]), source, ansi(p["remark"]),
              ("%d.??.??" % (date + 1900) if date != 127 else "").encode(),
              (result if result in RESULTS else "*").encode(),
              str(5 * (white + 320) if white else 0).encode(), str(5 * (black + 320) if black else 0).encode(),
              (tags["ECO"] if eco >= 0 else "").encode(), b"1" if deleted else b"0", (fen or "").encode()]
    return data, b"\t".join(expect)


def read_games(text):
    games = []
    tags, moves = {}, []
    for line in text.split("\n"):
        m = re.match(r'\[(\w+) "(.*)"\]\s*$', line)
        if m:
            if moves:
                games.append((tags, " ".join(moves)))
                tags, moves = {}, []
            tags[m.group(1)] = m.group(2).replace('\\"', '"').replace("\\\\", "\\")
        elif line.strip() and not line.startswith("%"):
            moves.append(line)
    if tags or moves:
        games.append((tags, " ".join(moves)))
    return games


def main(argv):
    source, out = argv[0], argv[1]
    deleted, repeat = set(), 1
    rest = argv[2:]
    while rest:
        if rest[0] == "--deleted":
            deleted = {int(x) for x in rest[1].split(",") if x}
        elif rest[0] == "--repeat":
            repeat = int(rest[1])
        rest = rest[2:]
    with open(source, "rb") as f:
        games = read_games(f.read().decode("utf-8", "surrogateescape"))
    games = games * repeat
    offsets, expects, blob = [], [], bytearray()
    for number, (tags, moves) in enumerate(games, 1):
        try:
            data, expect = record(tags, moves, number in deleted)
        except SetUpRefused as refused:
            sys.exit("make_cbf_base: game %d: %s" % (number, refused))
        offsets.append(len(blob))
        blob += data
        expects.append(expect)
    offsets.append(len(blob))
    index = struct.pack(">I", len(games) + 1)
    index += b"".join(struct.pack(">I", off + k + 2) for k, off in enumerate(offsets))
    with open(out + ".CBF", "wb") as f:
        f.write(blob)
    with open(out + ".CBI", "wb") as f:
        f.write(index)
    with open(out + ".expect", "wb") as f:
        f.write(b"\n".join(expects) + b"\n")


if __name__ == "__main__":
    main(sys.argv[1:])
