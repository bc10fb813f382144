#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a structured log as JSON Lines, the kind of data people bring to
the command line: records of nine members, half of them with a fraction
("latency_ms":4.325) ahead of "user_id", user ids that are integers,
strings or null, and names and messages written by json.dumps's default,
which turns every non-ASCII character into a \\u escape. The same file
every time (a fixed random start), until it holds at least MEGABYTES x 10^6
bytes. An existing file of the right size is kept.

usage: make_log.py OUT MEGABYTES
"""
import json
import os
import random
import sys

target, megabytes = sys.argv[1], int(sys.argv[2])
wanted = megabytes * 1_000_000
if os.path.exists(target) and os.path.getsize(target) >= wanted:
    sys.exit(0)

NAMES = ["Ada", "Zoë", "Jürgen", "Ólafur", "Chloé", "Grace", "Linus", "Søren", "Nuño", "Ken"]
PATHS = ["/v1/items", "/v1/orders", "/v1/users", "/health", "/v2/search"]
LEVELS = ["info", "info", "info", "warn", "error"]


def record(rng, i):
    user_id = rng.choice([rng.randrange(1, 10_000_000), rng.randrange(1, 10_000_000), f"u-{rng.randrange(10**6)}",
                          None])
    fraction = i % 2 == 0
    latency = round(rng.uniform(0.1, 900.0), 3) if fraction else rng.randrange(1, 900)
    name = rng.choice(NAMES)
    # Built member by member, so that latency_ms comes ahead of user_id.
    return {
        "ts": f"2026-12-16T{i // 3600 % 24:02}:{i // 60 % 60:02}:{i % 60:02}.{i % 1000:03}Z",
        "level": rng.choice(LEVELS),
        "latency_ms": latency,
        "user_id": user_id,
        "name": name,
        "path": f"{rng.choice(PATHS)}/{rng.randrange(1000)}",
        "status": rng.choice([200, 200, 200, 201, 404, 500]),
        "bytes": rng.randrange(100, 100_000),
        "msg": f"{name} asked for {rng.randrange(50)} items",
    }


rng = random.Random(2026)
os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
partial = target + ".partial"
written = lines = 0
with open(partial, "wb") as out:
    while written < wanted:
        block = "".join(json.dumps(record(rng, lines + k), separators=(",", ":")) + "\n" for k in range(10_000))
        data = block.encode()
        out.write(data)
        written += len(data)
        lines += 10_000
os.replace(partial, target)
print(f"wrote {target}: {written:,} bytes, {lines:,} lines")
