#!/usr/bin/python3 -I
# A scripted WinBoard peer for the adapter's tests. Arguments: the log file,
# the rules file, then anything. It logs its argv, its folder and each line
# it receives (milliseconds since start, tab, line); rules are lines
# "trigger<TAB>reply" where the trigger is a line's first word and the reply
# uses "\n" for line ends; "@split " writes its text in two parts 30 ms
# apart, "@exit" ends the peer, "@ignore-eof" as a trigger keeps it alive
# after its input closed; "{1}" in a reply stands for the line's second word;
# "@flood K rest" writes K KiB without a line end, then a line end and rest;
# "@late S first|rest" writes first, then rest S seconds later.
import os
import sys
import time

start = time.monotonic()
log = open(sys.argv[1], "a", buffering=1)
log.write("argv\t" + "\x1f".join(sys.argv[1:]) + "\n")
log.write("cwd\t" + os.getcwd() + "\n")
rules = {}
with open(sys.argv[2]) as f:
    for raw in f:
        raw = raw.rstrip("\n")
        if "\t" in raw:
            trigger, reply = raw.split("\t", 1)
            rules[trigger] = reply
out = sys.stdout
buffered = b""
while True:
    chunk = os.read(0, 65536)
    if not chunk:
        log.write("eof\n")
        if "@ignore-eof" in rules:
            time.sleep(60)
        break
    buffered += chunk
    while b"\n" in buffered:
        line, buffered = buffered.split(b"\n", 1)
        text = line.decode("latin-1")
        log.write("%d\t%s\n" % (int((time.monotonic() - start) * 1000), text.replace("\r", "\\r")))
        words = text.split()
        reply = rules.get(words[0] if words else "")
        if reply is None:
            continue
        reply = reply.replace("{1}", words[1] if len(words) > 1 else "")
        if reply == "@exit":
            sys.exit(0)
        if reply.startswith("@flood "):
            _, kib, rest = reply.split(" ", 2)
            block = "x" * 1024
            for _ in range(int(kib)):
                out.write(block)
            out.write("\n" + rest.replace("\\n", "\n"))
        elif reply.startswith("@late "):
            _, seconds, rest = reply.split(" ", 2)
            first, _, last = rest.partition("|")
            out.write(first.replace("\\n", "\n"))
            out.flush()
            time.sleep(float(seconds))
            out.write(last.replace("\\n", "\n"))
        elif reply.startswith("@split "):
            body = reply[7:].replace("\\n", "\n")
            half = len(body) // 2
            out.write(body[:half])
            out.flush()
            time.sleep(0.03)
            out.write(body[half:])
        else:
            out.write(reply.replace("\\n", "\n"))
        out.flush()
