#!/usr/bin/env python3
# Fails when an export of a shared library runs a call outside its library's
# catch-all guard. For each library: the names of its version script, the
# sources that define them (at namespace scope), and its guard functions. A
# body passes when, after leading statements that call nothing (argument
# checks, declarations, plain assignments), its next statement calls a guard
# first, or a helper of the same library whose own body passes (found to a
# fixed point), or is a `try` whose last handler is `catch (...)`; a body
# that calls nothing at all passes too. The failure names the export and its
# file.
#   check_export_guards.py <source root>
import os
import re
import sys

LIBRARIES = [
    # version script, source folders (with sub-folders), guards
    ("db/vq41db.map", ["db"], {"RunExport", "RunAnytime", "GuardExport"}),
    ("arbor/exports/arbor.map", ["arbor/exports"], {"Guard"}),
    ("gamemodule/vq20gm.map", ["gamemodule"], {"Guarded", "GuardedRefill"}),
]

# A function definition at the start of a line: its name, up to the opening
# brace of its body. Parameter lists may span lines.
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,*& ]*?[ *&]\**(\w+)\(([^;{}]*?)\)\s*(?:const\s*)?(?:noexcept\s*)?\{",
                        re.MULTILINE)
# A call: a name followed by "(", other than the words of the language.
CALL = re.compile(r"\b(\w+)\s*(?:<[^()]*>)?\s*\(")
NOT_CALLS = {"if", "while", "for", "switch", "return", "sizeof", "static_cast", "reinterpret_cast",
             "const_cast", "alignof", "decltype", "noexcept"}


def exported_names(path):
    text = open(path, encoding="utf-8").read()
    body = text.split("global:", 1)[1].split("local:", 1)[0]
    return [n.strip() for n in body.split(";") if n.strip()]


def sources(root, folders):
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = [d for d in dirnames if d != "tests"]
            for f in sorted(filenames):
                if f.endswith(".cpp"):
                    yield os.path.join(dirpath, f)


def plain(text):
    # Comments gone, string and character literals emptied: braces and
    # semicolons left are the code's.
    text = re.sub(r"^\}\s*//\s*namespace[^\n]*", "}@@namespace", text, flags=re.MULTILINE)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)


def block_end(text, brace):
    depth = 0
    for i in range(brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def statements(body):
    # The statements of a body at its own level: up to ";" outside
    # parentheses, or a braced block with what introduces it.
    out = []
    i, start, parens = 0, 0, 0
    while i < len(body):
        c = body[i]
        if c == "(":
            parens += 1
        elif c == ")":
            parens -= 1
        elif c == "{":
            i = block_end(body, i)
            if parens == 0 and not re.match(r"\s*[;,)]", body[i + 1:]) and \
                    not re.match(r"\s*(else|catch)\b", body[i + 1:]):
                out.append(body[start:i + 1].strip())
                start = i + 1
        elif c == ";" and parens == 0:
            out.append(body[start:i + 1].strip())
            start = i + 1
        i += 1
    rest = body[start:].strip()
    if rest:
        out.append(rest)
    return [s for s in out if s]


def calls(statement):
    return [m.group(1) for m in CALL.finditer(statement) if m.group(1) not in NOT_CALLS]


def guarded_body(body, guards):
    for statement in statements(body):
        if not calls(statement) and not statement.startswith("try"):
            continue
        if statement.startswith("try"):
            return re.search(r"catch\s*\(\s*\.\.\.\s*\)\s*\{[^{}]*\}\s*$", statement) is not None
        m = re.match(r"^(?:return\s+)?(?:[\w:]+::)?(\w+)\s*(?:<[^()]*>)?\s*\(", statement)
        return m is not None and m.group(1) in guards
    return True


def namespace_depth(text, at):
    # Open namespace blocks before `at` (every one closes with a line
    # "}  // namespace" in this code base).
    before = text[:at]
    opened = len(re.findall(r"^namespace\b[^\n;]*\{", before, re.MULTILINE))
    closed = before.count("}@@namespace")
    return opened - closed


def main():
    root = sys.argv[1]
    failures = []
    for script, folders, guards in LIBRARIES:
        names = exported_names(os.path.join(root, script))
        helpers = {}  # name -> bodies of its definitions
        exports = {}  # name -> [(file, body)] at namespace scope
        for path in sources(root, folders):
            text = plain(open(path, encoding="utf-8").read())
            for m in DEFINITION.finditer(text):
                brace = m.end() - 1
                body = text[brace + 1:block_end(text, brace)]
                helpers.setdefault(m.group(1), []).append(body)
                if namespace_depth(text, m.start()) == 0:
                    exports.setdefault(m.group(1), []).append((os.path.relpath(path, root), body))
        guarded = set(guards)
        changed = True
        while changed:
            changed = False
            for name, bodies in helpers.items():
                if name not in guarded and all(guarded_body(b, guarded) for b in bodies):
                    guarded.add(name)
                    changed = True
        for name in names:
            if name not in exports:
                failures.append(f"{script}: export {name} has no definition in {', '.join(folders)}")
                continue
            for path, body in exports[name]:
                if not guarded_body(body, guarded):
                    first = " ".join(body.split())[:80]
                    failures.append(f"{path}: export {name} runs outside a guard: {first}")
    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} export(s) without a guard", file=sys.stderr)
        return 1
    print("every export runs under its guard")
    return 0


if __name__ == "__main__":
    sys.exit(main())
