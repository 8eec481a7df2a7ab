#!/usr/bin/env python3
"""Extracts the golden list of the database library's numbered messages.

Reads a Markdown document, finds the section whose heading contains
"Message table and error reporting", and copies every row of the form
    <number> "<text>"
verbatim (escapes such as \\n left as written) into the golden list that the
message-table test compares with the compiled table.

    tools/extract_messages.py DOCUMENT.md [OUTPUT]

OUTPUT defaults to db/core/tests/data/messages.golden beside this script.
"""
import pathlib
import re
import sys

SECTION = "Message table and error reporting"
ROW = re.compile(r'^(\d+) "(.*)"$')


def extract(lines):
    inside = False
    rows = []
    for line in lines:
        if line.startswith("# "):
            if inside:
                break
            inside = SECTION in line
            continue
        if inside:
            m = ROW.match(line.rstrip("\n"))
            if m:
                rows.append((int(m.group(1)), m.group(2)))
    return rows


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    source = pathlib.Path(argv[1])
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(argv[2]) if len(argv) == 3 else \
        root / "db/core/tests/data/messages.golden"
    rows = extract(source.read_text(encoding="latin-1").splitlines())
    if not rows:
        sys.stderr.write("no message rows found\n")
        return 1
    numbers = [n for n, _ in rows]
    if numbers != sorted(set(numbers)):
        sys.stderr.write("message numbers are not ascending and unique\n")
        return 1
    target.parent.mkdir(parents=True, exist_ok=True)
    with open(target, "w", encoding="latin-1", newline="\n") as out:
        for number, text in rows:
            out.write(f'{number} "{text}"\n')
    print(f"{len(rows)} rows written to {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
