#!/bin/sh
# The trainer's built-in engine, WCrafty/WCrafty.exe in the program folder:
# Debian's hoichess in its WinBoard mode. The host gives a search bounded by
# depth a clock of no time ("level 60 0 0"), which hoichess refuses: such a
# clock reaches it as one of 10000 minutes, the depth still bounding the
# search. Every other line passes as it is.
sed -u 's/^level \([0-9][0-9]*\) 0 0\(\r\{0,1\}\)$/level \1 10000 0\2/' | /usr/games/hoichess -x "$@"
