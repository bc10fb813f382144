#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The qor-json command run as a subprocess: answers, exit codes, messages,
and the --lines mode's contract (answer N for line N, in bounded memory)."""
import os
import subprocess
import sys
import tempfile
import threading

# The command, behind its emulator in a cross build (wine for Windows), then
# the examples folder.
*CLI, EXAMPLES = sys.argv[1:]
EMULATED = len(CLI) > 1
failures = []
scratch = tempfile.TemporaryDirectory()


def run(args, stdin=b""):
    p = subprocess.run([*CLI, *args], input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def expect(args, stdin, status, out=None, err=None):
    got_status, got_out, got_err = run(args, stdin)
    ok = got_status == status and (out is None or got_out == out) and (err is None or err in got_err)
    if not ok:
        failures.append(f"{args} {stdin[:80]!r}: got {got_status} {got_out[:200]!r} {got_err!r}")
    return got_out, got_err


def write_file(name, content):
    path = os.path.join(scratch.name, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


def expect_message(args, subject, stdin=b""):
    """Status 2 and one line on stderr: qor-json, the subject, a reason."""
    status, _, err = run(args, stdin)
    prefix = b"qor-json: " + subject + b": "
    if status != 2 or not err.startswith(prefix) or len(err) <= len(prefix) + 1 or err.count(b"\n") != 1:
        failures.append(f"{args}: wanted status 2 and one line 'qor-json: {subject.decode()}: reason', "
                        f"got {status} {err!r}")


# ---- One text per run --------------------------------------------------------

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

# The text is passed whole: NUL bytes stay inside it, and line breaks of a
# decoded string print as they are.
expect(["get-string", "k"], b'{"k":"a\0b"}', 0, b"ab\n")
expect(["validate"], b"[1]\0", 1, b"0\n")
expect(["stringify"], b'["a\0b"]', 0, b'["ab"]\n')
expect(["get-string", "k"], b'{"k":"a\\nb\\\\"}\n', 0, b"a\nb\\\n")
# Bytes pass unchanged both ways, also where a text-mode stream would end the
# input (0x1A) or turn a line feed into CR LF.
expect(["get-string", "k"], b'{"k":"a\x1ab\\nc"}', 0, b"a\x1ab\nc\n")

# From a file, from "-" (standard input), and the shipped example.
one = write_file("one.json", b'{"x":true}')
expect(["get", "x", one], b"", 0, b"true\n")
expect(["get", "x", "-"], b'{"x":[]}', 0, b"[]\n")
expect(["get", "customer", os.path.join(EXAMPLES, "order.json")], b"", 0, b'"Ada Lovelace"\n')

# ---- One text per line (--lines) ---------------------------------------------

# Each operation over the same lines: a CR before an LF is dropped (the
# unterminated string of line 6 would end in it), a CR elsewhere stays (line
# 7); an empty line, a line that is not JSON, NUL bytes (line 5) and invalid
# UTF-8 (line 6) are answered like any text; the last line has no LF.
lines = (b'{"a":[1, 2],"s":"x\\ty\\nz\\\\w","n":-7,"b":true}\n'
         b'[10,20]\r\n'
         b'\n'
         b'not json\n'
         b'{"a":"p\0q"}\n'
         b'{"a":"\xff\xfe","k":"v\r\n'
         b'{"k":"a\rb"}\n'
         b'{"a":{"b" : 1}}')
for args, out in [
    (["validate"], b"1\n1\n0\n0\n1\n0\n1\n1\n"),
    (["stringify"], b'{"a":[1,2],"s":"x\\ty\\nz\\\\w","n":-7,"b":true}\n[10,20]\nnull\nnull\n'
                    b'{"a":"pq"}\n{"a":"\xff\xfe","k":"v"}\n{"k":"a\\rb"}\n{"a":{"b":1}}\n'),
    (["type"], b"object\narray\nnull\nnull\nobject\nobject\nobject\nobject\n"),
    (["count"], b"9\n3\n1\n1\n3\n5\n3\n3\n"),
    (["array-len"], b"-1\n2\n-1\n-1\n-1\n-1\n-1\n-1\n"),
    (["object-len"], b"4\n-1\n-1\n-1\n1\n2\n1\n1\n"),
    (["has-key", "a"], b"1\n0\n0\n0\n1\n1\n0\n1\n"),
    (["get", "a"], b'[1,2]\n\n\n\n"pq"\n"\xff\xfe"\n\n{"b":1}\n'),
    (["get-string", "s"], b"x\ty\\nz\\\\w\n\n\n\n\n\n\n\n"),
    (["get-string", "k"], b"\n\n\n\n\nv\na\\rb\n\n"),
    (["get-number", "n"], b"-7\n0\n0\n0\n0\n0\n0\n0\n"),
    (["get-bool", "b"], b"1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n"),
    (["array-get", "1"], b"\n20\n\n\n\n\n\n\n"),
]:
    # Misses and zeros are answers: the run's status is 0.
    expect(["--lines", *args], lines, 0, out)

# The flag also goes after OP; no input at all is no lines.
expect(["get", "--lines", "a"], b'{"a":1}\n{"a":2}\n', 0, b"1\n2\n")
expect(["--lines", "type"], b"", 0, b"")

# Lines across read boundaries, from a file (read in blocks) and from a pipe,
# with one line longer than the 1 MiB block in the middle.
records = [b'{"i":%d,"pad":"%s"}\n' % (i, b"x" * (i * 37 % 300)) for i in range(20000)]
records[9000] = b'{"i":-1,"pad":"' + b"y" * (3 << 20) + b'"}\n'
many = b"".join(records)
many_answers = b"".join(b"%d\n" % (-1 if i == 9000 else i) for i in range(20000))
many_path = write_file("many.ndjson", many)
expect(["--lines", "get", "i", many_path], b"", 0, many_answers)
expect(["--lines", "get", "i"], many, 0, many_answers)
long_answer, _ = expect(["--lines", "get-string", "pad", many_path], b"", 0)
if long_answer.split(b"\n")[9000] != b"y" * (3 << 20):
    failures.append("--lines get-string: the line longer than the block is not answered whole")

# Several files one after the other, "-" among them; a last line without LF
# stays a line of its own. A missing file or a directory gets one message
# naming it, the others are still read, and the status is 2.
first = write_file("first.ndjson", b'{"n":1}\n{"n":2}')
second = write_file("second.ndjson", b'{"n":3}\n')
missing = os.path.join(scratch.name, "missing.ndjson")
expect(["--lines", "get-number", "n", first, "-", second], b'{"n":9}\n', 0, b"1\n2\n9\n3\n")
expect(["--lines", "get-number", "n", first, missing, second], b"", 2, b"1\n2\n3\n",
       err=b"qor-json: " + missing.encode() + b": ")
expect(["--lines", "get-number", "n", scratch.name, second], b"", 2, b"3\n",
       err=b"qor-json: " + scratch.name.encode() + b": ")


# A closed output ends the run at once, quietly, with status 2, whether the
# command starts with SIGPIPE at its default or ignored (as Python leaves it
# when restore_signals is off). The input never ends: a command that went on
# after a failed write would never stop.
def closed_pipe_run(restore_signals):
    command = [*CLI, "--lines", "get-string", "k"]
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         restore_signals=restore_signals)
    block = b'{"k":"%s"}\n' % (b"z" * 1000) * 1000

    def feed():
        try:
            while True:
                p.stdin.write(block)
        except OSError:
            pass

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    first_line = p.stdout.readline()
    p.stdout.close()
    try:
        status = p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return f"still running 60 s after its output closed (restore_signals={restore_signals})"
    err = p.stderr.read()
    p.stderr.close()
    feeder.join()
    if first_line != b"z" * 1000 + b"\n" or status != 2 or err != b"":
        return f"closed pipe (restore_signals={restore_signals}): got {status} {first_line[:20]!r} {err!r}"
    return None


for restore in [True, False]:
    problem = closed_pipe_run(restore)
    if problem:
        failures.append(problem)


# Memory stays bounded by the block size plus the longest line: 128 MB of
# lines, one of them 5 MB, go through a process allowed 64 MiB of address
# space. Linux only (RLIMIT_AS), and not under an emulator.
def bounded_memory_run():
    import resource

    limit = 64 << 20

    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    probe = subprocess.run([*CLI, "--help"], capture_output=True, preexec_fn=limit_address_space)
    if probe.returncode != 0:
        print("skipped: bounded memory: the command cannot start in 64 MiB of address space "
              "(a sanitizer build reserves more)")
        return None
    p = subprocess.Popen([*CLI, "--lines", "get-string", "k"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, preexec_fn=limit_address_space)
    short_lines = b"".join(b'{"i":%d}\n' % i for i in range(10000))
    rounds = (128 << 20) // len(short_lines)
    long_value = b"w" * (5 << 20)

    def feed():
        p.stdin.write(b'{"k":"' + long_value + b'"}\n')
        for _ in range(rounds):
            p.stdin.write(short_lines)
        p.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    out = p.stdout.read()
    err = p.stderr.read()
    p.wait()
    feeder.join()
    p.stdout.close()
    p.stderr.close()
    if p.returncode != 0 or out != long_value + b"\n" + b"\n" * (rounds * 10000):
        return f"bounded memory: status {p.returncode}, {len(out)} bytes out, {err!r}"
    return None


if sys.platform.startswith("linux") and not EMULATED:
    problem = bounded_memory_run()
    if problem:
        failures.append(problem)
else:
    print("skipped: bounded memory: the address-space limit needs Linux and no emulator")

# ---- Usage and messages: one line, naming what is at fault -------------------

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
expect_message(["type", scratch.name], scratch.name.encode())

status, out, _ = run(["--help"])
if status != 0:
    failures.append(f"--help: status {status}")
for name in [b"validate", b"stringify", b"type", b"count", b"array-len", b"object-len", b"has-key",
             b"get", b"get-string", b"get-number", b"get-bool", b"array-get"]:
    if b"\n  " + name + b" " not in out:
        failures.append(f"--help does not list {name!r}")
for phrase in [b"--lines OP", b"under the lenient rules", b"\\n, \\r and \\\\", b"qor-json --lines get"]:
    if phrase not in out:
        failures.append(f"--help does not say {phrase!r}")

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
