#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times qor-json against jq on one JSON Lines file and prints a Markdown
table: throughput of both (best of RUNS, output to /dev/null) and the peak
resident set of both. Before timing, the two answers are compared line by
line, so the work compared is the same; a difference stops the run, naming
the first line that differs.

usage: measure.py get FILE QOR_JSON RUNS KEY...
           qor-json --lines get KEY         against  jq -c .KEY
       measure.py strict FILE QOR_JSON RUNS KEY...
           qor-json --strict --lines get KEY           against  jq -c .KEY
           qor-json --strict --lines get-string KEY    against  jq -r .KEY
           (a KEY written get-string:KEY takes the second form)
       measure.py fields FILE QOR_JSON RUNS POINTER...
           qor-json --lines fields -p POINTER...       against  jq -r '[...] | @tsv'
"""
import os
import subprocess
import sys
import tempfile
import time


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


def best(command, runs):
    results = [timed(command) for _ in range(runs)]
    return min(s for s, _ in results), max(k for _, k in results)


def same_answers(label, ours, theirs):
    """The line count when both commands print the same lines; else exits
    with the first difference and how many lines differ."""
    answers = [subprocess.run(c, capture_output=True, check=True).stdout.split(b"\n") for c in (ours, theirs)]
    if answers[0] == answers[1]:
        return len(answers[0]) - 1
    differing = [i for i, (a, b) in enumerate(zip(*answers)) if a != b]
    first = differing[0] if differing else min(len(a) for a in answers)
    sys.exit(f"{label}: qor-json and jq answer differently on {len(differing):,} lines "
             f"(line counts {len(answers[0]) - 1:,} and {len(answers[1]) - 1:,}); first at line {first + 1}: "
             f"{answers[0][first][:200]!r} against {answers[1][first][:200]!r}")


def jq_path(pointer):
    """The jq path of a JSON Pointer whose steps are plain keys and indices."""
    steps = pointer.split("/")[1:]
    return "".join(f"[{s}]" if s.isdigit() else f".{s}" for s in steps)


def cases(mode, path, qor_json, names):
    """(label, qor-json command, jq command) for each row."""
    if mode == "get":
        return [(f"`get {k}`", [qor_json, "--lines", "get", k, path], ["jq", "-c", "." + k, path]) for k in names]
    if mode == "strict":
        rows = []
        for name in names:
            operation, _, key = name.rpartition(":")
            operation = operation or "get"
            jq_flag = "-r" if operation == "get-string" else "-c"
            rows.append((f"`--strict {operation} {key}`", [qor_json, "--strict", "--lines", operation, key, path],
                         ["jq", jq_flag, "." + key, path]))
        return rows
    if mode == "fields":
        pointers = [arg for p in names for arg in ("-p", p)]
        jq_filter = "[" + ", ".join(jq_path(p) for p in names) + "] | @tsv"
        return [(f"`fields {' '.join(names)}`", [qor_json, "--lines", "fields", *pointers, path],
                 ["jq", "-r", jq_filter, path])]
    sys.exit(f"measure.py: unknown mode {mode} (get, strict or fields)")


def main():
    mode, path, qor_json, runs, *names = sys.argv[1:]
    runs = int(runs)
    size = os.path.getsize(path)
    print(f"{path}: {size / 1e6:.1f} MB, {runs} runs each, best time\n")
    print("| question | lines, same answers | qor-json MB/s | jq MB/s | ratio | qor-json peak RSS | jq peak RSS |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, ours, theirs in cases(mode, path, qor_json, names):
        lines = same_answers(label, ours, theirs)
        (our_seconds, our_kib), (their_seconds, their_kib) = best(ours, runs), best(theirs, runs)
        print(f"| {label} | {lines:,} | {size / our_seconds / 1e6:,.0f} | {size / their_seconds / 1e6:,.0f} "
              f"| {their_seconds / our_seconds:.1f}x | {our_kib / 1024:.1f} MiB | {their_kib / 1024:.1f} MiB |",
              flush=True)


main()
