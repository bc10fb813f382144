# SPDX-License-Identifier: MIT
"""Columns from JSON Lines: qor_json.columns against what Python users do
today, on the tweets file of bench/lines (twitter.json's statuses, one per
line, repeated to the size asked for).

Five fields, two of them nested and one into an array, turned into five
lists of Python values by:

- qor_json.columns on the mapped file, in the standard reading (the
  default, which reads what json.loads reads) and the lenient one
  (strict=False), on one thread and on two;
- pandas.read_json(lines=True), then the five fields picked from its
  columns of dicts;
- a json.loads loop, and an orjson.loads and a ujson.loads loop where they
  are installed, over the lines.

Every way's lists are checked against the json loop's before any time is
shown. Times are the best of --repeat runs (pandas: of --repeat-pandas),
the runs of qor_json's four ways taking turns with SHA-256 of the file on
one thread and two, the reference of what the machine's two cores gave
meanwhile; the processor time of a run tells how much of them it got.

usage: columns.py FILE [--repeat N] [--repeat-pandas N]
"""

import argparse
import hashlib
import importlib
import json
import mmap
import os
import platform
import resource
import sys
import threading
import time

import qor_json

POINTERS = ["/id", "/user/screen_name", "/user/followers_count", "/entities/hashtags/0/text", "/lang"]


def field(record, pointer):
    value = record
    for token in pointer.split("/")[1:]:
        if isinstance(value, dict):
            value = value.get(token)
        elif isinstance(value, list) and token.isdigit() and int(token) < len(value):
            value = value[int(token)]
        else:
            return None
    return value


def loads_loop(loads):
    def run(data):
        records = [loads(line) for line in data.splitlines()]
        return [[field(record, pointer) for record in records] for pointer in POINTERS]

    return run


def with_pandas(path):
    import pandas

    frame = pandas.read_json(path, lines=True)
    users = frame["user"].tolist()
    hashtags = frame["entities"].map(lambda entities: entities["hashtags"][0]["text"] if entities["hashtags"] else None)
    return [frame["id"].tolist(), [user["screen_name"] for user in users], [user["followers_count"] for user in users],
            hashtags.tolist(), frame["lang"].tolist()]


def with_qor_json(strict, threads):
    def run(mapped):
        return list(qor_json.columns(mapped, POINTERS, strict=strict, threads=threads).values())

    return run


def hashing(threads):
    """A reference of work that needs nothing but cores: SHA-256 of a
    buffer, which hashlib computes without the GIL, split across threads as
    columns splits its batch. Two threads against one tells what the
    machine's two cores gave during the run."""

    def run(data):
        share = len(data) // threads
        workers = [threading.Thread(target=hashlib.sha256, args=(data[i * share:(i + 1) * share],))
                   for i in range(threads)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()

    return run


def process_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def timed(run, argument):
    """Wall and processor seconds of one run, and its answer."""
    start, start_cpu = time.perf_counter(), process_seconds()
    answer = run(argument)
    return time.perf_counter() - start, process_seconds() - start_cpu, answer


def best_runs(ways, repeat):
    """The fastest run of each way, with its processor time: the ways take
    turns, so that other work on the machine, which comes and goes, weighs
    on each alike."""
    best = {name: (float("inf"), 0.0, None) for name in ways}
    for _ in range(repeat):
        for name, (run, argument) in ways.items():
            seconds, cpu, answer = timed(run, argument)
            if seconds < best[name][0]:
                best[name] = (seconds, cpu, answer)
            print(f"  {name}: {seconds:.3f} s", file=sys.stderr)
    return best


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return (f"{model}, {os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.2f}; CPython "
            f"{platform.python_version()}, qor_json through its {qor_json.backend} on its {qor_json.kernel} kernel")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--repeat-pandas", type=int, default=2)
    options = parser.parse_args()

    with open(options.file, "rb") as f:
        data = f.read()
        mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    lines = data.count(b"\n")
    print(machine())
    print(f"{options.file}: {len(data) / 1e6:.0f} MB, {lines:,} lines; fields {', '.join(POINTERS)}\n")

    ours = {
        "qor_json.columns, standard, 1 thread": (with_qor_json(True, 1), mapped),
        "qor_json.columns, standard, 2 threads": (with_qor_json(True, 2), mapped),
        "qor_json.columns, lenient, 1 thread": (with_qor_json(False, 1), mapped),
        "qor_json.columns, lenient, 2 threads": (with_qor_json(False, 2), mapped),
    }
    hashed = memoryview(data)
    ours["sha256 of the file, 1 thread (reference)"] = (hashing(1), hashed)
    ours["sha256 of the file, 2 threads (reference)"] = (hashing(2), hashed)
    loops = {"json.loads loop": (loads_loop(json.loads), data)}
    for peer in ("orjson", "ujson"):
        try:
            loads = importlib.import_module(peer).loads
        except ImportError:
            print(f"({peer} is not installed for {sys.executable}: its loop is left out)")
            continue
        loops[f"{peer}.loads loop"] = (loads_loop(loads), data)
    found = best_runs(ours, options.repeat)
    found.update(best_runs(loops, options.repeat))
    try:
        import pandas  # noqa: F401

        found.update(best_runs({"pandas.read_json(lines=True) + selection": (with_pandas, options.file)},
                               options.repeat_pandas))
    except ImportError:
        print("(pandas is not installed: bash scripts/install-deps.sh python-bench)")

    reference = found["json.loads loop"][2]
    for name, (_, _, answer) in found.items():
        if "reference" not in name and answer != reference:
            sys.exit(f"{name}: the lists differ from the json.loads loop's")

    one = found["qor_json.columns, standard, 1 thread"][0]
    print("| way | seconds | processor seconds | MB/s | time ÷ qor_json.columns, standard, 1 thread |")
    print("|---|---|---|---|---|")
    for name, (seconds, cpu, _) in found.items():
        print(f"| {name} | {seconds:.3f} | {cpu:.3f} | {len(data) / 1e6 / seconds:.0f} | {seconds / one:.2f} |")
    two = {reading: found[f"qor_json.columns, {reading}, 1 thread"][0] / found[f"qor_json.columns, {reading}, 2 threads"][0]
           for reading in ("standard", "lenient")}
    machine_gave = (found["sha256 of the file, 1 thread (reference)"][0] /
                    found["sha256 of the file, 2 threads (reference)"][0])
    print(f"\ntwo threads ÷ one: standard {two['standard']:.2f}, lenient {two['lenient']:.2f}; "
          f"sha256, what the machine's cores gave meanwhile: {machine_gave:.2f}")


if __name__ == "__main__":
    main()
