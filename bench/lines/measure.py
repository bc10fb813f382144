#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times `qor-json --lines get KEY` against `jq -c .KEY` on one JSON Lines
file and prints a Markdown table: throughput of both (best of RUNS, output to
/dev/null) and the peak resident set of both. Before timing, the two answers
are checked to be the same bytes, so the work compared is the same.

usage: measure.py FILE QOR_JSON RUNS KEY...
"""
import os
import subprocess
import sys
import tempfile
import time

path, qor_json, runs, *keys = sys.argv[1:]
runs = int(runs)
size = os.path.getsize(path)


def commands(key):
    return [qor_json, "--lines", "get", key, path], ["jq", "-c", "." + key, path]


def timed(command):
    """Wall seconds and peak resident set (KiB) of one run. GNU time reads the
    peak: a child of this Python would count the interpreter's own pages,
    which it holds until the exec."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                       stdout=subprocess.DEVNULL, check=True)
        seconds = time.perf_counter() - start
        return seconds, int(report.read().split()[-1])


def best(command):
    results = [timed(command) for _ in range(runs)]
    return min(s for s, _ in results), max(k for _, k in results)


print(f"{path}: {size / 1e6:.1f} MB, {runs} runs each, best time\n")
print("| key | qor-json MB/s | jq MB/s | ratio | qor-json peak RSS | jq peak RSS |")
print("|---|---:|---:|---:|---:|---:|")
for key in keys:
    ours, theirs = commands(key)
    answers = [subprocess.run(c, capture_output=True, check=True).stdout for c in (ours, theirs)]
    if answers[0] != answers[1]:
        sys.exit(f"{key}: qor-json and jq answer differently")
    (our_seconds, our_kib), (their_seconds, their_kib) = best(ours), best(theirs)
    print(f"| `{key}` | {size / our_seconds / 1e6:,.0f} | {size / their_seconds / 1e6:,.0f} "
          f"| {their_seconds / our_seconds:.1f}x | {our_kib / 1024:.1f} MiB | {their_kib / 1024:.1f} MiB |")
