#!/usr/bin/env python3
"""The qor-json command run as a subprocess: answers, exit codes, messages."""
import os
import subprocess
import sys
import tempfile

# The command, behind its emulator in a cross build (wine for Windows), then
# the examples folder.
*CLI, EXAMPLES = sys.argv[1:]
failures = []


def run(args, stdin=b""):
    p = subprocess.run([*CLI, *args], input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def expect(args, stdin, status, out=None, err=None):
    got_status, got_out, got_err = run(args, stdin)
    ok = got_status == status and (out is None or got_out == out) and (err is None or err in got_err)
    if not ok:
        failures.append(f"{args} {stdin!r}: got {got_status} {got_out!r} {got_err!r}")


def expect_message(args, subject, stdin=b""):
    """Status 2 and one line on stderr: qor-json, the subject, a reason."""
    status, _, err = run(args, stdin)
    prefix = b"qor-json: " + subject + b": "
    if status != 2 or not err.startswith(prefix) or len(err) <= len(prefix) + 1 or err.count(b"\n") != 1:
        failures.append(f"{args}: wanted status 2 and one line 'qor-json: {subject.decode()}: reason', "
                        f"got {status} {err!r}")


# Every operation's answer and exit status.
doc = b'{"a":[1, 2],"s":"x\\ty","n":-7,"b":false, "e":""}'
for args, status, out in [
    (["validate"], 0, b"1\n"),
    (["stringify"], 0, b'{"a":[1,2],"s":"x\\ty","n":-7,"b":false,"e":""}\n'),
    (["type"], 0, b"object\n"),
    (["count"], 0, b"11\n"),
    (["array-len"], 0, b"-1\n"),
    (["object-len"], 0, b"5\n"),
    (["has-key", "a"], 0, b"1\n"),
    (["has-key", "z"], 1, b"0\n"),
    (["get", "a"], 0, b"[1,2]\n"),
    (["get", "z"], 1, b"\n"),
    (["get", "e"], 0, b'""\n'),
    (["get-string", "s"], 0, b"x\ty\n"),
    (["get-string", "a"], 0, b"\n"),
    (["get-number", "n"], 0, b"-7\n"),
    (["get-bool", "b"], 0, b"0\n"),
    (["get-bool", "n"], 0, b"-1\n"),
]:
    expect(args, doc, status, out)

expect(["validate"], b"[1 2]", 1, b"0\n")
expect(["array-get", "1"], b"[10,20]", 0, b"20\n")
expect(["array-get", "2"], b"[10,20]", 1, b"\n")
expect(["array-get", "-1"], b"[10,20]", 1, b"\n")
expect(["array-len"], b"[10,20]", 0, b"2\n")

# The text is passed whole: NUL bytes stay inside it.
expect(["get-string", "k"], b'{"k":"a\0b"}', 0, b"ab\n")
expect(["validate"], b"[1]\0", 1, b"0\n")
expect(["stringify"], b'["a\0b"]', 0, b'["ab"]\n')
# Bytes pass unchanged both ways, also where a text-mode stream would end the
# input (0x1A) or turn a line feed into CR LF.
expect(["get-string", "k"], b'{"k":"a\x1ab\\nc"}', 0, b"a\x1ab\nc\n")

# From a file, from "-" (standard input), and the shipped example.
with tempfile.NamedTemporaryFile(delete=False) as f:
    f.write(b'{"x":true}')
expect(["get", "x", f.name], b"", 0, b"true\n")
os.unlink(f.name)
expect(["get", "x", "-"], b'{"x":[]}', 0, b"[]\n")
expect(["get", "customer", os.path.join(EXAMPLES, "order.json")], b"", 0, b'"Ada Lovelace"\n')

# Usage errors and unreadable input: one line on stderr naming the argument
# or file at fault and the reason, status 2.
for args, subject in [
    ([], None),
    (["frobnicate"], b"frobnicate"),
    (["--frobnicate", "get"], b"--frobnicate"),
    (["get"], b"get"),
    (["array-get", "x1"], b"x1"),
    (["array-get", "4294967296"], b"4294967296"),
    (["type", "a", "b"], b"b"),
]:
    status, out, err = run(args)
    named = subject is None or err.startswith(b"qor-json: " + subject + b": ")
    if status != 2 or out != b"" or not named or b"--help" not in err or err.count(b"\n") != 1:
        failures.append(f"usage error {args}: got {status} {err!r}")

expect_message(["type", "/nonexistent/file.json"], b"/nonexistent/file.json")
with tempfile.TemporaryDirectory() as directory:
    expect_message(["type", directory], directory.encode())

status, out, _ = run(["--help"])
if status != 0:
    failures.append(f"--help: status {status}")
for name in [b"validate", b"stringify", b"type", b"count", b"array-len", b"object-len", b"has-key",
             b"get", b"get-string", b"get-number", b"get-bool", b"array-get"]:
    if b"\n  " + name + b" " not in out:
        failures.append(f"--help does not list {name!r}")
if b"under the lenient rules" not in out:
    failures.append("--help promises more than the lenient reading of validate")

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
