# SPDX-License-Identifier: MIT
"""The Dask DataFrame example (examples/python/dask_frame.py) on a local
cluster of two worker processes, checked against pandas on the same data
read by Python's json module.

Usage: dask_frame_example.py EXAMPLE WORK_DIR

The data set is written into WORK_DIR: files cut by the example into blocks
of a few hundred bytes, with nested fields, fractions and exponents, escapes
(which standard JSON decodes), records missing either field, values that are
not numbers, lines that are not JSON, empty lines and CR LF ends.
"""
import io
import json
import math
import os
import random
import shutil
import subprocess
import sys

import pandas

example, work = sys.argv[1:]
BLOCKSIZE = 300
BY, VALUE = "/user/lang", "/stats/0/n"

rng = random.Random(22)  # a fixed random start
LANGS = ["en", "fr", "caf\\u00e9", "日本", "a\\/b", "ja"]


def record():
    roll = rng.random()
    if roll < 0.05:
        return '{"user":{"lang":"en"}, "stats":[{"n":'  # cut short: not JSON
    if roll < 0.08:
        return ""
    user = f'{{"lang":"{rng.choice(LANGS)}","id":{rng.randrange(10**6)}}}' if rng.random() < 0.9 else '{"id":1}'
    number = rng.choice([str(rng.randrange(-50, 50)), f"{rng.uniform(-10, 10):.3f}", "1.5e2", "-0", '"7"', "null",
                         "true", "12345678901234567890"])
    stats = f'[{{"n":{number}}},{{"n":1}}]' if rng.random() < 0.9 else "[]"
    return f'{{ "user" : {user}, "stats" : {stats}, "text": "x\\ty" }}'


data = os.path.join(work, "data")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(data)
lines = []
for part in range(3):
    chunk = [record() for _ in range(rng.randrange(50, 120))]
    lines += chunk
    ends = [rng.choice(["\n", "\r\n"]) for _ in chunk]
    with open(os.path.join(data, f"part-{part}.ndjson"), "wb") as f:
        f.write("".join(line + end for line, end in zip(chunk, ends)).encode())


def field(value, pointer):
    for token in pointer.split("/")[1:]:
        if isinstance(value, dict) and token in value:
            value = value[token]
        elif isinstance(value, list) and token.isdigit() and int(token) < len(value):
            value = value[int(token)]
        else:
            return None
    return value


def group_text(value):
    if value is None or isinstance(value, str):
        return value
    return json.dumps(value, separators=(",", ":"))


rows = []
for line in lines:
    try:
        value = json.loads(line)
    except ValueError:
        continue
    number = field(value, VALUE)
    is_number = isinstance(number, (int, float)) and not isinstance(number, bool)
    rows.append((group_text(field(value, BY)), float(number) if is_number else None))
frame = pandas.DataFrame(rows, columns=["by", "value"])
expected = frame.groupby("by")["value"].agg(["count", "sum", "mean"]).sort_index()

env = dict(os.environ, DASK_TEMPORARY_DIRECTORY=work)
env.pop("DASK_SCHEDULER_ADDRESS", None)
run = subprocess.run([sys.executable, example, "--workers", "2", "--blocksize", str(BLOCKSIZE),
                      "--by", BY, "--value", VALUE, data], capture_output=True, env=env, timeout=300)
if run.returncode != 0:
    sys.exit(f"{example}: exit {run.returncode}\n{run.stderr.decode(errors='replace')}")
backend = os.environ["QOR_JSON_BACKEND"]
if f"dask_frame: 2 workers, qor_json through {backend}\n".encode() not in run.stderr:
    sys.exit(f"{example}: wanted 2 workers answering through {backend}:\n{run.stderr.decode(errors='replace')}")
got = pandas.read_csv(io.BytesIO(run.stdout), index_col="by", keep_default_na=False, na_values={"mean": [""]})
if list(got.index) != list(expected.index) or list(got["count"]) != list(expected["count"]):
    sys.exit(f"{example}: groups and counts differ from pandas'\ngot:\n{got}\nexpected:\n{expected}")
for column in ("sum", "mean"):
    for group, mine, theirs in zip(got.index, got[column], expected[column]):
        if not (math.isnan(mine) and math.isnan(theirs)) and not math.isclose(mine, theirs, rel_tol=1e-9,
                                                                               abs_tol=1e-9):
            sys.exit(f"{example}: {column} of {group!r}: {mine}, pandas {theirs}")
print(f"{len(lines)} lines in 3 files, {len(expected)} groups: the same counts, sums and means as pandas")
