#!/usr/bin/env python3
"""Writes chess/OpeningNames.cpp: the opening-name table with the ECO codes of
each row, classified from a public ECO file (pgn-extract's eco.pgn).

Each row names an opening; a rule selects the entries of the ECO file that
belong to it (by the Opening and Variation tags or by the moves), and the row
lists the sorted codes of those entries. Four rows are fixed as they stand; the
first-move rows take the code of exactly their line, as the fixed row
"1.d4 Nf6# A45" does.

usage: tools/make_opening_names.py [eco.pgn] > chess/OpeningNames.cpp
"""
import re
import sys

ECO_FILE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/pgn-extract/eco.pgn"

KNIGHT = b"\xa4"  # figurine-font glyphs
BISHOP = b"\xa5"


def read_entries(path):
    text = open(path, encoding="latin-1").read()
    entries = []
    for block in re.split(r"\n\s*\n(?=\[ECO)", text):
        tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', block))
        if "ECO" not in tags:
            continue
        body = re.sub(r"\[[^\]]*\]", " ", block)
        moves = [t for t in body.split() if not re.match(r"^\d+\.+$", t) and t != "*"]
        moves = [re.sub(r"^\d+\.+", "", t) for t in moves]
        entries.append({
            "eco": tags["ECO"],
            "opening": tags.get("Opening", ""),
            "variation": tags.get("Variation", ""),
            "moves": moves,
        })
    return entries


# Rule builders: each gives a predicate over one entry.
def op(pattern):
    return lambda e: re.match(pattern, e["opening"], re.I) is not None


def var(pattern):
    return lambda e: re.match(pattern, e["variation"], re.I) is not None


def line(text):
    want = text.split()
    return lambda e: e["moves"][: len(want)] == want


def eco(first, last):
    return lambda e: first <= e["eco"] <= last


def all_of(*rules):
    return lambda e: all(r(e) for r in rules)


def any_of(*rules):
    return lambda e: any(r(e) for r in rules)


def exact(text):
    """The code of the entry whose line is exactly this one."""
    want = text.split()
    return lambda e: e["moves"] == want


def fixed(codes):
    return ("fixed", codes.split())


ROWS = [
    (b"1.g3, 1.b4, ...", fixed("A00")),
    (b"1.b3", exact("b3")),
    (b"1.d4", exact("d4")),
    (b"1.d4 " + KNIGHT + b"f6", fixed("A45")),
    (b"1.d4 " + KNIGHT + b"f6 2." + KNIGHT + b"f3", exact("d4 Nf6 Nf3")),
    (b"1.d4 " + KNIGHT + b"f6 2.c4 b6", exact("d4 Nf6 c4 b6")),
    (b"ALEKHINE'S def.", op(r"Alekhine's defence")),
    (b"BENONI def.", fixed("A44 A56 A60 A61 A62 A63 A64 A65 A66 A67 A68 A69 A70 A71 A72 A73 "
                           "A74 A75 A76 A77 A78 A79")),
    (b"BIRD'S OPENING", op(r"Bird")),
    (b"BISHOP'S OPENING", op(r"Bishop's opening")),
    (b"BLUMENFELD counter-gam.", op(r"Blumenfeld")),
    (b"BOGO-INDIAN def.", op(r"Bogo-Indian")),
    (b"BUDAPEST gam.", op(r"Budapest")),
    (b"CARO-KANN", op(r"Caro-Kann")),
    (b"CATALAN SYSTEM", op(r"Catalan")),
    (b"CENTER gam.", op(r"Centre game")),
    (b"DUTCH def.", op(r"Dutch")),
    (b"DUTCH def. ILJIN GENEVSKY SYSTEM", all_of(op(r"Dutch"), var(r"Ilyin-Genevsky"))),
    (b"DUTCH def. LENINGRAD SYSTEM", all_of(op(r"Dutch"), var(r"Leningrad"))),
    (b"DUTCH def. STAUNTON gam.", all_of(op(r"Dutch"), var(r"Staunton gambit"))),
    (b"DUTCH def. STONEWALL var.", all_of(op(r"Dutch"), var(r"stonewall"))),
    (b"ENGLISH OPENING", op(r"English")),
    (b"EVANS gam.", op(r"Evans")),
    (b"FOUR KNIGHTS' GAME", op(r"Four knights")),
    (b"FRENCH def.", op(r"French")),
    (b"FRENCH def. CLASSICAL var.", all_of(op(r"French"), var(r"classical"))),
    (b"FRENCH def. TARRASCH var.", all_of(op(r"French"), var(r"Tarrasch"))),
    (b"FRENCH def. WINAWER var.", all_of(op(r"French"), var(r"Winawer"))),
    (b"GRUNFELD def.", op(r"Gruenfeld")),
    (b"ITALIAN GAME & HUNGARIAN def.", any_of(op(r"Giuoco"), op(r"Hungarian defence"))),
    (b"KING'S gam.", any_of(op(r"KG[AD]$"), op(r"King's gambit"), op(r"King's knight's gambit"))),
    (b"KING'S INDIAN def.", op(r"King's Indian")),
    (b"KING'S INDIAN def. CLASSICAL var.", line("d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O Be2 e5")),
    (b"KING'S INDIAN def. FIANCHETTO var.", all_of(op(r"King's Indian"), eco("E60", "E99"),
                                                   var(r"fianchetto"))),
    (b"KING'S INDIAN def. FOUR PAWNS' ATTACK", all_of(op(r"King's Indian"), var(r"Four pawns"))),
    (b"KING'S INDIAN def. SAEMISCH var.", all_of(op(r"King's Indian"), var(r"Saemisch"))),
    (b"LATVIAN gam.", op(r"Latvian")),
    (b"NIMZO-INDIAN def.", op(r"Nimzo-Indian")),
    (b"NIMZO-INDIAN def. LENIGRAD var.", all_of(op(r"Nimzo-Indian"), var(r"Leningrad"))),
    (b"NIMZO-INDIAN def. RUBINSTEIN var.", all_of(op(r"Nimzo-Indian"), var(r"4\.e3"))),
    (b"NIMZO-INDIAN def. SAEMISCH var.", all_of(op(r"Nimzo-Indian"), var(r"Saemisch"))),
    (b"NIMZOWITSCH def.", var(r"Nimzovich defence")),
    (b"OLD INDIAN def.", op(r"Old Indian")),
    (b"PHILIDOR'S def.", op(r"Philidor")),
    (b"PIRC-ROBATSCH def.", any_of(op(r"Pirc"), op(r"Robatsch"))),
    (b"QUEEN'S gam.", any_of(op(r"QG[AD]"), op(r"Queen's gambit"))),
    (b"QUEEN'S gam. ACCEPTED", any_of(op(r"QGA"), op(r"Queen's gambit accepted"))),
    (b"QUEEN'S gam. ALBIN COUNTER gam.", all_of(op(r"QGD$"), var(r"Albin counter-gambit"))),
    (b"QUEEN'S gam. CAMBRIDGE SPRINGS var.", all_of(op(r"QGD$"), var(r"Cambridge Springs"))),
    (b"QUEEN'S gam. EXCHANGE VARIATON", all_of(op(r"QGD$"), var(r"exchange"))),
    (b"QUEEN'S gam. ORT def.", all_of(op(r"QGD$"), var(r"Orthodox defence"))),
    (b"QUEEN'S gam. ORT def. LASKER def.", all_of(op(r"QGD$"), var(r"Lasker defence"))),
    (b"QUEEN'S gam. ORT def. TARTAKOWER def.", all_of(op(r"QGD$"), var(r"Tartakower"))),
    (b"QUEEN'S gam. RAGOZIN SYSTEM", all_of(op(r"QGD$"), var(r"Ragozin"))),
    (b"QUEEN'S gam. SEMI-SLAV def.", op(r"QGD semi-Slav")),
    (b"QUEEN'S gam. SEMI-TARRASCH def.", all_of(op(r"QGD$"), var(r"Semi-Tarrasch"))),
    (b"QUEEN'S gam. SLAV def.", line("d4 d5 c4 c6")),
    (b"QUEEN'S gam. TARRASCH def.", all_of(op(r"QGD$"), var(r"Tarrasch"))),
    (b"QUEEN'S gam. var. WITH 5." + BISHOP + b"F4", fixed("D37")),
    (b"QUEEN'S INDIAN def.", op(r"Queen's Indian")),
    (b"QUEEN'S PAWN GAME", all_of(eco("D00", "D05"), line("d4 d5"))),
    (b"RETI OPENING", op(r"Reti")),
    (b"PETROFF'S def.", op(r"Petrov")),
    (b"RUY LOPEZ", op(r"Ruy Lopez")),
    (b"RUY LOPEZ. BERLIN def.", all_of(op(r"Ruy Lopez"), var(r"(closed |open )?Berlin defence"))),
    (b"RUY LOPEZ. BIRD'S def.", all_of(op(r"Ruy Lopez"), var(r"Bird's defence(?! deferred)"))),
    (b"RUY LOPEZ. BREYER var.", all_of(op(r"Ruy Lopez"), var(r"closed, Breyer"))),
    (b"RUY LOPEZ. CHIGORIN def.", all_of(op(r"Ruy Lopez"), var(r"closed, Chigorin"))),
    (b"RUY LOPEZ. CLASSICAL def.", all_of(op(r"Ruy Lopez"), var(r"classical (\(Cordel\) )?defence(?! deferred)"))),
    (b"RUY LOPEZ. EXCHANGE var.", all_of(op(r"Ruy Lopez"), var(r"exchange"))),
    (b"RUY LOPEZ. MARSHALL ATTACK", all_of(op(r"Ruy Lopez"), var(r"Marshall"))),
    (b"RUY LOPEZ. STEINITZ def. DEFERRED ", all_of(op(r"Ruy Lopez"), var(r"(modern Steinitz|Steinitz defence deferred)"))),
    (b"RUY LOPEZ. STEINITZ def.", all_of(op(r"Ruy Lopez"), var(r"old Steinitz"))),
    (b"RUY LOPEZ. OPEN def.", all_of(op(r"Ruy Lopez"), var(r"open(,| \(Tarrasch\))"))),
    (b"RUY LOPEZ. SCHLIEMANN var.", all_of(op(r"Ruy Lopez"), var(r"Schliemann defence(?! deferred)"))),
    (b"RUY LOPEZ. SMYSLOV var.", all_of(op(r"Ruy Lopez"), var(r"closed, Smyslov"))),
    (b"RUY LOPEZ. ZAITSEV var.", all_of(op(r"Ruy Lopez"), var(r"closed, .*Zaitsev"))),
    (b"SCANDINAVIAN def.", op(r"Scandinavian")),
    (b"SCOTCH gam. & PONZIANI'S OPENING", any_of(op(r"Scotch gambit"), op(r"Ponziani"))),
    (b"SCOTCH GAME", line("e4 e5 Nf3 Nc6 d4 exd4 Nxd4")),
    (b"SICILIAN def.", op(r"Sicilian")),
    (b"SICILIAN def. ALAPIN var.", all_of(op(r"Sicilian"), line("e4 c5 c3"))),
    (b"SICILIAN def. BOLESLAVSKY def.", all_of(op(r"Sicilian"), var(r"Boleslavsky"))),
    (b"SICILIAN def. CLOSED SYSTEM", all_of(op(r"Sicilian"), var(r"closed"))),
    (b"SICILIAN def. DRAGON var.", all_of(op(r"Sicilian"), var(r"dragon"))),
    (b"SICILIAN def. LABOURDONNAIS var.", all_of(op(r"Sicilian"), var(r"Labourdonnais"))),
    (b"SICILIAN def. LASKER var.", all_of(op(r"Sicilian"), var(r"(Pelikan|Sveshnikov)"))),
    (b"SICILIAN def. MAROCZY BIND", all_of(op(r"Sicilian"), var(r".*Maroczy bind"))),
    (b"SICILIAN def. NAJDORF var.", all_of(op(r"Sicilian"), var(r"Najdorf"))),
    (b"SICILIAN def. PAULSEN var.", all_of(op(r"Sicilian"), line("e4 c5 Nf3 e6"))),
    (b"SICILIAN def. RICHTER ATTACK", all_of(op(r"Sicilian"), var(r"Richter-Rauzer"))),
    (b"SICILIAN def. SCHEVENINGEN var.", all_of(op(r"Sicilian"), var(r"(modern )?Scheveningen"))),
    (b"SICILIAN def. SIMAGIN var.", all_of(op(r"Sicilian"), var(r".*Simagin"), line("e4 c5 Nf3 Nc6"))),
    (b"SICILIAN def. SOZIN ATTACK", all_of(op(r"Sicilian"), var(r"Sozin"))),
    (b"THREE KNIGHTS' GAME", op(r"Three knights")),
    (b"TWO KNIGHTS' def.", op(r"Two knights")),
    (b"VIENNA GAME", op(r"Vienna")),
    (b"VOLGA gam.", op(r"Benko gambit")),
]


def codes_of(rule, entries):
    if isinstance(rule, tuple) and rule[0] == "fixed":
        return rule[1]
    return sorted({e["eco"] for e in entries if rule(e)})


def c_literal(data):
    out = '"'
    hex_run = False
    for b in data:
        ch = chr(b)
        if b >= 128 or b < 32 or ch in '"\\':
            out += "\\x%02X" % b
            hex_run = True
        else:
            if hex_run and ch in "0123456789abcdefABCDEF":
                out += '" "'  # a hex escape must not swallow the next character
            out += ch
            hex_run = False
    return out + '"'


def main():
    entries = read_entries(ECO_FILE)
    rows = []
    for name, rule in ROWS:
        codes = codes_of(rule, entries)
        if not codes:
            sys.exit("no ECO code for " + name.decode("latin-1"))
        rows.append(name + b"# " + " ".join(codes).encode())
    assert len(rows) == 98, len(rows)
    print("// Opening names with the ECO codes of each row, indexed by row.")
    print("// Written by tools/make_opening_names.py from pgn-extract's eco.pgn; do not edit.")
    print('#include "chess/LiteralTables.h"')
    print()
    print("namespace vqchess {")
    print()
    print("const std::array<std::string_view, 98> kOpeningNames = {")
    for r in rows:
        print("    " + c_literal(r) + ",")
    print("};")
    print()
    print("}  // namespace vqchess")


main()
