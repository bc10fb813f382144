#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times qor-json against jq on one JSON Lines file and prints a Markdown
table: throughput of both (best of RUNS, output to /dev/null) and the peak
resident set of both. Before timing, the two answers are compared line by
line, so the work compared is the same; a difference stops the run, naming
the first line that differs.

usage: measure.py get FILE QOR_JSON RUNS KEY...
           qor-json --lines get KEY                    against  jq -c .KEY
           qor-json --lines get-string KEY             against  jq -r .KEY
           (a KEY written get-string:KEY takes the second form)
       measure.py fields FILE QOR_JSON RUNS POINTER...
           qor-json --lines fields -p POINTER...       against  jq -r '[...] | @tsv'
       measure.py validate FILE QOR_JSON RUNS BROKEN_FILE
           qor-json --lines validate on FILE and on BROKEN_FILE (the same
           lines, some of them broken), each fault's line on stderr written
           to a file; no jq
"""
import os
import subprocess
import sys
import tempfile
import time


def timed(command):
    """Wall seconds and peak resident set (KiB) of one run. GNU time reads the
    peak: a child of this Python would count the interpreter's own pages,
    which it holds until the exec. Standard error goes to a file, as a
    user keeps the faults of a run (2> faults.txt)."""
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as faults:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                       stdout=subprocess.DEVNULL, stderr=faults, check=True)
        seconds = time.perf_counter() - start
        return seconds, int(report.read().split()[-1])


def best(command, runs):
    """The fastest and the slowest run's seconds, and the largest peak: on a
    shared machine the spread says how far to trust the best."""
    results = [timed(command) for _ in range(runs)]
    seconds = [s for s, _ in results]
    return min(seconds), max(seconds), max(k for _, k in results)


def speeds(size, fastest, slowest):
    """MB/s of the best run and of the slowest."""
    return f"{size / fastest / 1e6:,.0f} / {size / slowest / 1e6:,.0f}"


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
        rows = []
        for name in names:
            operation, _, key = name.rpartition(":")
            operation = operation or "get"
            jq_flag = "-r" if operation == "get-string" else "-c"
            rows.append((f"`{operation} {key}`", [qor_json, "--lines", operation, key, path],
                         ["jq", jq_flag, "." + key, path]))
        return rows
    if mode == "fields":
        pointers = [arg for p in names for arg in ("-p", p)]
        jq_filter = "[" + ", ".join(jq_path(p) for p in names) + "] | @tsv"
        return [(f"`fields {' '.join(names)}`", [qor_json, "--lines", "fields", *pointers, path],
                 ["jq", "-r", jq_filter, path])]
    sys.exit(f"measure.py: unknown mode {mode} (get, fields or validate)")


def validate_rows(clean, qor_json, runs, broken):
    """Clean against broken: the speed of each and the share kept."""
    print(f"{clean}: {os.path.getsize(clean) / 1e6:.1f} MB; {broken}: {os.path.getsize(broken) / 1e6:.1f} MB; "
          f"{runs} runs each, best time\n")
    print("| file | lines | answered 0 | MB/s, best / slowest | peak RSS |")
    print("|---|---:|---:|---:|---:|")
    best_speeds = []
    for path in (clean, broken):
        command = [qor_json, "--lines", "validate", path]
        answers = subprocess.run(command, capture_output=True).stdout.split(b"\n")[:-1]
        fastest, slowest, kib = best(command, runs)
        size = os.path.getsize(path)
        best_speeds.append(size / fastest)
        print(f"| {os.path.basename(path)} | {len(answers):,} | {answers.count(b'0'):,} "
              f"| {speeds(size, fastest, slowest)} | {kib / 1024:.1f} MiB |", flush=True)
    print(f"\nthe broken file at {best_speeds[1] / best_speeds[0]:.0%} of the clean file's speed (best runs)")


def main():
    mode, path, qor_json, runs, *names = sys.argv[1:]
    runs = int(runs)
    if mode == "validate":
        validate_rows(path, qor_json, runs, *names)
        return
    size = os.path.getsize(path)
    print(f"{path}: {size / 1e6:.1f} MB, {runs} runs each, best time\n")
    print("| question | lines, same answers | qor-json MB/s, best / slowest | jq MB/s, best / slowest | ratio of "
          "best | qor-json peak RSS | jq peak RSS |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, ours, theirs in cases(mode, path, qor_json, names):
        lines = same_answers(label, ours, theirs)
        our_fastest, our_slowest, our_kib = best(ours, runs)
        their_fastest, their_slowest, their_kib = best(theirs, runs)
        print(f"| {label} | {lines:,} | {speeds(size, our_fastest, our_slowest)} "
              f"| {speeds(size, their_fastest, their_slowest)} | {their_fastest / our_fastest:.1f}x "
              f"| {our_kib / 1024:.1f} MiB | {their_kib / 1024:.1f} MiB |", flush=True)


main()
