#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns qor-bench's JSON output into one table: per document and operation,
our time per call and MB/s, and each peer's time divided by ours (above 1:
we are faster). Times are CPU times, which a busy machine disturbs less than
wall-clock ones; with several result files (passes) or repetitions, the
fastest of each side is used, the one least disturbed by other work on a
shared machine.

With --host FILE (lines "document operation nanoseconds" from bench/host.c),
two more columns: our time per call in a plain host process with the C
library's default allocator, and that time divided by the warm one.

    python3 bench/summarize.py RESULTS.json... [--host build-bench/host-results.txt]
"""
import json
import sys

OPERATIONS = ["validate", "get", "get_number", "stringify", "type"]
PEERS = [
    ("simdjson", "simdjson"),
    ("simdjson-ondemand", "simdjson On Demand"),
    ("simdjson-minify", "simdjson minify"),
    ("rapidjson", "RapidJSON"),
    ("cjson", "cJSON"),
]
TIME_UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """(context, {(operation, document, who): (ns per call, bytes per second)}, [documents])"""
    timings, documents = {}, []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        for bench in report["benchmarks"]:
            if bench.get("run_type") == "aggregate" or bench.get("error_occurred"):
                continue
            operation, document, who = bench["run_name"].split("/")
            ns = bench["cpu_time"] * TIME_UNIT_NS[bench["time_unit"]]
            key = (operation, document, who)
            if key not in timings or ns < timings[key][0]:
                timings[key] = (ns, bench.get("bytes_per_second", 0.0))
            if document not in documents:
                documents.append(document)
    return report["context"], timings, documents


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def ratio(value):
    for floor, digits in ((10, 0), (1, 1), (0.1, 2), (0.001, 3)):
        if value >= floor:
            return f"{value:.{digits}f}"
    return f"{value:.1e}"


def load_host(path):
    """{(operation, document): ns per call in a plain host}"""
    host = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            document, operation, ns = line.split()
            host[(operation, document)] = float(ns)
    return host


# The standard reading against the peers that read standard JSON: what each
# of our operations is timed against.
STANDARD_PEERS = [
    ("simdjson", "simdjson DOM"),
    ("simdjson-ondemand", "simdjson On Demand"),
    ("rapidjson", "RapidJSON"),
]


def standard_table(context, timings, documents):
    header = ["document", "bytes", "operation", "qor standard time/call", "MB/s", "lenient ÷ standard"]
    header += [title for _, title in STANDARD_PEERS]
    rows = []
    for document in documents:
        for operation in OPERATIONS:
            ours = timings.get((operation, document, "qor-standard"))
            if ours is None:
                continue
            lenient = timings.get((operation, document, "qor"))
            row = [document, context.get("bytes:" + document, "?"), operation, duration(ours[0]),
                   f"{ours[1] / 1e6:.0f}", ratio(lenient[0] / ours[0]) if lenient else "-"]
            for who, _ in STANDARD_PEERS:
                peer = timings.get((operation, document, who))
                row.append(ratio(peer[0] / ours[0]) if peer else "-")
            rows.append(row)
    return rows and render(header, rows)


def render(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def table(context, timings, documents, host):
    header = ["document", "bytes", "operation", "qor time/call", "qor MB/s"]
    if host:
        header += ["host time/call", "host/warm"]
    header += [title for _, title in PEERS]
    rows = []
    for document in documents:
        for operation in OPERATIONS:
            ours = timings.get((operation, document, "qor"))
            if ours is None:
                continue
            row = [document, context.get("bytes:" + document, "?"), operation, duration(ours[0]), f"{ours[1] / 1e6:.0f}"]
            if host:
                in_host = host.get((operation, document))
                row += [duration(in_host), ratio(in_host / ours[0])] if in_host else ["-", "-"]
            for who, _ in PEERS:
                peer = timings.get((operation, document, who))
                row.append(ratio(peer[0] / ours[0]) if peer else "-")
            rows.append(row)
    return render(header, rows)


def main():
    args = sys.argv[1:]
    host = {}
    if len(args) >= 2 and args[-2] == "--host":
        host = load_host(args[-1])
        args = args[:-2]
    if not args:
        sys.exit("usage: summarize.py RESULTS.json... [--host HOST-RESULTS]")
    context, timings, documents = load(args)
    print(f"{context['date']}: {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
          f"load {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}, "
          f"simdjson kernel {context.get('simdjson_kernel', '?')}, corpus {context.get('corpus', '?')}")
    print("Peer columns: the peer's CPU time per call divided by ours (above 1: qor is faster).\n")
    print(table(context, timings, documents, host))
    standard = standard_table(context, timings, documents)
    if standard:
        print("\nThe standard reading (RFC 8259; the default of qor-json and Python, and qorj's) against the peers, "
              "which read standard JSON too: peer time ÷ ours; \"lenient ÷ standard\": the lenient reading's "
              "time ÷ the standard one's.\n")
        print(standard)
    with_copies = [d for d in documents if d + "-int" in documents]
    if with_copies:
        print(f"\n{', '.join(with_copies)}: numbers with fractions or exponents, which qor reads as integers "
              "and whose '.' its lenient parser takes as the closer of the container it is in, so qor does "
              "less work there than the peers; the -int rows hold the same documents cut to integers, where "
              "every side reads the same numbers.")


if __name__ == "__main__":
    main()
