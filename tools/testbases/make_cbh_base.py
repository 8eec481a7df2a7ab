#!/usr/bin/env python3
"""Writes a .cbh base (N.cbh, .cbg, .cba, .cbp, .cbt, .cbc, .cbs) from games in
the long algebraic form that `pgn-extract -Wlalg` writes, with its own copy of
the format's constants, and N.expect: per record the values a reader must
give (tab-separated: White, Black, Event, Site, Annotator, Source, Round,
Date, Result, WhiteElo, BlackElo, ECO, kind game/deleted/text, FEN).

usage: make_cbh_base.py GAMES.pgn OUT/N [options]
  --deleted 2,5      mark these games (1-based) deleted
  --texts 0,3        put a guiding text before these games (0-based)
  --header32         name lists with 32-byte headers
  --hidden           each list gets a deleted record at physical place 1
                     and a blank record in its tree
  --hidden-share P   besides, P of every 100 player records deleted
  --filler K         K filler bytes in the first game's block
  --damage KIND      Players list damaged: root-none, root-outside, cycle
  --repeat K         the games K times over
  --players N        White and Black renamed to N generated players

Kings' steps, castling and pawn moves are one-byte codes; every other move
is a two-byte code. Names "Last, First" are split into the two fields.
"""
import re
import struct
import sys

# The substitution table of encoding mode 0: T[v] is the byte of opcode v.
T = bytes.fromhex(
    "AA4939D85DC2B1B24776B5A5B8CB537F"
    "6B8D79BEEB2199D2574DB4BF62BD2496"
    "A748286E2F5A184EF843D7639CE62EC6"
    "268830616F14A968EEFB77E2A6058BA1"
    "9832520297E141C37CE406B755D92CAE"
    "37F63F0893735E7835F26D71A2F31658"
    "3DFAE9BAD4DD4AC40EFE5F750789342D"
    "C18EF5641770A47BDAE085C50B90F984"
    "FF1536099E7DDEBBDFBC3A12331319E5"
    "945011EA31015C95CAD31D7EEF4480A0"
    "1F83004B67205B2A92B6601A420F0DB0"
    "D123F07A544FF4A872E740385987E86C"
    "8604F18CCE6ADB81829A1B9D0A2B8FCD"
    "ED107469D651B9453B5691FDAB663E46"
    "B3FCC89BC0E3A3ACC9EC27299F25C7CC"
    "654CD51ECF038AAFF7AD3CD0221CDC0C")
assert sorted(T) == list(range(256))

NULL_MOVE, CASTLE_SHORT, CASTLE_LONG, TWO_BYTE, FILLER, PUSH, POP = 0, 9, 10, 235, 236, 254, 255
KING_STEPS = [(0, 1), (1, 1), (1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1)]
PROMOTIONS = "QRBN"


def square(name):
    """Squares are numbered file by file: a1 = 0, a2 = 1, ..., h8 = 63."""
    return (ord(name[0]) - ord("a")) * 8 + ord(name[1]) - ord("1")


class Line:
    def __init__(self):
        self.start = []  # texts before the first move
        self.moves = []  # [move, texts after, NAGs, variations]


TOKEN = re.compile(r"\{([^}]*)\}|\$(\d+)|(\()|(\))|(\d+\.+)|(--|[a-h][1-8][a-h][1-8][QRBNqrbn]?)[+#]?|"
                   r"(1-0|0-1|1/2-1/2|\*)|(\S+)")


def parse_moves(text):
    main = Line()
    stack = [main]
    for m in TOKEN.finditer(text):
        comment, nag, opening, closing, number, move, result, other = m.groups()
        line = stack[-1]
        if comment is not None:
            data = comment.strip().encode("utf-8", "surrogateescape")
            (line.moves[-1][1] if line.moves else line.start).append(data)
        elif nag:
            line.moves[-1][2].append(int(nag))
        elif opening:
            var = Line()
            line.moves[-1][3].append(var)
            stack.append(var)
        elif closing:
            stack.pop()
        elif move:
            line.moves.append([move, [], [], []])
        elif other:
            raise ValueError("unexpected token %r" % other)
    return main


class Board:
    """Pieces by square as (colour, kind), the pawn slots of both sides and
    the side to move."""

    def __init__(self, fen):
        self.pieces = {}
        rows, side, castling, ep = (fen.split() + ["-"] * 4)[:4]
        for r, row in enumerate(rows.split("/")):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                    continue
                self.pieces[f * 8 + 7 - r] = (0 if c.isupper() else 1, c.upper())
                f += 1
        self.side = 1 if side == "b" else 0
        self.slots = [[None] * 8, [None] * 8]
        for s in range(64):
            if s in self.pieces and self.pieces[s][1] == "P":
                c = self.pieces[s][0]
                free = self.slots[c].index(None)
                self.slots[c][free] = s

    def copy(self):
        b = Board.__new__(Board)
        b.pieces = dict(self.pieces)
        b.side = self.side
        b.slots = [list(self.slots[0]), list(self.slots[1])]
        return b

    def opcodes(self, move):
        """The opcodes of the move, which is then played."""
        c = self.side
        self.side ^= 1
        if move == "--":
            return [NULL_MOVE]
        fr, to = square(move[0:2]), square(move[2:4])
        promotion = move[4].upper() if len(move) > 4 else ""
        kind = self.pieces[fr][1]
        df, dr = to // 8 - fr // 8, to % 8 - fr % 8
        if to in self.pieces and self.pieces[to][1] == "P":
            taken = self.pieces[to][0]
            self.slots[taken][self.slots[taken].index(to)] = None
        if kind == "P" and df != 0 and to not in self.pieces:  # en passant
            passed = to - dr
            self.slots[1 - c][self.slots[1 - c].index(passed)] = None
            del self.pieces[passed]
        if kind == "K" and abs(df) == 2:
            rank = fr % 8
            rook, rook_to = (56 + rank, 40 + rank) if df > 0 else (rank, 24 + rank)
            self.pieces[rook_to] = self.pieces.pop(rook)
            codes = [CASTLE_SHORT if df > 0 else CASTLE_LONG]
        elif kind == "K":
            codes = [1 + KING_STEPS.index((df, dr))]
        elif kind == "P" and not promotion:
            slot = self.slots[c].index(fr)
            forward = 1 if c == 0 else -1
            if df == 0:
                k = 0 if dr == forward else 1
            else:
                k = 2 if df == (1 if c == 0 else -1) else 3
            codes = [111 + 4 * slot + k]
            self.slots[c][slot] = to
        else:
            if kind == "P":
                self.slots[c][self.slots[c].index(fr)] = None
            word = fr | to << 6 | (PROMOTIONS.index(promotion) if promotion else 0) << 12
            codes = [TWO_BYTE, word >> 8, word & 0xFF]
        self.pieces.pop(to, None)
        self.pieces[to] = (c, promotion or kind)
        del self.pieces[fr]
        return codes


# NAG ranges of the three symbol slots: move, position, prefix.
def nag_slot(nag):
    if 1 <= nag <= 9 or nag == 22:
        return 0
    if 140 <= nag <= 145:
        return 2
    return 1


def annotation(position, kind, data):
    return struct.pack(">i", position)[1:] + bytes([kind]) + struct.pack(">H", 6 + len(data)) + data


def encode_game(main, board, filler=0):
    """The move bytes and annotation records of the game."""
    out = bytearray()
    notes = []
    count = [0]

    def put(codes):
        for v in codes:
            out.append((T[v] + count[0]) & 0xFF)

    def text(position, data, before):
        notes.append(annotation(position, 0x82 if before else 0x02, b"\x00\x2a" + data))

    def move(entry, board, before):
        mv, after, nags, _ = entry
        k = count[0]
        put(board.opcodes(mv))
        count[0] += 1
        for data in before:
            text(k, data, True)
        for data in after:
            text(k, data, False)
        if nags:
            slots = [0, 0, 0]
            for nag in nags:
                if slots[nag_slot(nag)]:
                    raise ValueError("two symbols of one kind: %r" % nags)
                slots[nag_slot(nag)] = nag
            while slots and not slots[-1]:
                slots.pop()
            notes.append(annotation(k, 0x03, bytes(slots)))

    def line(moves, board, before):
        for i, entry in enumerate(moves):
            variations = entry[3]
            if not variations:
                move(entry, board, before if i == 0 else [])
                continue
            start = board.copy()
            put([PUSH])
            move(entry, board, before if i == 0 else [])
            line(moves[i + 1:], board, [])
            for n, var in enumerate(variations):
                if n + 1 < len(variations):
                    put([PUSH])
                line(var.moves, start.copy(), var.start)
            return
        put([FILLER] * filler)
        put([POP])

    for data in main.start:
        text(-1, data, False)
    line(main.moves, board, [])
    return bytes(out), notes, count[0]


START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
PIECE_BITS = {"K": 1, "Q": 2, "N": 3, "B": 4, "R": 5, "P": 6}


def start_record(fen):
    board = Board(fen)
    rows, side, castling, ep, *rest = fen.split() + ["-", "0", "1"]
    number = int(rest[1]) if len(rest) > 1 and rest[1].isdigit() else 1
    bits = ""
    for s in range(64):
        if s in board.pieces:
            c, kind = board.pieces[s]
            bits += "1" + str(c) + format(PIECE_BITS[kind], "03b")
        else:
            bits += "0"
    bits = bits.ljust(192, "0")
    squares = int(bits, 2).to_bytes(24, "big")
    ep_file = ord(ep[0]) - ord("a") + 1 if ep != "-" else 0
    rights = sum(b for ch, b in (("Q", 1), ("K", 2), ("q", 4), ("k", 8)) if ch in castling)
    return bytes([1, ep_file | (0x10 if side == "b" else 0), rights, min(number, 255)]) + squares


class List:
    """A name list: records of data bytes, looked up by key."""

    def __init__(self, size, hidden, share=0):
        self.size = size
        self.hidden = hidden
        self.share = share
        self.records = []  # [key, data]; None for a deleted record
        self.index = {}

    def ref(self, key, data):
        if self.hidden and len(self.records) == 1:
            self.records.append(None)
        if key not in self.index:
            while self.share and len(self.records) % 100 < self.share:
                self.records.append(None)
            self.index[key] = len(self.records)
            self.records.append([key, data])
        return self.index[key]

    def write(self, path, header32, damage=None):
        records = self.records
        chain = [n for n, r in enumerate(records) if r is None]
        live = [n for n, r in enumerate(records) if r is not None]
        order = sorted(live, key=lambda n: records[n][0])
        left, right, balance = {}, {}, {}

        def build(lo, hi):
            if lo >= hi:
                return -1, 0
            mid = (lo + hi) // 2
            n = order[mid]
            left[n], hl = build(lo, mid)
            right[n], hr = build(mid + 1, hi)
            balance[n] = hr - hl
            return n, 1 + max(hl, hr)

        root, _ = build(0, len(order))
        if damage == "root-none":
            root = -1
        elif damage == "root-outside":
            root = len(records)
        elif damage == "cycle" and order:
            right[order[-1]] = root
        header = struct.pack("<iiiiiii", len(records), root, 1234567890, self.size,
                             chain[0] if chain else -1, len(live), 4 if header32 else 0)
        if header32:
            header += b"\0\0\0\0"
        out = bytearray(header)
        following = dict(zip(chain, chain[1:] + [-1]))
        for n, r in enumerate(records):
            if r is None:
                out += struct.pack("<iib", -999, following[n], 0) + b"\xEE" * self.size
            else:
                out += struct.pack("<iib", left[n], right[n], balance[n]) + r[1]
        with open(path, "wb") as f:
            f.write(out)


def field(text, width):
    """The text, ended by a zero when it is shorter than the width, and
    left-over bytes after the zero (a reader stops at the zero)."""
    data = text[:width]
    if len(data) < width:
        data += b"\0"
    return data + bytes((0x41 + i) & 0xFF for i in range(width - len(data)))


def tag_text(tags, name):
    value = tags.get(name, "")
    return "" if value in ("?", "-") else value


def enc(text):
    return text.encode("utf-8", "surrogateescape")


def date_value(text):
    parts = (text.split(".") + ["", "", ""])[:3]
    y, m, d = (int(p) if p.isdigit() else 0 for p in parts)
    if y >= 4096 or m > 12 or d > 31:
        return 0
    return y << 9 | m << 5 | d


def date_text(value):
    y, m, d = value >> 9, (value >> 5) & 15, value & 31
    if not y:
        return ""
    return "%04d.%s.%s" % (y, "%02d" % m if m else "??", "%02d" % d if d else "??")


RESULTS = {"1-0": 2, "0-1": 0, "1/2-1/2": 1}


def eco_value(code):
    if re.fullmatch(r"[A-E][0-9][0-9]", code or ""):
        return ((ord(code[0]) - ord("A")) * 100 + int(code[1:]) + 1) << 7
    return 0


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


def guiding_text(title, body):
    """A guiding text block: the word with bit 31, then (little-endian) the
    text format 3, one title and one content."""
    data = struct.pack("<HHHH", 3, 1, 0x2A, len(title)) + title + b"\0"
    data += struct.pack("<HHI", 1, 0x2A, len(body)) + body + b"\0\0\0\0"
    return struct.pack(">I", 0x80000000 | (4 + len(data))) + data


def main(argv):
    source, out = argv[0], argv[1]
    opts = {"deleted": set(), "texts": set(), "header32": False, "hidden": False, "filler": 0,
            "damage": None, "repeat": 1, "players": 0, "hidden-share": 0}
    rest = argv[2:]
    while rest:
        name = rest[0][2:]
        if name in ("header32", "hidden"):
            opts[name] = True
            rest = rest[1:]
            continue
        value = rest[1]
        if name in ("deleted", "texts"):
            opts[name] = {int(x) for x in value.split(",") if x}
        elif name in ("filler", "repeat", "players", "hidden-share"):
            opts[name] = int(value)
        elif name == "damage":
            opts[name] = value
        else:
            raise ValueError("unknown option " + rest[0])
        rest = rest[2:]
    with open(source, "rb") as f:
        games = read_games(f.read().decode("utf-8", "surrogateescape")) * opts["repeat"]

    hidden = opts["hidden"]
    players = List(58, hidden, opts["hidden-share"])
    events, annotators, sources = List(90, hidden), List(53, hidden), List(59, hidden)
    blank_annotator = annotators.ref(b"", field(b"", 45) + bytes(8))
    blank_source = sources.ref(b"", field(b"", 25) + bytes(34))
    cbh = bytearray(46)
    cbg = bytearray(struct.pack(">HII", 26, 0, 0) + bytes(16))
    cba = bytearray(cbg)
    expects = []

    def player(name):
        last, comma, first = name.partition(",")
        last, first = enc(last.strip()), enc(first.strip())
        key = (last + b" " + first).upper()
        ref = players.ref(key, field(last, 30) + field(first, 20) + bytes(8))
        return ref, b" ".join(p for p in (last, first) if p)

    for number, (tags, moves) in enumerate(games):
        if number in opts["texts"]:
            record = bytearray(46)
            record[0] = 0x03
            record[1:5] = struct.pack(">I", len(cbg))
            record[7:10] = struct.pack(">I", 0)[1:]
            record[10:13] = struct.pack(">I", blank_source)[1:]
            record[13:16] = struct.pack(">I", blank_annotator)[1:]
            cbg += guiding_text(b"Title %d" % number, b"A guiding text.\r\nIts second line.")
            cbh += record
            expects.append(b"\t" * 12 + b"text\t")
        if opts["players"]:
            n = opts["players"]
            tags = dict(tags, White="Player, P%05d" % ((2 * number) % n), Black="Player, P%05d" % ((2 * number + 1) % n))
        fen = tags.get("FEN")
        board = Board(fen or START)
        parsed = parse_moves(moves)
        body, notes, _ = encode_game(parsed, board, opts["filler"] if number == 0 else 0)
        # The record counts the main line's full moves, as the sample bases do.
        full_moves = (len(parsed.moves) + 1) // 2
        start = start_record(fen) if fen else b""
        length = 4 + len(start) + len(body)
        block = struct.pack(">I", length | (0x40000000 if fen else 0)) + start + body
        white, white_text = player(tag_text(tags, "White"))
        black, black_text = player(tag_text(tags, "Black"))
        event_text, site_text = enc(tag_text(tags, "Event")), enc(tag_text(tags, "Site"))
        event = events.ref((event_text, site_text), field(event_text, 40) + field(site_text, 30) + bytes(20))
        annotator_text = enc(tag_text(tags, "Annotator"))
        annotator = annotators.ref(annotator_text, field(annotator_text, 45) + bytes(8))
        source_text = enc(tag_text(tags, "Source"))
        src = sources.ref(source_text, field(source_text, 25) + field(b"Publisher", 16) + bytes(18))
        date = date_value(tags.get("Date", ""))
        result = tags.get("Result", "*")
        rnd = tags.get("Round", "")
        m = re.fullmatch(r"(\d+)(?:\.(\d+))?", rnd)
        round_, sub = (int(m.group(1)), int(m.group(2) or 0)) if m else (0, 0)
        if round_ > 255 or sub > 255:
            round_, sub = 0, 0
        welo = int(tags.get("WhiteElo", "0")) if tags.get("WhiteElo", "").isdigit() else 0
        belo = int(tags.get("BlackElo", "0")) if tags.get("BlackElo", "").isdigit() else 0
        eco = eco_value(tags.get("ECO"))
        deleted = number + 1 in opts["deleted"]

        record = bytearray(46)
        record[0] = 0x81 if deleted else 0x01
        record[1:5] = struct.pack(">I", len(cbg))
        cbg += block
        if notes:
            record[5:9] = struct.pack(">I", len(cba))
            data = b"".join(notes)
            cba += struct.pack(">I", number + 1)[1:] + b"\x01\x00\x0e\x0e" + struct.pack(">I", len(notes) + 1)[1:]
            cba += struct.pack(">I", 14 + len(data)) + data
        for at, value in ((9, white), (12, black), (15, event), (18, annotator), (21, src), (24, date)):
            record[at:at + 3] = struct.pack(">I", value)[1:]
        record[27] = RESULTS.get(result, 3)
        record[29], record[30] = round_, sub
        record[31:37] = struct.pack(">HHH", welo, belo, eco)
        record[45] = min(full_moves, 255)
        cbh += record
        expects.append(b"\t".join([
            white_text, black_text, event_text, site_text, annotator_text, source_text,
            (b"%d" % round_ + (b".%d" % sub if sub else b"")) if round_ else b"",
            date_text(date).encode(), (result if result in RESULTS else "*").encode(),
            b"%d" % welo if welo else b"", b"%d" % belo if belo else b"",
            tags.get("ECO", "").encode() if eco else b"",
            b"deleted" if deleted else b"game", (fen or "").encode()]))

    records = len(cbh) // 46
    cbh[0:10] = bytes([0]) + struct.pack(">HHB", 44, 46, 1) + struct.pack(">I", records)
    cbh[40:44] = struct.pack(">I", records)
    for data in (cbg, cba):
        data[2:6] = struct.pack(">I", len(data))
    files = {".cbh": cbh, ".cbg": cbg, ".cba": cba}
    for ext, data in files.items():
        with open(out + ext, "wb") as f:
            f.write(data)
    players.write(out + ".cbp", opts["header32"], opts["damage"])
    events.write(out + ".cbt", opts["header32"])
    annotators.write(out + ".cbc", opts["header32"])
    sources.write(out + ".cbs", opts["header32"])
    with open(out + ".expect", "wb") as f:
        f.write(b"\n".join(expects) + b"\n")


if __name__ == "__main__":
    main(sys.argv[1:])
