#!/usr/bin/env python3
"""Turns qor-bench's JSON output into one table: per document and operation,
our time per call and MB/s, and each peer's time divided by ours (above 1:
we are faster). Times are CPU times, which a busy machine disturbs less than
wall-clock ones; with repetitions, the medians are used.

    python3 bench/summarize.py build-bench/bench-results.json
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


def load(path):
    """(context, {(operation, document, who): (ns per call, bytes per second)}, [documents])"""
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    has_medians = any(b.get("aggregate_name") == "median" for b in report["benchmarks"])
    timings, documents = {}, []
    for bench in report["benchmarks"]:
        if has_medians and bench.get("aggregate_name") != "median":
            continue
        if bench.get("error_occurred"):
            continue
        operation, document, who = bench["run_name"].split("/")
        ns = bench["cpu_time"] * TIME_UNIT_NS[bench["time_unit"]]
        timings[(operation, document, who)] = (ns, bench.get("bytes_per_second", 0.0))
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


def table(context, timings, documents):
    header = ["document", "bytes", "operation", "qor time/call", "qor MB/s"] + [title for _, title in PEERS]
    rows = []
    for document in documents:
        for operation in OPERATIONS:
            ours = timings.get((operation, document, "qor"))
            if ours is None:
                continue
            row = [document, context.get("bytes:" + document, "?"), operation, duration(ours[0]), f"{ours[1] / 1e6:.0f}"]
            for who, _ in PEERS:
                peer = timings.get((operation, document, who))
                row.append(ratio(peer[0] / ours[0]) if peer else "-")
            rows.append(row)
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: summarize.py RESULTS.json")
    context, timings, documents = load(sys.argv[1])
    print(f"{context['date']}: {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
          f"load {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}, "
          f"simdjson kernel {context.get('simdjson_kernel', '?')}, corpus {context.get('corpus', '?')}")
    print("Peer columns: the peer's CPU time per call divided by ours (above 1: qor is faster).\n")
    print(table(context, timings, documents))
    with_copies = [d for d in documents if d + "-int" in documents]
    if with_copies:
        print(f"\n{', '.join(with_copies)}: numbers with fractions or exponents, which qor reads as integers "
              "and whose '.' its lenient parser takes as the closer of the container it is in, so qor does "
              "less work there than the peers; the -int rows hold the same documents cut to integers, where "
              "every side reads the same numbers.")


if __name__ == "__main__":
    main()
