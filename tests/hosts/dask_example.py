# SPDX-License-Identifier: MIT
"""The Dask example (examples/python/dask_get.py) on a local cluster of two
worker processes must print, byte for byte, what `qor-json --lenient --lines get` prints
for the same files.

Usage: dask_example.py QOR_JSON_COMMAND EXAMPLE WORK_DIR

The data set is written into WORK_DIR: files cut by the example into blocks
of a few hundred bytes, so that records meet block ends in every way, among
them a line longer than a block, CR LF and LF ends, a last line without LF,
spaces to compact, a miss, lines that are not JSON or are empty, invalid
UTF-8 and NUL bytes, an empty file, and a file that is not *.ndjson, which
the example must leave out when it is given the directory. Then what a user
can get wrong: no workers, a missing file, a glob or directory with no data.
"""
import os
import shutil
import subprocess
import sys

import qor_json

qor_json_command, example, work = sys.argv[1:]
BLOCKSIZE = 400
KEY = b"id"

# One record of each kind; {n} tells the copies apart. A string cut short
# runs to the end of its line, so a CR left there would show in the answer.
RECORDS = [
    b'{"id":{n},"v":"x"}',
    b'{ "v" : [1, 2] , "id" : { "n" : {n} , "s" : "a b" } }',
    b'{"id":"caf\xc3\xa9 \xff\xfe {n}","tail":true}',
    b'{"id":"nul \x00 {n}"}',
    b'{"other":{n}}',
    b"not json {n}",
    b'{"id":"cut short {n}',
    b"",
    b'{"id":"' + b"p" * (3 * BLOCKSIZE) + b'{n}"}',
]


def data_file(first, count, last_newline=True):
    lines = [RECORDS[i % len(RECORDS)].replace(b"{n}", str(i).encode()) for i in range(first, first + count)]
    ends = [b"\r\n" if i % 3 == 0 else b"\n" for i in range(count)]
    text = b"".join(line + end for line, end in zip(lines, ends))
    return text if last_newline else text[: -len(ends[-1])]


data = os.path.join(work, "data")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(data)
files = {
    "part-0.ndjson": data_file(0, 40),
    "part-1.ndjson": data_file(40, 3),
    "part-2.ndjson": b"",
    "part-3.ndjson": data_file(43, 36, last_newline=False),
    "notes.txt": b'{"id":"not part of the data set"}\n',
}
for name, content in files.items():
    with open(os.path.join(data, name), "wb") as f:
        f.write(content)
records = 40 + 3 + 36
ndjson = sorted(os.path.join(data, name) for name in files if name.endswith(".ndjson"))

# The standard reading, which the example reads by default; a line that is
# not JSON gets an empty line.
command = subprocess.run([qor_json_command, "--strict", "--lines", "get", KEY, *ndjson], capture_output=True)
if command.returncode not in (0, 1):
    sys.exit(f"qor-json --lines get: exit {command.returncode}\n{command.stderr.decode(errors='replace')}")
expected = command.stdout
lines = expected.split(b"\n")
misses = lines.count(b"") - 1
if lines[-1] != b"" or len(lines) - 1 != records or not 0 < misses < records:
    sys.exit(f"qor-json --lines printed {len(lines) - 1} lines, {misses} of them empty, for {records} records")

env = dict(os.environ, DASK_TEMPORARY_DIRECTORY=work)
env.pop("DASK_SCHEDULER_ADDRESS", None)
run = subprocess.run(
    [sys.executable, example, "--workers", "2", "--blocksize", str(BLOCKSIZE), KEY, data],
    capture_output=True, env=env)
if run.returncode != 0:
    sys.exit(f"{example}: exit {run.returncode}\n{run.stderr.decode(errors='replace')}")
backend = os.environ["QOR_JSON_BACKEND"]
if f"dask_get: 2 workers, qor_json through {backend}\n".encode() not in run.stderr:
    sys.exit(f"{example}: wanted 2 workers answering through {backend}:\n{run.stderr.decode(errors='replace')}")
not_json = sum(not qor_json.validate(RECORDS[i % len(RECORDS)].replace(b"{n}", str(i).encode()))
               for i in range(records))
if f"dask_get: {not_json} of {records} records are not JSON; their lines are empty\n".encode() not in run.stderr:
    sys.exit(f"{example}: wanted the count of the {not_json} records that are not JSON:\n"
             f"{run.stderr.decode(errors='replace')}")
if run.stdout != expected:
    got = run.stdout.split(b"\n")
    at = next((i for i, (a, b) in enumerate(zip(got, lines)) if a != b), min(len(got), len(lines)))
    sys.exit(f"{example}: {len(got) - 1} lines, {len(lines) - 1} expected; first difference at line {at + 1}:\n"
             f"  got      {got[at] if at < len(got) else b'(none)'!r:.200}\n"
             f"  expected {lines[at] if at < len(lines) else b'(none)'!r:.200}")
print(f"{records} records in {len(ndjson)} files: the same {len(expected)} bytes as qor-json --lines")

# A reader that went away before the first answer (`| head` done early): a
# quiet stop with status 2, as qor-json gives, not a traceback.
read_end, write_end = os.pipe()
os.close(read_end)
run = subprocess.run(
    [sys.executable, example, "--workers", "2", "--blocksize", str(BLOCKSIZE), KEY, data],
    stdout=write_end, stderr=subprocess.PIPE, env=env)
os.close(write_end)
stderr = run.stderr.decode(errors="replace")
if run.returncode != 2 or "Traceback" in stderr or "Error" in stderr:
    sys.exit(f"{example} into a closed pipe: exit {run.returncode}, wanted 2 and no error:\n{stderr}")
print("into a closed pipe: a quiet stop, status 2")

# What a user can get wrong gets one line naming it and status 2, not a
# hang (no workers) or a traceback.
empty_dir = os.path.join(work, "empty")
os.makedirs(empty_dir)
for arguments, named in [
    (["--workers", "0", KEY, data], b"--workers 0"),
    ([KEY, os.path.join(work, "missing.ndjson")], b"missing.ndjson: No such file or directory"),
    ([KEY, os.path.join(data, "none-*.ndjson")], b"none-*.ndjson resolved to no files"),
    ([KEY, empty_dir], b"empty/*.ndjson resolved to no files"),
]:
    run = subprocess.run([sys.executable, example, *arguments], capture_output=True, env=env, timeout=120)
    lines = run.stderr.splitlines()
    if run.returncode != 2 or len(lines) != 1 or named not in lines[0]:
        sys.exit(f"{example} {arguments}: exit {run.returncode}, wanted 2 and one line naming {named!r}:\n"
                 f"{run.stderr.decode(errors='replace')}")
print("a bad argument or path: one line, status 2")
