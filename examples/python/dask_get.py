#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Pull one member out of every record of a JSON Lines data set on a Dask cluster.

    python3 dask_get.py [--scheduler ADDRESS] [--workers N] [--blocksize SIZE] [--lenient] KEY PATH...

Prints the same lines as ``qor-json --lines get KEY FILE...`` on the same
files: for each record, in input order, the member as compact JSON, or an
empty line when the record has no such member or is not JSON (their count
ends the run on standard error). ``--lenient`` reads the records as
qor_json's exports do, as ``qor-json --lenient`` does.

PATH is a file, a glob (``'logs/*.ndjson'``, quoted so that the glob is
Dask's) or a directory, which stands for its ``*.ndjson`` files; the files of
a glob or a directory are taken in name order. Any file system that fsspec
knows works (``s3://bucket/logs/*.ndjson`` with s3fs installed).

The files are cut into blocks of about SIZE bytes at line ends. The workers
read the blocks themselves, split them into records and answer each record
with ``qor_json.get``. Records stay bytes from file to output, so the answers
come back byte for byte, whatever the encoding; a CR before the LF is dropped
as ``qor-json --lines`` drops it.

Without --scheduler and without DASK_SCHEDULER_ADDRESS the script starts a
local cluster of worker processes (N of them, by default one per core). With
either, it runs on that cluster. Then every worker must be able to import
``qor_json`` (install the package on each, like any other dependency of the
tasks), and the workers and this machine must all see PATH at the same name:
shared storage, or an object store URL.
"""
import argparse
import logging
import os
import sys

import dask
import dask.bag
from dask.bytes import read_bytes
from distributed import Client
from fsspec.core import url_to_fs

import qor_json


def records_of(block):
    """The records of one block of a file, without their line ends.

    A block ends at a line end or at the end of its file, so a last line
    without LF is still a record. A block can be empty: the part of a file
    that lies inside a line longer than the block size.
    """
    lines = block.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def answer_line(record, key, strict):
    """The output line for one record: the member, or nothing on a miss or
    for a record that is not JSON; and whether it is not."""
    try:
        member = qor_json.get(record, key, strict=strict)
    except qor_json.JSONDecodeError:
        return b"\n", True
    return (b"" if member is None else member) + b"\n", False


def blocks_of(path, blocksize):
    """Lazy blocks of the files at PATH, file after file, in order."""
    fs, _ = url_to_fs(path)
    if fs.isdir(path):
        path = path.rstrip("/") + "/*.ndjson"
    _, blocks_per_file = read_bytes(path, delimiter=b"\n", blocksize=blocksize, sample=False)
    return [block for file_blocks in blocks_per_file for block in file_blocks]


def connect(address, workers):
    """A client of the cluster at ADDRESS, or of a new local cluster."""
    address = address or dask.config.get("scheduler-address", None)
    if address:
        return Client(address)
    return Client(n_workers=workers, threads_per_worker=1, dashboard_address=None)


def worker_backend():
    # Runs on each worker: fails there when the package is not installed.
    import qor_json

    return qor_json.backend


def hush_logs():
    """Lets only critical messages of Dask's own through, in this process."""
    logging.getLogger("distributed").setLevel(logging.CRITICAL)


def fail(message):
    """Stops with one line on stderr and status 2, as qor-json does on a usage error."""
    print(f"dask_get: {message}", file=sys.stderr)
    sys.exit(2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("key", help="the member to get")
    parser.add_argument("paths", nargs="+", metavar="path", help="a file, a glob or a directory")
    parser.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://scheduler:8786")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster")
    parser.add_argument("--blocksize", default="64 MiB", help="bytes per block (default: 64 MiB)")
    parser.add_argument("--lenient", action="store_true", help="read as qor_json's exports do")
    args = parser.parse_args()
    if args.workers is not None and args.workers < 1:
        # A local cluster of no workers would wait for one forever.
        fail(f"--workers {args.workers}: a local cluster needs 1 worker or more")
    # The key as the bytes that were typed, as qor-json takes it.
    key = os.fsencode(args.key)

    try:
        blocks = [block for path in args.paths for block in blocks_of(path, args.blocksize)]
    except OSError as error:  # a missing file; a glob or a directory with no data files
        fail(f"{error.filename}: {error.strerror}" if error.filename else str(error))
    with connect(args.scheduler, args.workers) as client:
        backends = client.run(worker_backend)  # {worker address: backend}
        through = ", ".join(sorted(set(backends.values())))
        print(f"dask_get: {len(backends)} workers, qor_json through {through}", file=sys.stderr)
        if not blocks:  # only empty files
            return
        records = dask.bag.from_delayed([dask.delayed(records_of)(block) for block in blocks])
        answers = records.map(answer_line, key, not args.lenient)
        # One future per block, all running at once; each is written and
        # released in turn, so the output keeps the input's order and this
        # process holds one block's answers at a time.
        out = sys.stdout.buffer
        futures = client.compute(answers.to_delayed())
        answered = not_json = 0
        try:
            for future in futures:
                lines = future.result()
                out.writelines(line for line, _ in lines)
                answered += len(lines)
                not_json += sum(bad for _, bad in lines)
                future.release()
            out.flush()
        except BrokenPipeError:
            # The reader went away (`| head`): stop quietly, as qor-json
            # does. The blocks still running are cancelled, with the
            # workers' logs hushed, as a cancelled task logs its inputs
            # gone; stdout goes to devnull so that the flush at exit is
            # quiet too.
            client.run(hush_logs)
            hush_logs()
            client.cancel(futures)
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            sys.exit(2)
        if not_json:
            print(f"dask_get: {not_json} of {answered} records are not JSON; their lines are empty", file=sys.stderr)


if __name__ == "__main__":
    main()
