#!/usr/bin/python3 -I
# A scripted UCI peer for the tests. Arguments: the log file, the rules
# file. It logs each line it receives; rules are lines "trigger<TAB>reply"
# where the trigger is a line's first word and the reply uses "\n" for line
# ends. Without rules of their own, "uci" answers "id name Peer" and
# "uciok", "isready" answers "readyok" and "quit" ends the peer. Replies:
# "@exit" ends the peer, "@silent" answers nothing, "@child" starts a
# sleeping process in the peer's group, "@endless" writes without a line end
# for ever, "@sleep N" waits N milliseconds before the rest of the reply.
import os
import subprocess
import sys
import time

log = open(sys.argv[1], "a", buffering=1)
log.write("cwd\t" + os.getcwd() + "\n")
rules = {"uci": "id name Peer\\noption name Hash type spin default 16 min 1 max 1024\\nuciok",
         "isready": "readyok", "quit": "@exit"}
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
        break
    buffered += chunk
    while b"\n" in buffered:
        line, buffered = buffered.split(b"\n", 1)
        text = line.decode("latin-1")
        log.write(text + "\n")
        words = text.split()
        reply = rules.get(words[0] if words else "")
        if reply is None or reply == "@silent":
            continue
        if reply == "@exit":
            sys.exit(0)
        if reply == "@child":
            child = subprocess.Popen(["sleep", "60"])
            log.write("child\t%d\n" % child.pid)
            continue
        if reply == "@endless":
            while True:
                out.write("x" * 65536)
                out.flush()
        if reply.startswith("@sleep "):
            ms, _, reply = reply[7:].partition(" ")
            time.sleep(int(ms) / 1000.0)
        out.write(reply.replace("\\n", "\n") + "\n")
        out.flush()
