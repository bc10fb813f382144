# SPDX-License-Identifier: MIT
"""The Python benchmark: qor_json's extension against the library's own C
call, and against the JSON modules Python users already have (json, and
orjson, ujson and rapidjson where installed; a peer that is not installed
is left out, with a note).

run.sh builds the library, this benchmark's C timer and the package, then
runs this file with Debian's python3, which sees Debian's ujson and
rapidjson, and with pyenv's CPython 3.11 where it is, which has orjson. It
prints three Markdown tables:

1. time per call of get, get_number, validate and stringify on generated
   objects of about 100 bytes and 1 KB (the shapes of bench/documents.cpp)
   and on the corpus files, read at run time: qor_json in its default,
   standard reading on str and on bytes, beside the same calls of the C
   API (qorj.h) from C; qor_json in the lenient reading (strict=False) on
   bytes; the exports' C call (qor_json.h, the lenient reading), all on the
   same bytes; and each peer's loads (and dumps);
2. two threads calling validate on citm_catalog.json, against one, beside
   the same from C with no GIL at all (what the machine's cores gave then);
3. where releasing the GIL starts to pay: one and two threads on texts of
   growing size, with the GIL held through the call and released;
4. get on the 100-byte object and on twitter.json beside the C export's
   get, the C API's and orjson.loads(text)[key], timed in short turns
   taken round after round, so that other work on a shared machine weighs
   on each alike: the range of each ratio over the rounds.

Times are the best of --repeat loops, each of --min-time seconds or more.
"""

import argparse
import ctypes
import importlib
import json
import os
import platform
import sys
import threading
import time
import timeit
import warnings
from pathlib import Path

import qor_json
from qor_json import _extension

CORPUS_FILES = ["twitter.json", "citm_catalog.json", "canada.json"]

# Operation numbers of c_call.c: the exports; the C API's, standard, from 4 on.
C_OPERATIONS = {"validate": 0, "get": 1, "get_number": 2, "stringify": 3}
C_STANDARD = 4


class Document:
    """A text with the keys the benchmark asks for: the last top-level
    member (get) and the last one holding an integer, else the last (get_number)."""

    def __init__(self, name, data):
        self.name = name
        self.data = data
        self.text = data.decode("utf-8")
        # Found with a peer, so that the library never decides what it is timed on.
        members = list(json.loads(self.text).items())
        self.last_key = members[-1][0]
        integers = [key for key, value in members if type(value) is int]
        self.number_key = integers[-1] if integers else self.last_key


def member_group(i):
    """One run of members: an integer, a string and a bool."""
    return f'"id{i}":{7919 * (i + 1) % 100000},"label{i}":"item number {i}","on{i}":{"true" if i % 2 == 0 else "false"},'


def generated_object(target):
    """An object as near `target` bytes as whole member runs allow, ending
    with an integer member and a nested array, the last key."""
    tail = '"total":48213,"items":[7,"x",[true,null],{"k":"v"}]}'
    out = "{"
    i = 0
    while True:
        without = len(out) + len(tail)
        if abs(without + len(member_group(i)) - target) >= abs(without - target):
            return (out + tail).encode()
        out += member_group(i)
        i += 1


def integer_only(data):
    """The text with every number cut to its integer part; strings kept."""
    out = bytearray()
    i, n = 0, len(data)
    digits = b"0123456789"
    while i < n:
        c = data[i : i + 1]
        if c == b'"':
            end = i + 1
            while end < n and data[end : end + 1] != b'"':
                end += 2 if data[end : end + 1] == b"\\" else 1
            end = min(end + 1, n)
            out += data[i:end]
            i = end
        elif c == b"-" or c in digits:
            end = i + 1
            while end < n and data[end : end + 1] in digits:
                end += 1
            out += data[i:end]
            if end < n and data[end : end + 1] == b".":
                end += 1
                while end < n and data[end : end + 1] in digits:
                    end += 1
            if end < n and data[end : end + 1] in (b"e", b"E"):
                end += 1
                if end < n and data[end : end + 1] in (b"+", b"-"):
                    end += 1
                while end < n and data[end : end + 1] in digits:
                    end += 1
            i = end
        else:
            out += c
            i += 1
    return bytes(out)


def documents(corpus):
    missing = [file for file in CORPUS_FILES if not (corpus / file).is_file()]
    if missing:
        sys.exit(f"the benchmark documents {' '.join(missing)} are missing from {corpus}: "
                 "get them with 'bash scripts/fetch-corpus.sh'")
    found = [Document("small-100B", generated_object(100)), Document("small-1KB", generated_object(1000))]
    for file in CORPUS_FILES:
        data = (corpus / file).read_bytes()
        name = file.rsplit(".", 1)[0]
        if name == "canada":
            # Its first fraction ends the lenient parse: only the
            # integer-only copy compares like with like.
            found.append(Document("canada-int", integer_only(data)))
        else:
            found.append(Document(name, data))
    return found


PEERS = ("orjson", "ujson", "rapidjson")


def peers():
    """The JSON modules to compare with: name -> (loads, compact dumps)."""
    found = {"json": (json.loads, lambda value: json.dumps(value, separators=(",", ":")))}
    for name in PEERS:
        try:
            module = importlib.import_module(name)
        except ImportError:
            print(f"({name} is not installed for {sys.executable}: its columns are left out)")
            continue
        found[name] = (module.loads, module.dumps)
    return found


def best_ns(statement, names, min_time, repeat):
    """Nanoseconds per execution of `statement`: the best of `repeat` loops."""
    timer = timeit.Timer(statement, globals=names)
    number = 1
    while timer.timeit(number) < min_time:
        number *= 4
    return min(timer.repeat(repeat, number)) / number * 1e9


def c_call_ns(c_timer, operation, document, key, min_time, repeat, standard=False):
    """The library's call from C on the document's own bytes object: the
    export's, or the C API's in the standard reading."""
    data, key_bytes = document.data, key.encode()
    number = C_OPERATIONS[operation] + (C_STANDARD if standard else 0)
    once = c_timer(number, data, len(data), key_bytes, len(key_bytes), 1, 1)
    calls = max(1, int(min_time * 1e9 / max(once, 1.0)))
    return c_timer(number, data, len(data), key_bytes, len(key_bytes), calls, repeat)


def show_time(ns):
    if ns is None:
        return "-"
    if ns < 1000:
        return f"{ns:.0f} ns"
    if ns < 1e6:
        return f"{ns / 1000:.1f} µs"
    return f"{ns / 1e6:.2f} ms"


def call_table(docs, modules, c_timer, options):
    operations = {
        # qor_json call, the peers' statement
        "get": ("qor.get(text, key{})", "loads(text)[key]"),
        "get_number": ("qor.get_number(text, number_key{})", "loads(text)[number_key]"),
        "validate": ("qor.validate(text{})", "loads(text)"),
        "stringify": ("qor.stringify(text{})", "dumps(loads(text))"),
    }
    peer_names = list(modules)
    print("| document | bytes | operation | qor_json | qor_json, bytes | C API | bytes ÷ C API | qor_json, bytes, "
          "lenient | C export | bytes ÷ C export | lenient ÷ C export | " + " | ".join(peer_names) + " | "
          + " | ".join(f"{p} ÷ qor_json" for p in peer_names) + " |")
    print("|" + "---|" * (11 + 2 * len(peer_names)))
    for doc in docs:
        for operation, (ours, theirs) in operations.items():
            names = {"qor": qor_json, "text": doc.text, "key": doc.last_key, "number_key": doc.number_key}
            bytes_names = dict(names, text=doc.data)
            mine = best_ns(ours.format(""), names, options.min_time, options.repeat)
            mine_bytes = best_ns(ours.format(""), bytes_names, options.min_time, options.repeat)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
                lenient = best_ns(ours.format(", strict=False"), bytes_names, options.min_time, options.repeat)
            key = doc.number_key if operation == "get_number" else doc.last_key
            c_time = c_call_ns(c_timer, operation, doc, key, options.min_time, options.repeat)
            c_standard = c_call_ns(c_timer, operation, doc, key, options.min_time, options.repeat, standard=True)
            theirs_ns = {}
            for peer, (loads, dumps) in modules.items():
                peer_names_map = dict(names, loads=loads, dumps=dumps)
                theirs_ns[peer] = best_ns(theirs, peer_names_map, options.min_time, options.repeat)
            ratios = [f"{theirs_ns[p] / mine:.1f}" for p in peer_names]
            print(f"| {doc.name} | {len(doc.data)} | {operation} | {show_time(mine)} | {show_time(mine_bytes)} | "
                  f"{show_time(c_standard)} | {mine_bytes / c_standard:.2f} | {show_time(lenient)} | "
                  f"{show_time(c_time)} | {mine_bytes / c_time:.2f} | {lenient / c_time:.2f} | "
                  + " | ".join(show_time(theirs_ns[p]) for p in peer_names) + " | " + " | ".join(ratios) + " |")
            sys.stdout.flush()


def calls_in(seconds, threads, run):
    """Calls that `threads` threads complete together in `seconds`, each
    repeating `run`, which makes some calls and says how many."""
    counts = [0] * threads
    start = threading.Barrier(threads + 1)

    def work(slot):
        start.wait()
        stop = time.perf_counter() + seconds
        done = 0
        while time.perf_counter() < stop:
            done += run()
        counts[slot] = done

    workers = [threading.Thread(target=work, args=(slot,)) for slot in range(threads)]
    for worker in workers:
        worker.start()
    start.wait()
    for worker in workers:
        worker.join()
    return sum(counts)


def scalings(seconds, runs, slices=10):
    """Work of two threads against one, in the same time, for each of `runs`
    (name -> (setup, run)). They all take turns in short slices, so that
    other work on the machine, which comes and goes more slowly, weighs on
    each alike."""
    one = dict.fromkeys(runs, 0)
    two = dict.fromkeys(runs, 0)
    for _ in range(slices):
        for name, (setup, run) in runs.items():
            setup()
            one[name] += calls_in(seconds / slices, 1, run)
            two[name] += calls_in(seconds / slices, 2, run)
    return {name: two[name] / one[name] for name in runs}


def nothing():
    pass


def python_validate(data):
    def run():
        qor_json.validate(data)
        return 1

    return run


def c_validate(c_timer, data, batch):
    """`batch` validate calls of the C API straight from C; ctypes lets go
    of the GIL meanwhile."""

    def run():
        c_timer(C_STANDARD + C_OPERATIONS["validate"], data, len(data), b"", 0, batch, 1)
        return batch

    return run


def thread_table(c_timer, citm, seconds, rounds):
    """Two threads calling validate on citm_catalog.json against one, through
    the extension and, for reference, from C with no GIL at all: on a machine
    that other work shares, the C figure is what the two cores gave."""
    data = citm.data
    print(f"| round | Python: two threads ÷ one | C, no GIL: two threads ÷ one |")
    print("|---|---|---|")
    for round_number in range(1, rounds + 1):
        found = scalings(seconds, {"python": (nothing, python_validate(data)),
                                   "c": (nothing, c_validate(c_timer, data, 1))})
        print(f"| {round_number} | {found['python']:.2f} | {found['c']:.2f} |")
        sys.stdout.flush()


def threshold_table(c_timer, seconds, min_time, repeat):
    """One and two threads on texts of growing size, with the GIL held
    through the call and with it released."""
    sizes = [128, 512, 2048, 8192, 16384, 32768, 131072]
    held, released = 1 << 62, 0
    original = _extension._set_release_threshold(held)
    print("| text bytes | one thread, GIL held | one thread, GIL released | two threads ÷ one, held "
          "| two threads ÷ one, released | two threads ÷ one, C |")
    print("|---|---|---|---|---|---|")
    try:
        for size in sizes:
            data = generated_object(size)
            names = {"validate": qor_json.validate, "data": data}
            times = []
            for threshold in (held, released):
                _extension._set_release_threshold(threshold)
                times.append(show_time(best_ns("validate(data)", names, min_time, repeat)))
            batch = max(1, 100_000 // len(data))
            found = scalings(seconds, {
                "held": (lambda: _extension._set_release_threshold(held), python_validate(data)),
                "released": (lambda: _extension._set_release_threshold(released), python_validate(data)),
                "c": (nothing, c_validate(c_timer, data, batch)),
            })
            print(f"| {len(data)} | " + " | ".join(times) + f" | {found['held']:.2f} | {found['released']:.2f} | {found['c']:.2f} |")
            sys.stdout.flush()
    finally:
        _extension._set_release_threshold(original)
    print(f"\n(the extension releases the GIL from {original} bytes on)")


def ratio_table(docs, modules, c_timer, rounds, min_time):
    """get against the C calls and the peers, each round timing every way
    once in turn (best of three short loops): the lowest and highest ratio
    of the rounds."""
    ways = ["qor_json.get, str", "qor_json.get, bytes", "C API, standard", "C export, lenient"] + list(modules)
    print("| document | " + " | ".join(f"{way}: median" for way in ways) + " | bytes ÷ C API | bytes ÷ C export "
          "| lenient get ÷ C export | " + " | ".join(f"{peer} ÷ qor_json, str" for peer in modules) + " |")
    print("|" + "---|" * (len(ways) + 4 + len(modules)))
    for doc in (d for d in docs if d.name in ("small-100B", "twitter")):
        names = {"qor": qor_json, "text": doc.text, "data": doc.data, "key": doc.last_key}
        statements = {"qor_json.get, str": "qor.get(text, key)", "qor_json.get, bytes": "qor.get(data, key)",
                      "lenient": "qor.get(data, key, strict=False)"}
        statements.update({peer: f"{peer}_loads(text)[key]" for peer in modules})
        names.update({f"{peer}_loads": loads for peer, (loads, _) in modules.items()})
        times = {way: [] for way in list(statements) + ["C API, standard", "C export, lenient"]}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
            for _ in range(rounds):
                for way, statement in statements.items():
                    times[way].append(best_ns(statement, names, min_time, 3))
                times["C API, standard"].append(c_call_ns(c_timer, "get", doc, doc.last_key, min_time, 3, True))
                times["C export, lenient"].append(c_call_ns(c_timer, "get", doc, doc.last_key, min_time, 3))

        def spread(top, bottom):
            found = sorted(a / b for a, b in zip(times[top], times[bottom]))
            return f"{found[0]:.2f} to {found[-1]:.2f}"

        medians = [show_time(sorted(times[way])[len(times[way]) // 2]) for way in ways]
        print(f"| {doc.name} | " + " | ".join(medians) + f" | {spread('qor_json.get, bytes', 'C API, standard')} | "
              f"{spread('qor_json.get, bytes', 'C export, lenient')} | {spread('lenient', 'C export, lenient')} | "
              + " | ".join(spread(peer, "qor_json.get, str") for peer in modules) + " |")
        sys.stdout.flush()


def machine():
    model = "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")
    versions = []
    for name in PEERS:
        try:
            versions.append(f"{name} {importlib.import_module(name).__version__}")
        except (ImportError, AttributeError):
            versions.append(f"{name} missing")
    return (f"{model}, {os.cpu_count()} CPUs, load average {load:.2f}; CPython {platform.python_version()} "
            f"({sys.executable}), qor_json through its {qor_json.backend} on its {qor_json.kernel} kernel, "
            + ", ".join(versions))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--c-call", required=True, type=Path, help="the shared library built from c_call.c")
    parser.add_argument("--corpus", type=Path, required=True, help="directory of the benchmark documents (run.sh gives it)")
    parser.add_argument("--min-time", type=float, default=0.05, help="seconds per timed loop (default 0.05)")
    parser.add_argument("--repeat", type=int, default=5, help="loops per figure; the best counts (default 5)")
    parser.add_argument("--thread-seconds", type=float, default=2.0, help="seconds per thread run (default 2)")
    parser.add_argument("--thread-rounds", type=int, default=3, help="rounds of the two-thread run (default 3)")
    parser.add_argument("--ratio-rounds", type=int, default=15, help="rounds of the ratio table (default 15)")
    parser.add_argument("--only", choices=["calls", "threads", "threshold", "ratios"], help="print one table alone")
    options = parser.parse_args()
    if qor_json.backend != "extension":
        sys.exit("qor_json answers through its ctypes binding here: the benchmark is for the extension")

    c_timer = ctypes.CDLL(str(options.c_call)).qor_bench_c_call
    c_timer.restype = ctypes.c_double
    c_timer.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int64, ctypes.c_char_p, ctypes.c_int64,
                        ctypes.c_int64, ctypes.c_int]
    docs = documents(options.corpus)

    print(machine() + "\n")
    if options.only in (None, "calls"):
        call_table(docs, peers(), c_timer, options)
        print()
    if options.only in (None, "threads"):
        citm = next(doc for doc in docs if doc.name == "citm_catalog")
        thread_table(c_timer, citm, options.thread_seconds, options.thread_rounds)
        print()
    if options.only in (None, "threshold"):
        threshold_table(c_timer, options.thread_seconds, options.min_time, options.repeat)
        print()
    if options.only in (None, "ratios"):
        ratio_table(docs, peers(), c_timer, options.ratio_rounds, options.min_time / 5)


if __name__ == "__main__":
    main()
