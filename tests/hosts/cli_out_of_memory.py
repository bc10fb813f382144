#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""qor-json when the heap refuses an answer: the answers made before it are
written, then one message naming the input, and the status is 2.

The heap is the preloaded refuse_sizes.c, refusing blocks of 400,000 bytes
up to 1 MiB. Of the command's blocks only the room for the decoded answer to a
600 KB string with an escape is one of those (its input block is 1 MiB, its output block
256 KiB, the buffer of the values it prints 64 KiB until a value needs more),
and the lines before that string sit in the same input block, so that their
answers are still in the output buffer when the heap refuses.

Usage: cli_out_of_memory.py QOR_JSON REFUSE_SIZES_LIBRARY"""
import os
import subprocess
import sys
import tempfile

command, library = sys.argv[1:]
# The escape makes the command decode the string into its buffer; one
# without would be printed from the text as it stands.
big = b'"\\t' + b"y" * 600_000 + b'"'
short_lines = b"".join(b'{"t":"t%d","s":"s%d"}\n' % (i, i) for i in range(1000))

with tempfile.TemporaryDirectory() as place:
    def write(name, content):
        path = os.path.join(place, name)
        with open(path, "wb") as file:
            file.write(content)
        return path

    lines = write("lines.ndjson", short_lines + b'{"t":"t","s":' + big + b"}\n" + b'{"s":"after"}\n')
    first, second = write("first.json", b'{"s":"one"}'), write("second.json", b'{"s":"two"}')
    big_file, last = write("big.json", b'{"s":' + big + b"}"), write("last.json", b'{"s":"last"}')
    line_message = b"qor-json: " + lines.encode() + b": line 1001: out of memory\n"
    cases = [
        (["--lines", "get-string", "s", lines], b"".join(b"s%d\n" % i for i in range(1000)), line_message),
        # The line refused after its first field was written: that part is
        # dropped too.
        (["--lines", "fields", "-p", "/t", "-p", "/s", lines],
         b"".join(b"t%d\ts%d\n" % (i, i) for i in range(1000)), line_message),
        # One text per FILE: the FILEs before are answered, the run stops.
        (["get-string", "s", first, second, big_file, last], b"one\ntwo\n",
         b"qor-json: " + big_file.encode() + b": out of memory\n"),
    ]
    failures = []
    for args, out, err in cases:
        run = subprocess.run([command, *args], capture_output=True,
                             env=dict(os.environ, LD_PRELOAD=library, QOR_REFUSED_SIZES="400000-1048576"))
        if (run.returncode, run.stdout, run.stderr) != (2, out, err):
            failures.append(f"{args[:3]}: got {run.returncode}, {len(run.stdout)} bytes out "
                            f"(the last: {run.stdout[-40:]!r}), {run.stderr!r}")

for failure in failures:
    print("FAIL", failure)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
