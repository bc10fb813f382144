#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a copy of a JSON Lines file in which one line in PER_HUNDRED
hundred, chosen at random (a fixed random start), is no longer JSON, broken
in one of the ways files break: cut short, a raw control byte or a byte that
is not UTF-8 put in at a random place, a comma doubled, a comma left before
the closing brace. Each of these breaks any line of make_log.py's log, whose
only commas are separators, so every chosen line is a fault. The faults'
places vary, so that the reading stops early in some lines and late in
others. An existing file newer than CLEAN is kept.

usage: make_broken.py CLEAN OUT [PER_HUNDRED]
"""
import os
import random
import sys

clean, target = sys.argv[1], sys.argv[2]
per_hundred = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(clean):
    sys.exit(0)


def cut_short(rng, line):
    return line[:rng.randrange(1, len(line))]


def control_byte(rng, line):
    at = rng.randrange(len(line))
    return line[:at] + b"\x01" + line[at:]


def not_utf8(rng, line):
    at = rng.randrange(len(line))
    return line[:at] + b"\xff" + line[at:]


def comma_doubled(rng, line):
    commas = [i for i, byte in enumerate(line) if byte == ord(",")]
    at = rng.choice(commas)
    return line[:at] + b"," + line[at:]


def comma_before_brace(rng, line):
    return line[:-1] + b",}"


BREAKS = [cut_short, control_byte, not_utf8, comma_doubled, comma_before_brace]

rng = random.Random(31)
partial = target + ".partial"
broken = lines = 0
with open(clean, "rb") as source, open(partial, "wb") as out:
    for line in source:
        body = line.rstrip(b"\n")
        if body and rng.random() * 100 < per_hundred:
            body = rng.choice(BREAKS)(rng, body)
            broken += 1
        out.write(body + b"\n")
        lines += 1
os.replace(partial, target)
print(f"wrote {target}: {broken:,} of {lines:,} lines broken")
