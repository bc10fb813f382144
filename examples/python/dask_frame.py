#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Group the records of a JSON Lines data set by one field and sum another, on a Dask cluster.

    python3 dask_frame.py [--scheduler ADDRESS] [--workers N] [--blocksize SIZE]
                          [--lenient] --by POINTER --value POINTER PATH...

Reads the two fields of every record into a ``dask.dataframe`` (one
partition per block, each made by ``qor_json.columns``), groups the records
by the first and prints, as CSV sorted by group, how many records of each
group have a number at the second, their sum and their mean:

    by,count,sum,mean
    en,2,7.0,3.5

POINTER is a JSON Pointer (``/user/lang``, ``/entities/hashtags/0/text``).
A group is the field's text: a string as it is, any other value as its
compact JSON; records without the field belong to no group. A value that is
not a number is not counted. Records are read as standard JSON: fractions
such as 4.5 count as written, and a record that is not JSON has neither
field; ``--lenient`` reads them as qor_json's exports do.

PATH, --scheduler and --workers are as for dask_get.py: a file, a glob or a
directory of ``*.ndjson`` files on any file system that fsspec knows; a
local cluster of N worker processes unless a scheduler is named (then every
worker needs the qor_json package installed).
"""
import argparse
import json
import sys

import dask
import dask.dataframe
import pandas

import qor_json
# What runs on this machine alone; what the workers run is defined here,
# so that it travels with the tasks.
from dask_get import blocks_of, connect

GROUP, VALUE = "by", "value"


def fail(message):
    """Stops with one line on stderr and status 2."""
    print(f"dask_frame: {message}", file=sys.stderr)
    sys.exit(2)


def worker_backend():
    # Runs on each worker: fails there when the package is not installed.
    import qor_json

    return qor_json.backend


def group_text(value):
    """A group key from a field's value: one column of one type, so that
    groups sort."""
    if value is None or isinstance(value, str):
        return value
    return json.dumps(value, separators=(",", ":"))


def block_frame(block, by, value, strict):
    """The block's records as a pandas DataFrame of the two fields."""
    # A record that is not JSON counts in no group.
    found = qor_json.columns(block, [by, value], strict=strict, errors="ignore")
    groups = [group_text(field) for field in found[by]]
    numbers = [field if isinstance(field, (int, float)) and not isinstance(field, bool) else None
               for field in found[value]]
    return pandas.DataFrame({GROUP: pandas.Series(groups, dtype=object),
                             VALUE: pandas.Series(numbers, dtype="float64")})


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="+", metavar="path", help="a file, a glob or a directory")
    parser.add_argument("--by", required=True, help="pointer of the field to group by, e.g. /user/lang")
    parser.add_argument("--value", required=True, help="pointer of the number to sum, e.g. /retweet_count")
    parser.add_argument("--lenient", action="store_true", help="read as qor_json's exports do")
    parser.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://scheduler:8786")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster (1 or more)")
    parser.add_argument("--blocksize", default="64 MiB", help="bytes per block (default: 64 MiB)")
    args = parser.parse_args()
    if args.workers is not None and args.workers < 1:
        fail(f"--workers {args.workers}: a local cluster needs 1 worker or more")
    for pointer in (args.by, args.value):
        try:
            qor_json.parse_pointer(pointer)
        except ValueError as error:
            fail(str(error))
    try:
        blocks = [block for path in args.paths for block in blocks_of(path, args.blocksize)]
    except OSError as error:
        fail(f"{error.filename}: {error.strerror}" if error.filename else str(error))

    strict = not args.lenient
    meta = block_frame(b"", args.by, args.value, strict)
    with connect(args.scheduler, args.workers) as client:
        backends = client.run(worker_backend)
        through = ", ".join(sorted(set(backends.values())))
        print(f"dask_frame: {len(backends)} workers, qor_json through {through}", file=sys.stderr)
        parts = [dask.delayed(block_frame)(block, args.by, args.value, strict) for block in blocks]
        frame = dask.dataframe.from_delayed(parts, meta=meta) if parts else dask.dataframe.from_pandas(meta, 1)
        summary = frame.groupby(GROUP)[VALUE].agg(["count", "sum", "mean"]).compute()
    summary.sort_index().to_csv(sys.stdout, index_label="by")


if __name__ == "__main__":
    main()
