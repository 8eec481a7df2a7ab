#!/usr/bin/env python3
"""Writes a DOS-format base (N.BFI, .BGH, .BBA, .BGB, .NDX, .DSC, .BDY,
.LIB, .BID) from games in the long algebraic form that `pgn-extract -Wlalg`
writes (tags, from-to moves, comments, NAGs, variations), with its own copy
of the move tables, the name-list symbol table and the comment symbol set.

Beside the base it writes N.expected.pgn: the games as the base carries
them (names through CP866 and cut to a list entry's 63 bytes, the Remark
from the Opening or else the Annotator tag, comments through the symbol
conversion, one symbol per move, comments inside variations reduced to the
tree's text of at most 255 bytes), and N.manifest.json with the facts the
tests check.

What the files exercise: bodies in table codes, some games switching to
move words (250), silenced moves (249, 0xE040) and passed turns, promotions
(251-254); the four name lists in a block container, in CP866, some texts
packed, ranges of the sorted order out of record order; .NDX unsorted with a
zero offset and a game listed twice; descriptor blocks with texts, symbols,
markers and variation trees; .BID with two deleted games.

usage: make_dos_base.py OUT_BASE [--description-255] [--limit N]
                        [--games N --commented-every K] LALG_FILE...
With --games the base holds N games: every K-th one of the games with
comments, NAGs or variations, the others of the rest, each list repeated.
"""
import json
import random
import re
import sys
import unicodedata

BANNER = b"+Velmarquistovan Database File. Version 1.2 "
DSC_BANNER = b"Descriptor file for comments subs. Velmarquistovan Ver 1.1"
BDY_BANNER = b"Comments bodies. Velmarquistovan Ver 1.1"

PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = 1, 2, 3, 4, 5, 6
LETTER_TYPE = {"N": KNIGHT, "B": BISHOP, "R": ROOK, "Q": QUEEN}

# --- move tables -------------------------------------------------------------
KING_D = [0x00, 0x10, 0x11, 0x01, 0x71, 0x70, 0x77, 0x07, 0x17, 0x02, 0x06]
QUEEN_D = [0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
           0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x71, 0x62, 0x53, 0x44, 0x35, 0x26, 0x17]
ROOK_D = [0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01]
BISHOP_D = [0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x71, 0x62, 0x53, 0x44, 0x35, 0x26, 0x17]
KNIGHT_D = [0x12, 0x72, 0x21, 0x61, 0x27, 0x67, 0x16, 0x76]
PAWN_D = [[0x10, 0x20, 0x01, 0x11, 0x07, 0x17], [0x70, 0x60, 0x01, 0x71, 0x07, 0x77]]


def table(side):
    rows = [(0, KING_D), (1, QUEEN_D), (2, ROOK_D), (3, ROOK_D), (4, BISHOP_D), (5, BISHOP_D),
            (6, KNIGHT_D), (7, KNIGHT_D)]
    rows += [(8 + i, PAWN_D[side]) for i in range(8)]
    rows += [(16, KNIGHT_D), (17, BISHOP_D), (18, ROOK_D), (19, QUEEN_D)]
    codes = {}
    code = 0
    for slot, deltas in rows:
        for d in deltas:
            codes.setdefault((slot, d), code)
            code += 1
    assert code == 223
    return codes


TABLES = [table(0), table(1)]
SLOT_TYPE = [KING, QUEEN, ROOK, ROOK, BISHOP, BISHOP, KNIGHT, KNIGHT] + [PAWN] * 8 + \
    [KNIGHT, BISHOP, ROOK, QUEEN]


def sq(name):
    return (int(name[1]) - 1) * 16 + (ord(name[0]) - ord("a"))


def initial_list(side):
    back = 0x70 if side else 0x00
    pawns = 0x60 if side else 0x10
    slots = [back + 4, back + 3, back + 0, back + 7, back + 2, back + 5, back + 1, back + 6]
    slots += [pawns + f for f in range(8)]
    slots += [None] * 6
    return slots


def delta(frm, to):
    return (((to >> 4) - (frm >> 4)) & 7) << 4 | (((to & 7) - (frm & 7)) & 7)


def word(ptype, frm, to):
    return (ptype << 13) | ((frm & 7) << 10) | ((frm >> 4) << 7) | ((to & 7) << 3) | (to >> 4)


# --- the board of the games -------------------------------------------------
def start_board():
    b = {}
    order = [ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK]
    for f in range(8):
        b[f] = (0, order[f])
        b[0x10 + f] = (0, PAWN)
        b[0x60 + f] = (1, PAWN)
        b[0x70 + f] = (1, order[f])
    return b


def play(board, mv):
    """Plays a from-to move on the board; returns (type, from, to, promotion,
    castling, en passant, capture)."""
    frm, to = sq(mv[0:2]), sq(mv[2:4])
    promo = LETTER_TYPE.get(mv[4:5].upper()) if len(mv) > 4 else None
    side, ptype = board[frm]
    capture = to in board
    castle = ptype == KING and abs((to & 7) - (frm & 7)) == 2
    ep = ptype == PAWN and (frm & 7) != (to & 7) and to not in board
    del board[frm]
    if ep:
        del board[(frm & 0x70) | (to & 7)]
    board[to] = (side, promo or ptype)
    if castle:
        rank = frm & 0x70
        rf, rt = (rank | 7, rank | 5) if (to & 7) == 6 else (rank | 0, rank | 3)
        board[rt] = board.pop(rf)
    return ptype, frm, to, promo, castle, ep, capture or ep


# --- reading the lalg text ----------------------------------------------------
TOKEN = re.compile(r'\{[^}]*\}|\(|\)|\$\d+|\d+\.(?:\.\.)?|[a-h][1-8][a-h][1-8][QRBNqrbn]?|1-0|0-1|1/2-1/2|\*|[^\s(){}]+')


def read_games(text):
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text):
        tags = {k: re.sub(r"\\(.)", r"\1", v)
                for k, v in re.findall(r'^\[(\w+) "((?:[^"\\]|\\.)*)"\]', chunk, re.M)}
        if not tags or "FEN" in tags:
            continue
        body = re.sub(r'^\[.*\]\s*$', "", chunk, flags=re.M)
        root = {"moves": [], "pre": []}
        stack = [root]
        line = root
        for tok in TOKEN.findall(body):
            if tok.startswith("{"):
                text_ = tok[1:-1].strip()
                if line["moves"]:
                    line["moves"][-1]["comments"].append(text_)
                else:
                    line["pre"].append(text_)
            elif tok == "(":
                var = {"moves": [], "pre": []}
                line["moves"][-1]["vars"].append(var)
                stack.append(var)
                line = var
            elif tok == ")":
                stack.pop()
                line = stack[-1]
            elif tok.startswith("$"):
                line["moves"][-1]["nags"].append(int(tok[1:]))
            elif re.fullmatch(r"[a-h][1-8][a-h][1-8][QRBNqrbn]?", tok):
                line["moves"].append({"mv": tok, "comments": [], "nags": [], "vars": []})
        games.append((tags, root))
    return games


# --- symbols ------------------------------------------------------------------
# NAG -> DOS symbol bytes; the sign NAGs as their texts.
NAG_DOS = {41: b"\x12", 37: b"\x13", 23: b"\x15", 8: b"\x17", 31: b"\x10", 45: b"\x06",
           131: b"\x14",
           1: b"!", 2: b"?", 3: b"!!", 4: b"??", 5: b"!?", 6: b"?!", 13: b"\x05", 14: b"\x03",
           15: b"\x04", 16: b"\x01", 17: b"\x02", 18: b"+-", 19: b"-+", 44: b"\x06", 30: b"\x10",
           40: b"\x12", 36: b"\x13", 130: b"\x14", 22: b"\x15", 7: b"\x17", 10: b"="}

SINGLE = {1: 0xB1, 2: 0xB5, 3: 0xB2, 4: 0xB3, 5: 0x9B, 6: 0xA9, 16: 0x89, 17: 0x86, 18: 0x82, 19: 0x83,
          20: 0x84, 21: 0x87, 22: 0x85, 23: 0x99, 24: 0xB9, 25: 0x91, 26: 0x92, 28: 0x94, 29: 0xBB,
          30: 0xAB, 31: 0xAD, 0xB3: 0x7C, 0xC0: 0xAA, 0xC1: 0xAC, 0xC4: 0x2D, 0xD9: 0xBA}
PAIRS = {(0x2B, 0x2D): 0x9D, (0x2D, 0x2B): 0xB0, (0xF0, 0xF1): 0xA7, (0xF2, 0xF3): 0xA4,
         (0xF4, 0xF5): 0xA5, (0xF6, 0xF7): 0xA6, (0xF8, 0xF9): 0xA3, (0xFA, 0xFB): 0xA2}


def convert_symbols(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if i + 1 < len(data) and (data[i], data[i + 1]) in PAIRS:
            out.append(PAIRS[(data[i], data[i + 1])])
            i += 2
            continue
        out.append(SINGLE.get(data[i], data[i]))
        i += 1
    return bytes(out)


# The NAGs that the writer gives in a White and a Black form.
SIDED = {40: 41, 36: 37, 22: 23, 7: 8, 30: 31, 44: 45, 130: 131}
WHITE_FORM = {v: k for k, v in SIDED.items()}


def sided_nag(nag, side):
    white = WHITE_FORM.get(nag, nag)
    return SIDED[white] if side and white in SIDED else white


def first_nag(nags):
    for n in nags:
        if n in NAG_DOS:
            return n
    return None


# --- name lists ---------------------------------------------------------------
SYMBOLS = [None, " ", "e", "a", "i", "n", "r", "o", "s", "t", "l", "k", "h", "v", None, None,
           "b", "c", "d", "f", "g", "j", "m", "p", "q", "u", "w", "x", "y", "z", "0", "1",
           "2", "3", "4", "5", "6", "7", "8", "9", ".", ",", "-", "'", "(", ")", "/", None]
UNITS = {c: i for i, c in enumerate(SYMBOLS) if c}
COUNTRIES = ["AUT", "BLA", "BUL", "CAN", "CRO", "DEN", "ENG", "ESP", "FRA", "GEO", "GER", "HUN", "IND",
             "ISD", "ISR", "ITA", "LAT", "NED", "NOR", "POL", "ROM", "RUS", "SLO", "SUI", "SVK", "SWE",
             "TCH", "UKR", "USA", "YUG"]


def pack_name(raw):
    """The packed units of an OEM text, or None when it cannot be packed."""
    units = []
    cap = True
    i = 0
    while i < len(raw):
        m = re.match(rb" \(([A-Z]{3})\)", raw[i:])
        if m and m.group(1).decode() in COUNTRIES:
            k = COUNTRIES.index(m.group(1).decode())
            units += [14 + 47 // 16 - 1, 47 % 16, k & 15, k >> 4]
            i += 6
            cap = False
            continue
        c = chr(raw[i])
        low = c.lower()
        if low in UNITS and (low == c or "a" <= low <= "z"):
            if "a" <= low <= "z" and (c.isupper() != cap):
                units.append(0)
                cap = not cap
            k = UNITS[low]
            units += [k] if k <= 13 else [13 + k // 16, k % 16]
        elif raw[i] >= 30:
            units += [15, 15, raw[i] & 15, raw[i] >> 4]
        else:
            return None
        cap = c in " (."
        i += 1
    if len(units) % 2:
        units.append(0)
    data = bytes(units[j] | units[j + 1] << 4 for j in range(0, len(units), 2))
    return data if len(data) <= 63 else None


def unpack_name(data):
    """The reader's view of a packed text, to check the writer."""
    units = [u for b in data for u in (b & 15, b >> 4)]
    out = bytearray()
    cap = True
    i = 0
    while i < len(units):
        v = units[i]
        i += 1
        if v == 0:
            cap = not cap
            continue
        if v >= 14:
            if i >= len(units):
                break
            k = (v - 13) * 16 + units[i]
            i += 1
            if k == 47:
                if i + 1 >= len(units):
                    break
                m = units[i] + 16 * units[i + 1]
                i += 2
                out += (b" (" + COUNTRIES[m].encode() + b")") if m < 30 else bytes([m])
                cap = out[-1:] in (b" ", b"(", b".")
                continue
        else:
            k = v
        c = SYMBOLS[k]
        out += (c.upper() if cap else c).encode()
        cap = c in " (."
    return bytes(out)


def list_name(text):
    """A name as a list stores it: CP866, at most 63 bytes (a list entry's
    header byte keeps the length in its low six bits)."""
    return oem(text)[:63]


def oem(text):
    """The text in CP866; letters outside it lose their accents."""
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp866")
        except UnicodeEncodeError:
            base = unicodedata.normalize("NFKD", ch).encode("ascii", "ignore")
            out += base or b"?"
    return bytes(out[:63])


def sort_key(raw):
    """Case-blind order: blanks and punctuation, digits, Latin, Cyrillic."""
    key = []
    for b in raw.decode("cp866").lower():
        if b.isdigit():
            key.append((2, b))
        elif "a" <= b <= "z":
            key.append((3, b))
        elif b.isalpha():
            key.append((4, b))
        else:
            key.append((1, b))
    return key


class NameList:
    def __init__(self, prefix):
        self.prefix = prefix
        self.names = []
        self.index = {}

    def ref(self, text):
        if not text or text == "?":
            return 0
        raw = list_name(text)
        if raw not in self.index:
            self.index[raw] = len(self.names)
            self.names.append(raw)
        return self.index[raw] + 1

    def members(self):
        n = len(self.names)
        texts = bytearray()
        offsets = []
        for r, raw in enumerate(self.names):
            offsets.append(len(texts))
            packed = pack_name(raw) if r % 5 != 4 else None
            if packed is not None:
                assert unpack_name(packed) == raw, (raw, unpack_name(packed))
                texts += bytes([0x80 | len(packed)]) + packed
            else:
                texts += bytes([len(raw)]) + raw
        head = bytearray(25)
        head[18:20] = n.to_bytes(2, "little")
        for off in offsets:
            head += off.to_bytes(4, "little")
        order = sorted(range(n), key=lambda r: (sort_key(self.names[r]), r))
        ranges = []
        for r in order:
            if ranges and ranges[-1][1] + 1 == r:
                ranges[-1][1] = r
            else:
                ranges.append([r, r])
        sorted_ = bytearray(510)
        for a, b in ranges:
            sorted_ += a.to_bytes(2, "little") + b.to_bytes(2, "little")
        return {self.prefix + ".#00": bytes(head), self.prefix + ".#01": bytes(texts),
                self.prefix + ".#02": bytes(sorted_)}


def container(members):
    """The block container: a 998-byte header in block 0, then per member its
    block map and its blocks."""
    blocks = [bytearray(1024)]
    header = blocks[0]
    header[254] = ord("M")
    header[260:262] = len(members).to_bytes(2, "little")
    for i, (name, data) in enumerate(members.items()):
        count = (len(data) + 1023) // 1024
        assert count < 512
        map_block = len(blocks)
        blocks.append(bytearray(1024))
        for b in range(count):
            blocks[map_block][2 * b:2 * b + 2] = len(blocks).to_bytes(2, "little")
            blocks.append(bytearray(data[1024 * b:1024 * (b + 1)].ljust(1024, b"\0")))
        entry = 262 + 23 * i
        header[entry:entry + 4] = len(data).to_bytes(4, "little")
        header[entry + 4:entry + 6] = map_block.to_bytes(2, "little")
        header[entry + 6] = len(name)
        header[entry + 7:entry + 7 + len(name)] = name.encode()
    return b"".join(blocks)


# --- bodies -------------------------------------------------------------------
class BodyWriter:
    def __init__(self, style):
        self.style = style  # 0 plain, 1 sideways pawn codes, 2 words from move 6, 3 promotions by 251-254
        self.lists = [initial_list(0), initial_list(1)]
        self.alive = [[s is not None for s in self.lists[0]], [s is not None for s in self.lists[1]]]
        self.types = [SLOT_TYPE[:], SLOT_TYPE[:]]
        self.out = bytearray()
        self.words = False

    def slot_of(self, side, square):
        for i, s in enumerate(self.lists[side]):
            if self.alive[side][i] and s == square:
                return i
        return None

    def kill(self, side, square):
        i = self.slot_of(side, square)
        if i is not None:
            self.alive[side][i] = False

    def switch_to_words(self):
        self.out.append(250)
        self.words = True

    def move(self, ply, info):
        ptype, frm, to, promo, castle, ep, capture = info
        side = ply & 1
        if capture:
            self.kill(side ^ 1, (frm & 0x70) | (to & 7) if ep else to)
        if not self.words and self.style == 2 and ply >= 10:
            self.switch_to_words()
        if not self.words:
            code = self.table_move(side, ptype, frm, to, promo, castle, ply)
            if code is None:
                self.switch_to_words()
        if self.words:
            wt = promo if promo and promo != QUEEN else ptype
            wto = to
            if wt == PAWN and (frm & 7) != (to & 7):
                wto = (frm & 0x70) | (to & 7)
            self.out += word(wt, frm, wto).to_bytes(2, "little")
            if self.style == 2 and ply == 12:
                # The other side passes and this side moves in silence.
                self.out += (0xE040).to_bytes(2, "little") + word(KING, 0, 0).to_bytes(2, "little")
            return
        self.out += code
        if self.style == 1 and ply == 7:
            # Both sides pass once; a king steps and steps back in silence.
            self.out += bytes([230, 240])
            self.out += bytes([249, TABLES[side][(0, 0x10)], 249, TABLES[side][(0, 0x70)]])

    def table_move(self, side, ptype, frm, to, promo, castle, ply):
        i = self.slot_of(side, frm)
        if i is None or self.types[side][i] != SLOT_TYPE[i]:
            return None
        d = delta(frm, to)
        tbl = TABLES[side]
        if promo:
            if promo == QUEEN and self.style != 3:
                # A plain code: the pawn's slot holds a queen from now on.
                if (i, d) not in tbl:
                    return None
                self.lists[side][i] = to
                self.types[side][i] = QUEEN
                return bytes([tbl[(i, d)]])
            target = 16 + promo - KNIGHT
            if self.alive[side][target] or (i, d) not in tbl:
                return None
            self.lists[side][i] = None
            self.alive[side][i] = False
            self.lists[side][target] = to
            self.alive[side][target] = True
            return bytes([249 + promo, tbl[(i, d)]])
        if SLOT_TYPE[i] == PAWN and (frm & 7) != (to & 7) and self.style == 1:
            d = 0x01 if (to & 7) > (frm & 7) else 0x07
        if (i, d) not in tbl:
            return None
        self.lists[side][i] = to
        if castle:
            rank = frm & 0x70
            rf, rt = (rank | 7, rank | 5) if (to & 7) == 6 else (rank | 0, rank | 3)
            r = self.slot_of(side, rf)
            if r is not None:
                self.lists[side][r] = rt
        return bytes([tbl[(i, d)]])

    def finish(self, end_byte):
        if self.words:
            if end_byte:
                self.out += b"\0\0"
        elif end_byte:
            self.out.append(255)
        return bytes(self.out)


# --- comments -------------------------------------------------------------------
class Comments:
    def __init__(self):
        self.dsc = bytearray(DSC_BANNER.ljust(58, b"\0"))
        self.bdy = bytearray(BDY_BANNER.ljust(40, b"\0"))

    def body(self, data):
        offset = len(self.bdy) - 40
        self.bdy += (len(data) & 0x7FFF).to_bytes(2, "little") + data
        return offset

    def block(self, descriptors):
        address = len(self.dsc) - 57
        payload = len(descriptors).to_bytes(2, "little")
        for ply, kind, value in descriptors:
            payload += ply.to_bytes(2, "little") + ((kind << 30) | value).to_bytes(4, "little")
        self.dsc += len(payload).to_bytes(2, "little") + payload
        return address


def comment_text(text):
    """A comment as the base stores it: one line of ASCII (letters lose their
    accents, other characters become "?"), "+-" and "-+" kept apart so that
    the symbol conversion leaves the text as it is."""
    text = " ".join(text.split())
    out = []
    for ch in text:
        if ord(ch) < 128:
            out.append(ch)
        else:
            base = unicodedata.normalize("NFKD", ch).encode("ascii", "ignore").decode()
            out.append(base or "?")
    text = "".join(out).replace("+-", "+ -").replace("-+", "- +")
    assert convert_symbols(text.encode()) == text.encode()
    return text


def comment_bytes(text):
    return comment_text(text).encode()


def tree_text_of(text):
    """A comment as a variation tree stores it: its length is one byte."""
    return comment_text(text)[:255]


def written_comment(text):
    """A comment as the PGN writer puts it: a text that would read as an
    evaluation starts with an escaped character."""
    return written_text(comment_text(text))


def written_text(text):
    """A text as the base stores it, written as the PGN writer puts it."""
    if re.match(r"[+-]\d", text):
        text = "^%03d" % ord(text[0]) + text[1:]
    return "{" + text + "}"


def symbol_value(nag):
    data = NAG_DOS[nag]
    return data[0] | (data[1] << 8 if len(data) > 1 else 0)


def variation_tree(variations, ply, board):
    """The tree block of the variations that replace the move at `ply`, and
    their text (the last comment of the last variation)."""
    records = []

    def add(line, parent, start, board_):
        rid = len(records) + 1
        rec = {"id": rid, "parent": parent, "start": start, "entries": []}
        records.append(rec)
        b = dict(board_)
        for j, m in enumerate(line["moves"]):
            for v in m["vars"]:
                add(v, rid, start + j, b)
            info = play(b, m["mv"])
            ptype, frm, to, promo = info[0], info[1], info[2], info[3]
            wt = promo if promo and promo != QUEEN else ptype
            wto = (frm & 0x70) | (to & 7) if wt == PAWN and (frm & 7) != (to & 7) else to
            nag = first_nag(m["nags"])
            rec["entries"].append(word(wt, frm, wto) | (symbol_value(nag) << 16 if nag else 0))
        rec["entries"].append(0xFFF2)
        return rec

    for v in variations:
        add(v, 0, ply, board)
    text = b""
    last = variations[-1]["moves"]
    if last and last[-1]["comments"]:
        text = tree_text_of(last[-1]["comments"][-1]).encode()
    # Records stored out of id order.
    stored = list(reversed(records))
    data = bytes([len(records), len(text)]) + text
    for r in stored:
        data += bytes([r["id"], r["parent"]]) + r["start"].to_bytes(2, "little")
        data += len(r["entries"]).to_bytes(2, "little")
        for e in r["entries"]:
            data += e.to_bytes(4, "little")
    return data, text


def expected_line(line, top, ply, tree_text=None, markers=()):
    """The movetext of a line as the base carries it (lalg); `ply` is the
    ply of its first move."""
    parts = []
    for k, m in enumerate(line["moves"]):
        side = (ply + k) & 1
        parts.append(m["mv"])
        nag = first_nag(m["nags"])
        if nag:
            parts.append("$%d" % sided_nag(nag, side))
        if tree_text and k + 1 == len(line["moves"]):
            # The tree's text goes with the last move of its last line.
            parts.append(written_text(tree_text))
        if top:
            if m["comments"]:
                parts.append(written_comment(m["comments"][-1]))
            if k in markers:
                parts.append("{}")
            for i, v in enumerate(m["vars"]):
                last = i + 1 == len(m["vars"])
                lm = v["moves"]
                # The tree keeps at most 255 bytes of its text.
                text = tree_text_of(lm[-1]["comments"][-1]) if last and lm and lm[-1]["comments"] else None
                parts.append("(" + expected_line(v, False, ply + k, text) + ")")
        else:
            for v in m["vars"]:
                parts.append("(" + expected_line(v, False, ply + k) + ")")
    return " ".join(parts)


def main(argv):
    args = argv[1:]
    out = args.pop(0)
    long_description = "--description-255" in args
    if long_description:
        args.remove("--description-255")
    def option(name):
        if name not in args:
            return None
        i = args.index(name)
        value = int(args[i + 1])
        del args[i:i + 2]
        return value

    limit = option("--limit")
    total = option("--games")
    every = option("--commented-every") or 10
    games = []
    for path in args:
        with open(path, encoding="utf-8", errors="replace") as f:
            games += read_games(f.read())
    if limit:
        games = games[:limit]
    if total:
        def rich(game):
            def walk(line):
                return line["pre"] or any(m["comments"] or m["nags"] or m["vars"] for m in line["moves"])
            return walk(game[1])
        commented = [g for g in games if rich(g)]
        plain = [g for g in games if not rich(g)]
        games = [commented[(i // every) % len(commented)] if i % every == 0 else plain[i % len(plain)]
                 for i in range(total)]

    lists = {k: NameList(k) for k in ("PNE", "PLE", "TCE", "COE")}
    bgh, bba, bgb = bytearray(), bytearray(), bytearray()
    comments = Comments()
    index = []
    expected = []
    manifest = {"games": len(games), "commented": [], "markers": [], "deleted": [1, 3], "styles": [],
                "players": 0}
    rng = random.Random(70)
    symbols_twice = None
    for g, (tags, root) in enumerate(games):
        style = g % 4
        manifest["styles"].append(style)
        result = {"1/2-1/2": 1, "1-0": 2, "0-1": 3}.get(tags.get("Result"), 4)
        year = int(tags["Date"][:4]) if tags.get("Date", "?")[:4].isdigit() else 0
        rnd = int(tags["Round"]) if tags.get("Round", "").isdigit() and int(tags["Round"]) < 256 else 0
        eco = 0
        if re.fullmatch(r"[A-E]\d\d", tags.get("ECO", "")):
            eco = ((ord(tags["ECO"][0]) - ord("A") + 1) << 13) | (int(tags["ECO"][1:]) << 6)
        words = [lists["PNE"].ref(tags.get("White")), lists["PNE"].ref(tags.get("Black")), result, year,
                 lists["PLE"].ref(tags.get("Site")), lists["TCE"].ref(tags.get("Event")), rnd, 0, eco, 0,
                 lists["COE"].ref(tags.get("Opening") or tags.get("Annotator")), 0]
        bgh += b"".join(w.to_bytes(2, "little") for w in words)

        board = start_board()
        markers = ()
        writer = BodyWriter(style)
        descriptors = []
        if root["pre"]:
            descriptors.append((700, 1, comments.body(comment_bytes(root["pre"][-1]))))
        for ply, m in enumerate(root["moves"]):
            if m["vars"]:
                data, _ = variation_tree(m["vars"], ply, board)
                descriptors.append((ply + 1, 0, comments.body(data)))
            info = play(board, m["mv"])
            writer.move(ply, info)
            nag = first_nag(m["nags"])
            if nag:
                if symbols_twice is None:
                    symbols_twice = (g, ply)
                    descriptors.append((ply + 1, 2, symbol_value(1 if nag != 1 else 2)))
                descriptors.append((ply + 1, 2, symbol_value(nag)))
            if m["comments"]:
                descriptors.append((ply + 1, 1, comments.body(comment_bytes(m["comments"][-1]))))
        if descriptors and len(manifest["commented"]) % 7 == 0 and root["moves"]:
            descriptors.append((1, 3, 0))
            manifest["markers"].append(g)
            markers = (0,)
        body = writer.finish(end_byte=g + 1 < len(games) and g % 3 != 0)
        bba += len(bgb).to_bytes(4, "little")
        bgb += body
        if descriptors:
            # By ply; descriptors of one ply keep their order.
            descriptors.sort(key=lambda d: d[0])
            address = comments.block(descriptors)
            manifest["commented"].append(g)
            if len(manifest["commented"]) == 2:
                # Listed three times: without an address, with its block, and
                # with another block after it.
                index.append((g + 1, 0))
                index.append((g + 1, address))
                index.append((g + 1, comments.block([(1, 1, comments.body(b"not this one"))])))
                manifest["listed_twice"] = g
            else:
                index.append((g + 1, address))
        elif "zero_offset" not in manifest:
            # Listed with offset 0 only: not commented.
            index.append((g + 1, 0))
            manifest["zero_offset"] = g

        def ansi(text):
            # The name through CP866 and back to the Windows code page, as
            # latin-1 characters that the file writes as those bytes.
            if not text or text == "?":
                return "?"
            return list_name(text).decode("cp866").encode("cp1251", "replace").decode("latin-1")

        exp = {"Event": ansi(tags.get("Event")), "Site": ansi(tags.get("Site")),
               "Date": "%04d.??.??" % year if year else "????.??.??", "Round": str(rnd) if rnd else "?",
               "White": ansi(tags.get("White")), "Black": ansi(tags.get("Black")),
               "Result": tags.get("Result", "*"), "ECO": tags["ECO"] if eco else "?",
               "Remark": ansi(tags.get("Opening") or tags.get("Annotator"))}
        exp_tags = "".join('[%s "%s"]\n' % (k, v.replace("\\", "\\\\").replace('"', '\\"'))
                           for k, v in exp.items())
        # The game's own comment is written after the moves.
        post = " " + written_comment(root["pre"][-1]) if root["pre"] else ""
        expected.append(exp_tags + "\n" + expected_line(root, True, 0, markers=markers) + post + " " +
                        tags.get("Result", "*") + "\n")
    manifest["symbols_twice"] = symbols_twice
    manifest["players"] = len(lists["PNE"].names)
    manifest["list_counts"] = {k: len(v.names) for k, v in lists.items()}

    # The index: a header of 8 records, then the entries shuffled; the first
    # entry of a game stays before its later ones.
    order = list(range(len(index)))
    rng.shuffle(order)
    firsts = {}
    for i in order:
        firsts.setdefault(index[i][0], []).append(i)
    ndx = bytearray(64)
    seen = {}
    for i in order:
        game = index[i][0]
        k = seen.get(game, 0)
        seen[game] = k + 1
        j = sorted(firsts[game])[k]
        ndx += index[j][0].to_bytes(4, "little") + index[j][1].to_bytes(4, "little")

    description = ("A generated base " * 20)[:255] if long_description else "A generated base"
    bfi = bytearray(309)
    bfi[0:44] = BANNER
    bfi[44] = 1
    bfi[49:53] = len(games).to_bytes(4, "little")
    bfi[53] = 255 if long_description else len(description)
    raw = description.encode()[:255]
    bfi[54:54 + len(raw)] = raw

    bid = bytearray(89 + (len(games) + 7) // 8)
    bid[85:89] = len(games).to_bytes(4, "little")
    for r in manifest["deleted"]:
        if r < len(games):
            bid[89 + r // 8] |= 0x80 >> (r % 8)

    members = {}
    for nl in lists.values():
        members.update(nl.members())
    files = {".BFI": bfi, ".BGH": bgh, ".BBA": bba, ".BGB": bgb, ".NDX": ndx, ".DSC": comments.dsc,
             ".BDY": comments.bdy, ".LIB": container(members), ".BID": bid}
    for ext, data in files.items():
        with open(out + ext, "wb") as f:
            f.write(data)
    with open(out + ".expected.pgn", "w", encoding="latin-1") as f:
        f.write("\n".join(expected))
    with open(out + ".manifest.json", "w") as f:
        json.dump(manifest, f)


if __name__ == "__main__":
    main(sys.argv)
