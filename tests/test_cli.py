#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The qor-json command run as a subprocess: answers in both readings (the
standard one by default, the lenient one with --lenient), exit codes, the
place and reason of every fault, notices, hints, -q, the kernel notice,
pointers, fields, several FILEs, and the --lines mode's contract (answer N
for line N, in bounded memory)."""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

# The command, behind its emulator in a cross build (wine for Windows), then
# the examples folder.
*CLI, EXAMPLES = sys.argv[1:]
CLI[-1] = os.path.abspath(CLI[-1])  # some runs start in another directory
EMULATED = len(CLI) > 1
failures = []
scratch = tempfile.TemporaryDirectory()


def run(args, stdin=b"", environment=None):
    p = subprocess.run([*CLI, *args], input=stdin, capture_output=True, env=environment)
    # Standard error is a text stream: Windows ends its lines with CR LF.
    return p.returncode, p.stdout, p.stderr.replace(b"\r\n", b"\n")


def expect(args, stdin, status, out=None, err=None, whole_err=None):
    """`err`: a part of stderr, or a tuple of parts; `whole_err`: all of it
    (b"" for silence)."""
    got_status, got_out, got_err = run(args, stdin)
    parts = err if isinstance(err, tuple) else () if err is None else (err,)
    ok = (got_status == status and (out is None or got_out == out) and all(part in got_err for part in parts)
          and (whole_err is None or got_err == whole_err))
    if not ok:
        failures.append(f"{args} {stdin[:80]!r}: got {got_status} {got_out[:200]!r} {got_err!r}")
    return got_out, got_err


def write_file(name, content):
    path = os.path.join(scratch.name, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


def fault(path, line, column, reason):
    """The line that says where and why the text of `path` ("-" for standard
    input) is not JSON."""
    name = b"<stdin>" if path == "-" else path.encode()
    return b"%s:%d:%d: %s\n" % (name, line, column, reason)


def expect_message(args, subject, stdin=b""):
    """Status 2 and one line on stderr: qor-json, the subject, a reason."""
    status, _, err = run(args, stdin)
    prefix = b"qor-json: " + subject + b": "
    if status != 2 or not err.startswith(prefix) or len(err) <= len(prefix) + 1 or err.count(b"\n") != 1:
        failures.append(f"{args}: wanted status 2 and one line 'qor-json: {subject.decode()}: reason', "
                        f"got {status} {err!r}")


# ---- One text per run --------------------------------------------------------

# Every operation's answer and exit status, in the default reading.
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
    (["get-string", "a"], 1, b"\n"),
    (["get-number", "n"], 0, b"-7\n"),
    (["get-bool", "b"], 0, b"0\n"),
    (["get-bool", "n"], 0, b"-1\n"),
]:
    expect(args, doc, status, out, whole_err=b"")

expect(["array-get", "1"], b"[10,20]", 0, b"20\n")
expect(["array-get", "2"], b"[10,20]", 1, b"\n")
expect(["array-get", "-1"], b"[10,20]", 1, b"\n")
expect(["array-len"], b"[10,20]", 0, b"2\n")

# The text is passed whole: a NUL byte stays inside it (not JSON in a
# string; the lenient reading drops it), an escaped one is written out, and
# line breaks of a decoded string print as they are.
expect(["get-string", "k"], b'{"k":"a\0b"}', 1, b"\n", whole_err=b"<stdin>:1:8: a control byte in a string, not escaped\n")
expect(["--lenient", "get-string", "k"], b'{"k":"a\0b"}', 0, b"ab\n")
expect(["get-string", "k"], b'{"k":"a\\u0000b"}', 0, b"a\0b\n")
expect(["validate"], b"[1]\0", 1, b"0\n", whole_err=b"<stdin>:1:4: expected nothing but whitespace after the value\n")
expect(["--lenient", "stringify"], b'["a\0b"]', 0, b'["ab"]\n')
expect(["get-string", "k"], b'{"k":"a\\nb\\\\"}\n', 0, b"a\nb\\\n")
# Bytes pass unchanged both ways, also where a text-mode stream would end the
# input (0x1A) or turn a line feed into CR LF.
expect(["get-string", "k"], b'{"k":"a\\u001ab\\nc"}', 0, b"a\x1ab\nc\n")

# From a file, from "-" (standard input), and the shipped example.
one = write_file("one.json", b'{"x":true}')
expect(["get", "x", one], b"", 0, b"true\n")
expect(["get", "x", "-"], b'{"x":[]}', 0, b"[]\n")
expect(["get", "customer", os.path.join(EXAMPLES, "order.json")], b"", 0, b'"Ada Lovelace"\n')

# ---- Several FILEs: one text each --------------------------------------------

# Answer N on line N, as --lines writes answers (line breaks escaped); a FILE
# that cannot be read gets its message and an empty line, and the others are
# still answered; the status is the worst of the FILEs'. Faults, the notice
# and the hints name the FILE they are about.
valid = write_file("valid.json", b'{"a":"x\\ny","n":1}')
broken = write_file("broken.json", b'{"a":1,}')
fraction = write_file("fraction.json", b'{"n":1.5}')
bom = write_file("bom.json", b'\xef\xbb\xbf{"a":1}')
nowhere = os.path.join(scratch.name, "nowhere.json")
key_expected = b"expected a string as an object key"
for args, stdin, status, out, err in [
    (["validate", valid, broken, valid], b"", 1, b"1\n0\n1\n", fault(broken, 1, 8, key_expected)),
    (["--strict", "validate", valid, broken, fraction], b"", 1, b"1\n0\n1\n", fault(broken, 1, 8, key_expected)),
    (["validate", valid, valid], b"", 0, b"1\n1\n", b""),
    (["validate", broken, "-"], b"[1,\n]", 1, b"0\n0\n",
     fault(broken, 1, 8, key_expected) + fault("-", 2, 1, b"expected a value")),
    (["validate", valid, nowhere, valid], b"", 2, b"1\n\n1\n", b"qor-json: " + nowhere.encode() + b": "),
    (["validate", nowhere], b"", 2, b"", b"qor-json: " + nowhere.encode() + b": "),
    (["get-string", "a", valid, "-", valid], b'{"a":"z"}', 0, b"x\\ny\nz\nx\\ny\n", b""),
    (["get-string", "a", valid], b"", 0, b"x\ny\n", b""),
    (["get", "a", valid, broken], b"", 1, b'"x\\ny"\n\n', fault(broken, 1, 8, key_expected)),
    (["get-number", "n", valid, fraction], b"", 0, b"1\n1.5\n", b""),
    (["--lenient", "get-number", "n", valid, fraction], b"", 0, b"1\n1\n",
     b"qor-json: " + fraction.encode() + b": may read otherwise as standard JSON"),
    (["type", valid, bom], b"", 1, b"object\n\n",
     (fault(bom, 1, 1, b"expected a value"), b"qor-json: " + bom.encode() + b": starts with a UTF-8 byte")),
    (["--lenient", "type", valid, bom], b"", 0, b"object\nnull\n",
     b"qor-json: " + bom.encode() + b": starts with a UTF-8 byte"),
    (["fields", "--header", "-p", "/n", "-p", "/a", valid, valid], b"", 0, b"/n\t/a\n1\tx\\ny\n1\tx\\ny\n", b""),
]:
    if isinstance(err, bytes) and (err == b"" or err.count(b"\n") > 0):
        expect(args, stdin, status, out, whole_err=err)
    else:
        expect(args, stdin, status, out, err=err)

# ---- The two readings --------------------------------------------------------

# One text holding what the readings read differently: a fraction first (the
# lenient reading ends the object there), -0, a number beyond 64 bits, an
# exponent beyond a double, \u escapes, whitespace to remove.
both = (b'{"f": 4.325, "u": "Zo\\u00eb", "n": -0, "big": 12345678901234567890, "e": 1E400, '
        b'"b": false, "z": null, "a": [1.5, "\\u00e9"], "a\\u0062": 1}')
for args, lenient, strict in [
    # (arguments, (status, answer) with --lenient, (status, answer) by default,
    # which --strict asks for too)
    (["validate"], (1, b"0\n"), (0, b"1\n")),
    (["stringify"], (0, b'{"f":4}\n'),
     (0, b'{"f":4.325,"u":"Zo\\u00eb","n":-0,"big":12345678901234567890,"e":1E400,"b":false,"z":null,'
         b'"a":[1.5,"\\u00e9"],"a\\u0062":1}\n')),
    (["type"], (0, b"object\n"), (0, b"object\n")),
    (["count"], (0, b"3\n"), (0, b"19\n")),
    (["object-len"], (0, b"1\n"), (0, b"9\n")),
    (["array-len"], (0, b"-1\n"), (0, b"-1\n")),
    (["has-key", "u"], (1, b"0\n"), (0, b"1\n")),
    (["has-key", "ab"], (1, b"0\n"), (0, b"1\n")),
    (["has-key", "x"], (1, b"0\n"), (1, b"0\n")),
    (["get", "f"], (0, b"4\n"), (0, b"4.325\n")),
    (["get", "a"], (1, b"\n"), (0, b'[1.5,"\\u00e9"]\n')),
    (["get", "ab"], (1, b"\n"), (0, b"1\n")),
    (["get-string", "u"], (0, b"\n"), (0, "Zoë\n".encode())),
    (["get-string", "f"], (0, b"\n"), (1, b"\n")),
    (["get-number", "f"], (0, b"4\n"), (0, b"4.325\n")),
    (["get-number", "n"], (0, b"0\n"), (0, b"-0\n")),
    (["get-number", "big"], (0, b"0\n"), (0, b"12345678901234567890\n")),
    (["get-number", "e"], (0, b"0\n"), (0, b"1E400\n")),
    (["get-number", "u"], (0, b"0\n"), (1, b"\n")),
    (["get-number", "x"], (0, b"0\n"), (1, b"\n")),
    (["get-bool", "b"], (0, b"-1\n"), (0, b"0\n")),
    (["get-bool", "z"], (0, b"-1\n"), (0, b"-1\n")),
]:
    expect(["--lenient", *args], both, *lenient)
    expect(args, both, *strict, whole_err=b"")
    expect(["--strict", *args], both, *strict, whole_err=b"")

# A string that only the standard reading decodes, an array with a fraction.
expect(["get-string", "s"], b'{"s":"\\ud83d\\ude00 \\"\\/\\b\\f\\n\\r\\t"}', 0,
       "\U0001F600 \"/\b\f\n\r\t\n".encode())
expect(["array-get", "0"], b"[1.5, 2]", 0, b"1.5\n")
expect(["--lenient", "array-get", "1"], b"[1.5, 2]", 1, b"\n")

# A text that is not JSON: an empty answer and status 1 from every operation
# but validate, which answers 0, and from each the same one line on stderr
# saying where and why.
for not_json, place in [
    (b'{"a":1,}', (1, 8, b"expected a string as an object key")),
    (b"[1 2]", (1, 4, b"expected ',' or ']' after an array element")),
    (b"01", (1, 2, b"a number with a leading zero")),
    (b"nul", (1, 4, b"the text ends inside true, false or null")),
    (b'["\\x"]', (1, 4, b"a backslash before a letter JSON has no escape for")),
    (b'"\xe9"', (1, 3, b"bytes that are not UTF-8")),
    (b"", (1, 1, b"no value: the text is empty or only whitespace")),
    (b" \n\t", (2, 2, b"no value: the text is empty or only whitespace")),
]:
    expect(["validate"], not_json, 1, b"0\n", whole_err=fault("-", *place))
    for args in [["stringify"], ["type"], ["count"], ["object-len"], ["has-key", "a"], ["get", "a"],
                 ["get-string", "a"], ["get-number", "a"], ["get-bool", "a"], ["array-get", "0"]]:
        expect(args, not_json, 1, b"\n", whole_err=fault("-", *place))
    expect(["fields", "-p", "/a", "-p", "/b"], not_json, 1, b"\t\n", whole_err=fault("-", *place))

# The place in a file: LF ends a line (a CR before it is that line's last
# byte), and the column counts bytes, so that characters of several bytes
# before the fault move it on (ë, é and ü are two bytes each in UTF-8).
crlf = write_file("crlf.json", '{\r\n  "name": "Zoë",\r\n  "tags": ["é" "ü"]\r\n}\r\n'.encode())
expect(["validate", crlf], b"", 1, b"0\n", whole_err=fault(crlf, 3, 17, b"expected ',' or ']' after an array element"))
crlf_lines = '{"n":"Zoë"}\r\n{"n":"Zoë",}\r\n{"n":"\té"}\r\n'.encode()
expect(["--lines", "get-string", "n"], crlf_lines, 0, "Zoë\n\n\n".encode(),
       whole_err=fault("-", 2, 13, b"expected a string as an object key")
       + fault("-", 3, 7, b"a control byte in a string, not escaped")
       + b"qor-json: 2 of 3 lines are not JSON; their answers are empty\n")

# The notice for one text: the lenient answer stands, status unchanged; none
# for a text both readings read alike.
may_differ = (b"qor-json: standard input: may read otherwise as standard JSON (a fraction, an escape such as "
              b"\\u00e9, or not JSON); the answer is lenient: drop --lenient to read standard JSON\n")
expect(["--lenient", "stringify"], b'{"a":1.5}', 0, b'{"a":1}\n', whole_err=may_differ)
expect(["--lenient", "get", "s"], b'{"s":"Zo\\u00eb"}', 0, b'"Zou00eb"\n', whole_err=may_differ)
expect(["--lenient", "validate"], b"[1 2]", 1, b"0\n", whole_err=may_differ)
expect(["--lenient", "stringify"], b'{"a": [1, "x", true, null]}', 0, b'{"a":[1,"x",true,null]}\n', whole_err=b"")
one_path = write_file("one-fraction.json", b"[0.5]")
expect(["--lenient", "stringify", one_path], b"", 0, b"[0]\n",
       err=b"qor-json: " + one_path.encode() + b": may read otherwise")

# ---- One text per line (--lines) ---------------------------------------------

# Each operation over the same lines, in both readings: a CR before an LF is
# dropped (the unterminated string of line 6 would end in it), a CR
# elsewhere stays (line 7); an empty line, a line that is not JSON, NUL bytes
# (line 5) and invalid UTF-8 (line 6) are answered like any text; the last
# line has no LF. The standard reading reports each line that is not JSON
# with its number as it goes, the run goes on, and a count ends it.
lines = (b'{"a":[1, 2],"s":"x\\ty\\nz\\\\w","n":-7,"b":true}\n'
         b'[10,20]\r\n'
         b'\n'
         b'not json\n'
         b'{"a":"p\0q"}\n'
         b'{"a":"\xff\xfe","k":"v\r\n'
         b'{"k":"a\rb"}\n'
         b'{"a":{"b" : 1}}')
lines_path = write_file("lines.ndjson", lines)
lines_faults = (fault(lines_path, 3, 1, b"no value: the text is empty or only whitespace")
                + fault(lines_path, 4, 2, b"expected true, false or null")
                + fault(lines_path, 5, 8, b"a control byte in a string, not escaped")
                + fault(lines_path, 6, 7, b"bytes that are not UTF-8")
                + fault(lines_path, 7, 8, b"a control byte in a string, not escaped"))
for args, lenient, standard in [
    (["validate"], b"1\n1\n0\n0\n1\n0\n1\n1\n", b"1\n1\n0\n0\n0\n0\n0\n1\n"),
    (["stringify"], b'{"a":[1,2],"s":"x\\ty\\nz\\\\w","n":-7,"b":true}\n[10,20]\nnull\nnull\n'
                    b'{"a":"pq"}\n{"a":"\xff\xfe","k":"v"}\n{"k":"a\\rb"}\n{"a":{"b":1}}\n',
     b'{"a":[1,2],"s":"x\\ty\\nz\\\\w","n":-7,"b":true}\n[10,20]\n\n\n\n\n\n{"a":{"b":1}}\n'),
    (["type"], b"object\narray\nnull\nnull\nobject\nobject\nobject\nobject\n",
     b"object\narray\n\n\n\n\n\nobject\n"),
    (["count"], b"9\n3\n1\n1\n3\n5\n3\n3\n", b"9\n3\n\n\n\n\n\n3\n"),
    (["array-len"], b"-1\n2\n-1\n-1\n-1\n-1\n-1\n-1\n", b"-1\n2\n\n\n\n\n\n-1\n"),
    (["object-len"], b"4\n-1\n-1\n-1\n1\n2\n1\n1\n", b"4\n-1\n\n\n\n\n\n1\n"),
    (["has-key", "a"], b"1\n0\n0\n0\n1\n1\n0\n1\n", b"1\n0\n\n\n\n\n\n1\n"),
    (["get", "a"], b'[1,2]\n\n\n\n"pq"\n"\xff\xfe"\n\n{"b":1}\n', b'[1,2]\n\n\n\n\n\n\n{"b":1}\n'),
    (["get-string", "s"], b"x\ty\\nz\\\\w\n\n\n\n\n\n\n\n", b"x\ty\\nz\\\\w\n\n\n\n\n\n\n\n"),
    (["get-string", "k"], b"\n\n\n\n\nv\na\\rb\n\n", b"\n\n\n\n\n\n\n\n"),
    (["get-number", "n"], b"-7\n0\n0\n0\n0\n0\n0\n0\n", b"-7\n\n\n\n\n\n\n\n"),
    (["get-bool", "b"], b"1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n", b"1\n-1\n\n\n\n\n\n-1\n"),
    (["array-get", "1"], b"\n20\n\n\n\n\n\n\n", b"\n20\n\n\n\n\n\n\n"),
]:
    # Misses and zeros are answers: the run's status is 0.
    expect(["--lenient", "--lines", *args], lines, 0, lenient)
    summary = b"qor-json: 5 of 8 lines are not JSON; their answers are %s\n" % (b"0" if args == ["validate"] else b"empty")
    expect(["--lines", *args, lines_path], b"", 0, standard, whole_err=lines_faults + summary)

# Each line in either reading: a fraction, a \u escape, a line that is not
# JSON, a clean line.
mixed = (b'{"user_id":8,"latency_ms":4.325}\n'
         b'{"latency_ms":4.325,"user_id":8}\n'
         b'{"name":"Zo\\u00eb","user_id":9}\n'
         b'{"user_id":10,}\n'
         b'{"user_id":null}\n')
mixed_fault = fault("-", 4, 15, b"expected a string as an object key")
for args, lenient, strict in [
    (["validate"], b"0\n0\n1\n0\n1\n", b"1\n1\n1\n0\n1\n"),
    (["get", "user_id"], b"8\n\n9\n10\nnull\n", b"8\n8\n9\n\nnull\n"),
    (["get-number", "latency_ms"], b"4\n4\n0\n0\n0\n", b"4.325\n4.325\n\n\n\n"),
    (["get-string", "name"], b"\n\nZou00eb\n\n\n", "\n\nZoë\n\n\n".encode()),
    (["object-len"], b"2\n1\n2\n2\n1\n", b"2\n2\n2\n\n1\n"),
]:
    standard_err = mixed_fault + b"qor-json: 1 of 5 lines is not JSON; its answer is %s\n" % (
        b"0" if args == ["validate"] else b"empty")
    expect(["--lenient", "--lines", *args], mixed, 0, lenient)
    expect(["--lines", *args], mixed, 0, strict, whole_err=standard_err)
    expect([args[0], "--strict", "--lines", *args[1:]], mixed, 0, strict, whole_err=standard_err)
    expect([args[0], "--lines", "--lenient", *args[1:]], mixed, 0, lenient)

# The count at the end, status unchanged; thousands separated; nothing when
# no text was flagged. In the lenient reading it counts the texts that may
# read otherwise; in the standard one, the lines that are not JSON, after
# their own lines.
notice_lines = b"".join(b"[1.5]\n" if i % 3 else b"[1]\n" for i in range(2000))
expect(["--lenient", "--lines", "stringify"], notice_lines, 0, whole_err=(
    b"qor-json: 1,333 of 2,000 lines may read otherwise as standard JSON (a fraction, an escape such as "
    b"\\u00e9, or not JSON); their answers are lenient: drop --lenient to read standard JSON\n"))
expect(["--lenient", "--lines", "validate"], b'[1]\n{"a":"\\u00e9"}\n', 0, b"1\n1\n", whole_err=(
    b"qor-json: 1 of 2 lines may read otherwise as standard JSON (a fraction, an escape such as "
    b"\\u00e9, or not JSON); its answer is lenient: drop --lenient to read standard JSON\n"))
expect(["--lines", "stringify"], notice_lines + b"[1,]\n" * 1234, 0,
       whole_err=b"".join(fault("-", line, 4, b"expected a value") for line in range(2001, 3235))
       + b"qor-json: 1,234 of 3,234 lines are not JSON; their answers are empty\n")
expect(["--lines", "get", "a"], b'{"a":1}\nnope\n', 0, b"1\n\n",
       whole_err=fault("-", 2, 2, b"expected true, false or null")
       + b"qor-json: 1 of 2 lines is not JSON; its answer is empty\n")
expect(["--lenient", "--lines", "stringify"], b'{"a":[1,"x"]}\n[true,null]\n', 0, whole_err=b"")
expect(["--lines", "stringify"], b'{"a":[1.5,"\\u00e9"]}\n', 0, whole_err=b"")
# Counted over every file of the run, in one line; each fault names its
# file and its line there.
fractions = write_file("fractions.ndjson", b"[1.5]\n[2]\n")
expect(["--lenient", "--lines", "stringify", fractions, fractions], b"", 0, b"[1]\n[2]\n[1]\n[2]\n",
       err=b"qor-json: 2 of 4 lines may read otherwise")
expect(["--lines", "validate", lines_path, "-", lines_path], b"[]\n[1,\n", 0,
       b"1\n1\n0\n0\n0\n0\n0\n1\n" b"1\n0\n" b"1\n1\n0\n0\n0\n0\n0\n1\n",
       whole_err=lines_faults + fault("-", 2, 4, b"the text ends with an array or object open") + lines_faults
       + b"qor-json: 11 of 18 lines are not JSON; their answers are 0\n")

# Integers at the ends of 64 bits, and beyond them, which the lenient
# reading wraps as qor_json_get_number does.
expect(["--lenient", "--lines", "get-number", "n"],
       b"".join(b'{"n":%s}\n' % n for n in [b"0", b"-1", b"10", b"9223372036854775807", b"-9223372036854775808",
                                            b"9223372036854775808", b"18446744073709551615"]), 0,
       b"0\n-1\n10\n9223372036854775807\n-9223372036854775808\n-9223372036854775808\n-1\n")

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
# A CR that is the last byte of the first block, its LF the first of the
# next: still dropped, as the column of the fault at the line's end shows
# (a CR kept would be whitespace, one byte further).
open_array = b'["' + b"z" * ((1 << 20) - 6) + b'",2'
cr_at_block_end = write_file("cr-at-block-end.ndjson", open_array + b"\r\n[3,\r\n")
expect(["--lines", "validate", cr_at_block_end], b"", 0, b"0\n0\n",
       whole_err=fault(cr_at_block_end, 1, 1 << 20, b"the text ends with an array or object open")
       + fault(cr_at_block_end, 2, 4, b"the text ends with an array or object open")
       + b"qor-json: 2 of 2 lines are not JSON; their answers are 0\n")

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


# ---- Pointers ---------------------------------------------------------------

# A step takes the member of an object and, in decimal form, the element of an
# array; ~1 and ~0 stand for / and ~; the empty pointer is the whole text.
nested = b'{"a":{"b~c":1,"d/e":2,"0":"zero"},"arr":[10,{"k":"v","t":true}],"":{"":5}}'
for pointer, status, out in [
    ("/a/b~0c", 0, b"1\n"),
    ("/a/d~1e", 0, b"2\n"),
    ("/a/0", 0, b'"zero"\n'),
    ("/arr/0", 0, b"10\n"),
    ("/arr/1/k", 0, b'"v"\n'),
    ("", 0, nested + b"\n"),
    ("/", 0, b'{"":5}\n'),
    ("//", 0, b"5\n"),
    ("/arr/01", 1, b"\n"),
    ("/arr/-", 1, b"\n"),
    ("/arr/2", 1, b"\n"),
    ("/arr/99999999999999999999", 1, b"\n"),
    ("/a/b~0c/x", 1, b"\n"),
    ("/a/b~1c", 1, b"\n"),
]:
    for reading in [[], ["--lenient"]]:
        expect([*reading, "get", "-p", pointer], nested, status, out)
        expect([*reading, "get", "--pointer", pointer], nested, status, out)
for args, status, out in [
    (["get-string", "-p", "/arr/1/k"], 0, b"v\n"),
    (["get-number", "-p", "/arr/0"], 0, b"10\n"),
    (["get-bool", "-p", "/arr/1/t"], 0, b"1\n"),
    (["has-key", "-p", "/a/0"], 0, b"1\n"),
    (["has-key", "-p", "/a/1"], 1, b"0\n"),
    (["--lines", "get", "-p", "/arr/1/k"], 0, b'"v"\n'),
    (["get", "--pointer=/a/d~1e"], 0, b"2\n"),
]:
    expect(args, nested, status, out)
# A key that starts with "/" stays a key; a pointer names the same member.
expect(["get", "/x"], b'{"/x":1}', 0, b"1\n")
expect(["get", "-p", "/~1x"], b'{"/x":1}', 0, b"1\n")

# A malformed pointer is a usage error naming it, before any input is read:
# the FILE named does not exist, and no message is about it.
for pointer in ["a", "/a~2", "/a~", "~0"]:
    for args in [["get", "-p", pointer], ["fields", "-p", "/ok", "-p", pointer]]:
        status, out, err = run([*args, "/nonexistent/input.json"])
        if (status != 2 or out != b"" or err.count(b"\n") != 1
                or not err.startswith(b"qor-json: " + pointer.encode() + b": malformed JSON Pointer")):
            failures.append(f"malformed pointer {args}: got {status} {out!r} {err!r}")

# ---- fields -------------------------------------------------------------------

records = (b'{"id":1,"user":{"name":"a\\tb\\\\c\\nd"},"tags":["x"],"s":"","z":null}\n'
           b'{"id":2,"user":{},"tags":[],"s":"q,\\"r"}\n')
pointers = ["-p", "/id", "-p", "/user/name", "-p", "/tags/0", "-p", "/s", "-p", "/z"]
for options, out in [
    ([], b'1\ta\\tb\\\\c\\nd\tx\t\tnull\n'
         b'2\t\t\tq,"r\t\n'),
    (["--csv"], b'1,"a\tb\\c\nd",x,"",null\n'
                b'2,,,"q,""r",\n'),
    (["--json"], b'[1,"a\\tb\\\\c\\nd","x","",null]\n'
                 b'[2,null,null,"q,\\"r",null]\n'),
]:
    expect(["--lines", "fields", *pointers, *options], records, 0, out, whole_err=b"")
    expect(["--lenient", "--lines", "fields", *pointers, *options], records, 0, out, whole_err=b"")
# The header names the pointers in the same format, once per run.
header_pointers = ["-p", "/id", "-p", "/a,b", "-p", "/t\tq\""]
for options, header in [
    ([], b'/id\t/a,b\t/t\\tq"\n'),
    (["--csv"], b'/id,"/a,b","/t\tq"""\n'),
    (["--json"], b'["/id","/a,b","/t\\u0009q\\""]\n'),
]:
    out, _ = expect(["--lines", "fields", "--header", *header_pointers, *options, "-", "-"], b'{"id":1}\n', 0)
    if not out.startswith(header) or out.count(b"\n") != 2:
        failures.append(f"fields --header {options}: got {out!r}")
# A compact JSON field is escaped as a string is, so that one rule undoes
# every field.
expect(["fields", "-p", "/o"], b'{"o":{"k":"a\\\\b\\tc"}}', 0, b'{"k":"a\\\\\\\\b\\\\tc"}\n')
# Without --lines: one text; status 1 when no pointer found anything. A text
# that is not JSON gets a line of misses, so columns stay.
expect(["fields", "-p", "/a", "-p", "/b"], b'{"b":2}', 0, b"\t2\n")
expect(["fields", "-p", "/a", "-p", "/b"], b'{"c":2}', 1, b"\t\n")
expect(["fields", "-p", "/a", "-p", "/b", "--csv"], b'{"a":1', 1, b",\n",
       whole_err=fault("-", 1, 7, b"the text ends with an array or object open"))
expect(["--lines", "fields", "--json", "-p", "/a", "-p", "/b"], b'{"a":1}\n{"a":\n', 0,
       b"[1,null]\n[null,null]\n", whole_err=fault("-", 2, 6, b"the text ends with an array or object open")
       + b"qor-json: 1 of 2 lines is not JSON; its answer is empty\n")

# ---- One text from a regular file: mapped, not read whole ---------------------

# A small text followed by 2 GiB of file that was never written (a sparse
# file): the lenient reading's type and get answer from its first page, and
# the standard reading finds the text is not JSON at its first zero byte, so
# the command's peak resident set stays small, where reading the file whole
# would take 2 GiB.
def run_with_peak(args):
    """Status, output, stderr and the peak resident set in KiB of one run (the
    kernel's account for that child alone, None where it has none; it counts
    the interpreter's pages the child held before its exec, some 15 MiB)."""
    p = subprocess.Popen([*CLI, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if not hasattr(os, "wait4"):
        out, err = p.communicate()
        return p.returncode, out, err.replace(b"\r\n", b"\n"), None
    # The answers are small: they wait in the pipes until the child is reaped.
    _, wait_status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(wait_status)
    out, err = p.stdout.read(), p.stderr.read()
    p.stdout.close()
    p.stderr.close()
    return p.returncode, out, err.replace(b"\r\n", b"\n"), usage.ru_maxrss


sparse = os.path.join(scratch.name, "sparse.json")
with open(sparse, "wb") as f:
    f.write(b'{"a":[1,2],"b":"x"}')
    f.truncate(2 << 30)
trailing_zeros = fault(sparse, 1, 20, b"expected nothing but whitespace after the value")
for args, want in [(["--lenient", "type"], (0, b"object\n", b"")), (["--lenient", "get", "a"], (0, b"[1,2]\n", b"")),
                   (["type"], (1, b"\n", trailing_zeros)), (["get", "a"], (1, b"\n", trailing_zeros))]:
    status, out, err, peak_kib = run_with_peak([*args, sparse])
    if (status, out, err) != want:
        failures.append(f"{args} on a 2 GiB file: got {status} {out!r} {err!r}")
    if peak_kib is not None and not EMULATED and peak_kib > 64 << 10:
        failures.append(f"{args} on a 2 GiB file: peak resident set {peak_kib} KiB")
os.remove(sparse)
# A file whose size is a whole number of pages ends where its mapping does;
# an empty file is an empty text.
page_text = b'{"k":"' + b"p" * (4096 - 8) + b'"}'
expect(["get-string", "k", write_file("page.json", page_text)], b"", 0, b"p" * (4096 - 8) + b"\n")
empty = write_file("empty.json", b"")
expect(["--lenient", "type", empty], b"", 0, b"null\n")
expect(["type", empty], b"", 1, b"\n", whole_err=fault(empty, 1, 1, b"no value: the text is empty or only whitespace"))

# A mapped file cut short while it is read: a message naming it and status
# 2, not the end of the process by SIGBUS. The first field's 1 MiB fills the
# pipe, so the command waits to write it, its file mapped, until the file is
# cut; then it reads the second field from where the file was. Linux: the
# command's state and mappings are read from /proc.
def waiting_with_file_mapped(pid, path):
    try:
        with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/stat") as stat:
            return path in maps.read() and stat.read().rsplit(")", 1)[1].split()[0] == "S"
    except OSError:
        return False


def shrinking_file_run():
    value = b"v" * (1 << 20)
    path = write_file("shrinking.json", b'{"a":"' + value + b'","b":"tail"}')
    p = subprocess.Popen([*CLI, "fields", "-p", "/a", "-p", "/b", path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while not waiting_with_file_mapped(p.pid, path) and p.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    os.truncate(path, 10)
    out, err = p.communicate(timeout=60)
    message = b"qor-json: " + path.encode() + b": the file shrank while it was read (truncated meanwhile): no answer\n"
    # What went out of the answer before the cut stays, ended by a line feed.
    if p.returncode != 2 or err != message or not value.startswith(out[:-1]) or out[-1:] != b"\n":
        return f"a file cut short while mapped: got {p.returncode} {out[-20:]!r} {err!r}"
    return None


if sys.platform.startswith("linux") and not EMULATED:
    problem = shrinking_file_run()
    if problem:
        failures.append(problem)
else:
    print("skipped: a file cut short while mapped: the command's state is read from Linux's /proc")

# ---- Hints: one line on stderr, the answer and status as they are -------------

# After the fault of a text that is not JSON, or the lenient notice: at most
# two lines.
for args, text, status, out, hint in [
    # JSON Lines without --lines: the standard reading finds more than one
    # value, the lenient one answers the first; the hint names the line
    # where the next value starts.
    (["get", "a"], b'{"a":1}\n{"a":2}\n', 1, b"\n",
     b"qor-json: standard input: another value starts on line 2: only the first was read; "
     b"for JSON Lines (one text per line) use --lines\n"),
    (["--lenient", "get", "a"], b'{"a":1}\n{"a":2}\n', 0, b"1\n", b"another value starts on line 2"),
    (["type"], b'\n[1,\n2]\n\n  "x"\n', 1, b"\n", b"another value starts on line 5"),
    (["--lenient", "type"], b'\n[1,\n2]\n\n  "x"\n', 0, b"array\n", b"another value starts on line 5"),
    # A record with a fraction, which the lenient reading ends at its '.',
    # in both readings.
    (["--lenient", "get", "id"], b'{"id":1,"price":4.25}\n{"id":2}\n', 0, b"1\n", b"another value starts on line 2"),
    (["get", "id"], b'{"id":1,"price":4.25}\n{"id":2}\n', 1, b"\n", b"another value starts on line 2"),
    # UTF-16 and UTF-8 byte order marks.
    (["type"], '{"a":1}'.encode("utf-16"), 1, b"\n",
     b"qor-json: standard input: starts with a UTF-16 byte order mark, but JSON is read as UTF-8: "
     b"convert it with iconv -f UTF-16 -t UTF-8\n"),
    (["--lenient", "type"], '{"a":1}'.encode("utf-16-be").join([b"\xfe\xff", b""]), 0, b"null\n",
     b"UTF-16 byte order mark"),
    (["type"], b'\xef\xbb\xbf{"a":1}', 1, b"\n", b"UTF-8 byte order mark"),
    (["--lenient", "--lines", "type"], '{"a":1}\n'.encode("utf-16-le").join([b"\xff\xfe", b""]), 0, None,
     b"UTF-16"),
]:
    got_status, got_out, got_err = run(args, text)
    if got_status != status or (out is not None and got_out != out) or hint not in got_err \
            or got_err.count(b"\n") > 2:
        failures.append(f"hint {args} {text!r}: got {got_status} {got_out!r} {got_err!r}")
# No hint where nothing else follows, where what follows is on the same line,
# or where it cannot start a value.
for text in [b'{"a":1}\n\n  \n', b"[1 2]", b'{"a":1} {"a":2}', b'{"a":1}\n# a comment']:
    for reading in [[], ["--lenient"]]:
        _, _, got_err = run([*reading, "get", "a"], text)
        if b"another value" in got_err:
            failures.append(f"hint for {reading} {text!r}: {got_err!r}")

# A closed output ends the run at once, quietly, with status 2, whether the
# command starts with SIGPIPE at its default or ignored (as Python leaves it
# when restore_signals is off). The input never ends: a command that went on
# after a failed write would never stop.
def closed_pipe_run(restore_signals, args, first_answer):
    command = [*CLI, "--lines", *args]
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
    if first_line != first_answer or status != 2 or err != b"":
        return f"closed pipe (restore_signals={restore_signals}): got {status} {first_line[:20]!r} {err!r}"
    return None


for restore in [True, False]:
    long_string = b"z" * 1000
    for args, first_answer in [(["get-string", "k"], long_string + b"\n"),
                               (["fields", "-p", "/k", "-p", "/k"], long_string + b"\t" + long_string + b"\n")]:
        problem = closed_pipe_run(restore, args, first_answer)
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

# ---- -q: the answers and the exit status only ------------------------------------

# Nothing about the texts: no fault, no count, no notice, no hint. The errors
# of the run itself (a FILE that cannot be read, a usage error) are still
# said.
for args, text, status, out in [
    (["-q", "validate"], b"[1 2]", 1, b"0\n"),
    (["--quiet", "get", "a"], b'{"a":1}\n{"a":2}\n', 1, b"\n"),
    (["-q", "--lines", "get", "a"], b'{"a":1}\nnope\n', 0, b"1\n\n"),
    (["-q", "--lines", "type"], '{"a":1}\n'.encode("utf-16"), 0, b"\n\n"),
    (["-q", "--lenient", "stringify"], b'{"a":1.5}', 0, b'{"a":1}\n'),
    (["-q", "--lenient", "--lines", "stringify"], b"[1.5]\n[2]\n", 0, b"[1]\n[2]\n"),
    (["-q", "--lenient", "get", "a"], b'{"a":1}\n{"a":2}\n', 0, b"1\n"),
    (["-q", "type", bom, valid], b"", 1, b"\nobject\n"),
]:
    expect(args, text, status, out, whole_err=b"")
expect(["-q", "validate", nowhere, valid], b"", 2, b"\n1\n", err=b"qor-json: " + nowhere.encode() + b": ")

# ---- The block kernel: QOR_JSON_KERNEL and --version ------------------------------

# --version names the release, the reading, the kernel in use and this
# build's kernels. A kernel named in QOR_JSON_KERNEL is used when the
# processor runs it; else the automatic choice is, and one line says so,
# also before answers (and not with -q). Every kernel answers alike.
def without_kernel_choice():
    return {name: value for name, value in os.environ.items() if name != "QOR_JSON_KERNEL"}


def with_kernel(kernel):
    return dict(without_kernel_choice(), QOR_JSON_KERNEL=kernel)


def kernel_line(version_out):
    """The kernel in use and this build's kernels, from --version's output;
    None when it is not in the form --version writes."""
    shape = (rb"qor-json \d+\.\d+\.\d+\n"
             rb"reads standard JSON \(RFC 8259\) by default since 2\.0\.0; --lenient reads as the library's exports\n"
             rb"kernel (\w+) \(this build has ([\w ]+)\)\n")
    match = re.fullmatch(shape, version_out)
    return (match.group(1), match.group(2).split()) if match else None


status, version_out, err = run(["--version"], environment=without_kernel_choice())
automatic, built = kernel_line(version_out) or (None, [])
if status != 0 or err != b"" or automatic not in built:
    failures.append(f"--version: got {status} {version_out!r} {err!r}")
kernel_text = b'{"a":[1.5,"\\u00e9"],"b":{"c":"\xc3\xa9"}}\n[1,]\n' * 40
kernel_answers = b'[1.5,"\\u00e9"]\n\n' * 40
for kernel in built:
    status, out, err = run(["--version"], environment=with_kernel(kernel))
    in_use, _ = kernel_line(out) or (None, None)
    unrunnable = b"qor-json: QOR_JSON_KERNEL=%s is a kernel this processor cannot run; using %s\n" % (kernel, automatic)
    if status != 0 or (in_use, err) not in [(kernel, b""), (automatic, unrunnable)]:
        failures.append(f"QOR_JSON_KERNEL={kernel.decode()} --version: got {status} {out!r} {err!r}")
    status, out, err = run(["-q", "--lines", "get", "a"], kernel_text, environment=with_kernel(kernel))
    if (status, out, err) != (0, kernel_answers, b""):
        failures.append(f"QOR_JSON_KERNEL={kernel.decode()} --lines get a: got {status} {out[:80]!r} {err!r}")
for unknown in [b"avx1024", b"AVX2"]:
    notice = b"qor-json: QOR_JSON_KERNEL=%s is not a kernel of this build (%s); using %s\n" % (
        unknown, b" ".join(built), automatic)
    for args, text, status, out, err in [
        (["--version"], b"", 0, version_out, notice),
        (["get", "a"], b'{"a":1}', 0, b"1\n", notice),
        (["get", "a"], b'{"a":1,}', 1, b"\n", notice + fault("-", 1, 8, key_expected)),
        (["-q", "get", "a"], b'{"a":1}', 0, b"1\n", b""),
    ]:
        got = run(args, text, environment=with_kernel(unknown))
        if got != (status, out, err):
            failures.append(f"QOR_JSON_KERNEL={unknown.decode()} {args}: got {got}")

# ---- Usage and messages: one line, naming what is at fault -------------------

some_file = write_file("some.json", b'{"a":1}')
for args, subject, reason in [
    ([], None, b"no OP given"),
    (["frobnicate"], b"frobnicate", b"unknown operation"),
    (["--frobnicate", "get"], b"--frobnicate", b"unknown option"),
    (["get"], b"get", b"missing KEY"),
    (["array-get", "x1"], b"x1", b"32-bit"),
    (["array-get", "4294967296"], b"4294967296", b"32-bit"),
    (["--version", "extra"], b"extra", b"--version takes no other argument"),
    (["--lines", "--version"], b"--lines", b"--version takes no other argument"),
    (["--lines", "--lines", "type"], b"--lines", b"given twice"),
    (["--strict", "type", "--strict"], b"--strict", b"given twice"),
    (["-q", "--quiet", "type"], b"--quiet", b"given twice"),
    (["--strict", "--lenient", "type"], b"--lenient", b"one reading only"),
    (["--lenient", "get", "a", "--strict"], b"--lenient", b"one reading only"),
    (["type", some_file, "--lines"], b"--lines", b"an option after FILE " + some_file.encode()),
    (["--lines", "get", "a", some_file, "--strict", some_file], b"--strict", b"an option after FILE"),
    (["--csv", "type"], b"--csv", b"fields only"),
    (["get", "a", "--header"], b"--header", b"fields only"),
    (["fields", "-p", "/a", "--csv", "--json"], b"--json", b"one output format"),
    (["fields"], b"fields", b"missing -p POINTER"),
    (["fields", "-p"], b"-p", b"missing POINTER"),
    (["type", "-p", "/a"], b"/a", b"type takes no POINTER"),
    (["array-get", "-p", "/0"], b"/0", b"array-get takes no POINTER"),
    (["get", "-p", "/a", "-p", "/b"], b"/b", b"get takes one POINTER"),
]:
    status, out, err = run(args)
    named = err.startswith(b"qor-json: " + subject + b": " if subject else b"qor-json: ")
    if (status != 2 or out != b"" or not named or reason not in err or b"--help" not in err
            or err.count(b"\n") != 1):
        failures.append(f"usage error {args}: got {status} {err!r}")

# -- ends the options: what follows is KEY or FILE even when it starts with -.
dash_file = write_file("-x", b'{"-x":5}')
for args in [["get", "--", "-x", "-x"], ["--", "get", "-x", "-x"], ["get", "-p", "/-x", "--", "-x"]]:
    p = subprocess.run([*CLI, *args], capture_output=True, cwd=scratch.name)
    if p.returncode != 0 or p.stdout != b"5\n":
        failures.append(f"{args} in {scratch.name}: got {p.returncode} {p.stdout!r} {p.stderr!r}")
expect(["--lines", "get", "-p", "/a", "--", "-"], b'{"a":1}\n', 0, b"1\n")

expect_message(["type", "/nonexistent/file.json"], b"/nonexistent/file.json")
expect_message(["type", scratch.name], scratch.name.encode())

status, out, _ = run(["--help"])
if status != 0:
    failures.append(f"--help: status {status}")
for name in [b"validate", b"stringify", b"type", b"count", b"array-len", b"object-len", b"has-key",
             b"get", b"get-string", b"get-number", b"get-bool", b"array-get", b"fields"]:
    if b"\n  " + name + b" " not in out:
        failures.append(f"--help does not list {name!r}")
for phrase in [b"[--lenient] [--lines] [-q] OP [KEY|INDEX] [FILE...]", b"answer N is line N",
               b"read as standard JSON (RFC 8259)", b"FILE:LINE:COLUMN: reason", b"\\n, \\r and \\\\",
               b"qor-json --lines get", b"--lenient", b"--strict", b"-q, --quiet", b"--pointer POINTER", b"--csv",
               b"--json", b"--header", b"-- ends them", b"a miss as null", b"QOR_JSON_KERNEL"]:
    if phrase not in out:
        failures.append(f"--help does not say {phrase!r}")

for f in failures:
    print("FAIL", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
