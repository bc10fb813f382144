#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a JSON Lines file of tweets: the `statuses` objects of twitter.json,
one per line, over and over until the file holds at least MEGABYTES x 10^6
bytes. Every third line keeps spaces after its separators, the others are
compact. An existing file of the right size is kept.

usage: make_lines.py TWITTER_JSON OUT MEGABYTES
"""
import json
import os
import sys

source, target, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
wanted = megabytes * 1_000_000

if os.path.exists(target) and os.path.getsize(target) >= wanted:
    sys.exit(0)
if not os.path.isfile(source):
    sys.exit(f"{source} is missing: get the benchmark documents with 'bash scripts/fetch-corpus.sh'")

with open(source, encoding="utf-8") as f:
    statuses = json.load(f)["statuses"]
lines = [
    json.dumps(status, ensure_ascii=False, separators=(", ", ": ") if i % 3 == 0 else (",", ":")).encode() + b"\n"
    for i, status in enumerate(statuses)
]
# The round of all statuses, repeated whole: the last round may pass the size.
one_round = b"".join(lines)
rounds = -(-wanted // len(one_round))
os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
partial = target + ".partial"
with open(partial, "wb") as out:
    for _ in range(rounds):
        out.write(one_round)
os.replace(partial, target)
print(f"wrote {target}: {rounds * len(one_round):,} bytes, {rounds * len(lines):,} lines")
