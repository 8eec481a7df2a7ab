#!/usr/bin/env python3
"""Writes engines/tests/data/Engines.ini: the default engine settings file,
typed line by line from the list of its groups, each line ended by CR LF."""
import pathlib

GROUPS = [
    ["[Hash Options wcrafty]", "Mode=1", "Command=hash", "Units=2"],
    ["[Hash Options WbNimzo2000]", "Mode=0", "IniFile=WbNimzo2000.ini", "IniString=HashMemKB=", "Units=1"],
    ["[Hash Options WbNimzo2000b]", "Mode=0", "IniFile=WbNimzo2000b.ini", "IniString=HashMemKB=", "Units=1"],
    ["[Hash Options lg2000]", "Mode=0", "IniFile=goliath.ini", "IniString=HASHSIZE [0 - 64 MB]=", "Units=0"],
    ["[Hash Options comet-wb]", "Mode=0", "IniFile=comet.ics", "IniString=MAX_HASH [nr of megabytes]: ", "Units=0"],
    ["[Hash Options anmon505]", "Mode=0", "IniFile=anmon.ini", "IniString=SIZE_HT       = ", "Units=0"],
    ["[AnMon505]", "Parameters=xboard"],
    ["[Ant361]", "Parameters=-l"],
    ["[Bringer]", "Parameters=/winboard"],
    ["[Cilian]", "Parameters=-easy -xboard -mvnw"],
    ["[Dragon311]", "Parameters=xboard"],
    ["[EXchess]", "Parameters=xb"],
    ["[faile]", "Parameters=-xboard"],
    ["[Gromit_30]", "Parameters=gromit.cui"],
    ["[LarsenVB]", "Parameters=-xboard"],
    ["[LDB]", "Parameters=xb"],
    ["[olithink]", "Parameters=-t"],
]

assert len(GROUPS) == 17
out = pathlib.Path(__file__).resolve().parent.parent / "engines/tests/data/Engines.ini"
out.write_bytes("".join(line + "\r\n" for group in GROUPS for line in group).encode("ascii"))
