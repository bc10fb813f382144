# SPDX-License-Identifier: MIT
"""columns and read_lines: the texts of a source as qor-json --lines reads
them, every value as the single-path calls answer it, the same answers
whatever the number of threads, and what a line that is not JSON gets."""

import mmap
import os
import pathlib
import random
import tempfile
import threading
import unittest
import warnings

import documents
import qor_json
import support

try:
    import pandas
except ImportError:
    pandas = None

STRICT_READINGS = (False, True)

LINES = b'{"id":1,"user":{"name":"ann"},"tags":["x","y"]}\n{"id":2,"user":{"name":"bob"},"tags":[]}\n'

# Sources of JSON Lines and the ids of their texts, read leniently, which
# answers every text: LF ends a line, a CR before it is dropped, an empty
# line is a text with no values, and an empty last line is no text.
LINE_RULES = [
    (b"", []),
    (b"\n", [None]),
    (b'{"id":1}', [1]),
    (b'{"id":1}\n', [1]),
    (b'{"id":1}\r\n{"id":2}\r\n', [1, 2]),
    (b'{"id":1}\n\n{"id":3}', [1, None, 3]),
    (b'{"id":1}\n\r\n', [1, None]),
    (b'"a\r"\n{"id":"\r"}\r\n', [None, "\r"]),
]


def expected_value(text, path, strict, default):
    """A value as columns gives it, from the single-path calls; `default`
    for a text that is not JSON."""
    try:
        found = qor_json.pick(text, [path], strict=strict)[0]
    except qor_json.JSONDecodeError:
        return default
    if found is None:
        return default
    kind = qor_json.type_of(found, strict=strict)
    if kind == "string":
        value = qor_json.get_string(text, path, strict=strict)
        return value.decode("utf-8", "surrogateescape") if isinstance(value, bytes) else value
    if kind == "number":
        return qor_json.get_number(text, path, strict=strict)
    if kind == "bool":
        return qor_json.get_bool(text, path, strict=strict)
    if kind == "null":
        return None
    return found.decode("utf-8", "surrogateescape") if isinstance(found, bytes) else found


class ColumnsTest(unittest.TestCase):
    def test_values_come_decoded(self):
        columns = qor_json.columns(LINES, ["/id", ("user", "name"), ["tags", 0], "/tags", "/none"], default="-")
        self.assertEqual(columns, {
            "/id": [1, 2],
            ("user", "name"): ["ann", "bob"],
            ("tags", 0): ["x", "-"],
            "/tags": ['["x","y"]', "[]"],
            "/none": ["-", "-"],
        })
        self.assertEqual(list(columns), ["/id", ("user", "name"), ("tags", 0), "/tags", "/none"])
        for strict in STRICT_READINGS:
            with self.subTest(strict=strict), warnings.catch_warnings():
                warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
                kinds = qor_json.columns([b'{"v":null}', b'{"v":true}', b'{"v":false}', '{"v":"\\u00e9"}'], ["/v"],
                                         strict=strict, default=0)
                self.assertEqual(kinds["/v"][:3], [None, True, False])

    def test_strings_at_their_edges_are_the_single_path_answers(self):
        # Strings read from their bytes and strings decoded: unterminated,
        # empty, with a NUL byte (which the lenient reading drops), escapes,
        # and a closing quote at the text's last byte.
        texts = [b'{"s":"x', b'{"s":"', b'{"s":""}', b'{"s":"a\x00b"}', b'{"s":"a\\"b"}', b'{"s":"\\u00e9"}',
                 b'["x"]', b'"plain"', b'"', b'{"s":"caf\xc3\xa9"}', b'{"s":"x\\']
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
            for strict in STRICT_READINGS:
                for path in [("s",), (0,), ()]:
                    with self.subTest(strict=strict, path=path):
                        expected = [expected_value(text, path, strict, "miss") for text in texts]
                        found = qor_json.columns(texts, [path], strict=strict, default="miss", errors="ignore")
                        self.assertEqual(found[path], expected)

    def test_numbers_in_the_standard_reading(self):
        text = b'{"n":[0,-0,12,-9007199254740993,123456789012345678901,1.5,-2.5e-3,1E400,0.1]}'
        values = qor_json.columns([text], [("n", i) for i in range(9)])
        answers = [column[0] for column in values.values()]
        self.assertEqual(answers, [0, 0, 12, -9007199254740993, 123456789012345678901, 1.5, -0.0025, float("inf"), 0.1])
        self.assertEqual([type(answer) for answer in answers], [int] * 5 + [float] * 4)
        # Containers of them, whole, with and without whitespace to take out.
        texts = [text, text.replace(b",", b", ")]
        self.assertEqual(qor_json.columns(texts, ["/n"])["/n"], [text[5:-1].decode()] * 2)

    def test_texts_of_a_source(self):
        for source, ids in LINE_RULES:
            with self.subTest(source=source), warnings.catch_warnings():
                warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
                self.assertEqual(qor_json.columns(source, ["/id"], strict=False)["/id"], ids)
                self.assertEqual(qor_json.columns(source.decode(), ["/id"], strict=False)["/id"], ids)
        with mmap.mmap(-1, len(LINES)) as mapped:
            mapped.write(LINES)
            for source in (LINES, bytearray(LINES), memoryview(LINES), mapped, LINES.decode()):
                with self.subTest(kind=type(source).__name__):
                    self.assertEqual(qor_json.columns(source, ["/id"]), {"/id": [1, 2]})
        texts = [b'{"id":1}', '{"id":2}', bytearray(b'{"id":3}'), b"", "\n"]
        self.assertEqual(qor_json.columns(iter(texts), ["/id"], default=0, strict=False), {"/id": [1, 2, 3, 0, 0]})

    def test_wrong_arguments(self):
        for source in (None, 1, [1]):
            with self.subTest(source=source):
                with self.assertRaisesRegex(TypeError, "source"):
                    qor_json.columns(source, ["/id"])
        for threads in (0, -1, 1.5, "2"):
            with self.subTest(threads=threads):
                with self.assertRaisesRegex(ValueError, "threads must be an int of 1 or more"):
                    qor_json.columns(LINES, ["/id"], threads=threads)
        with self.assertRaises(ValueError):
            qor_json.columns(LINES, ["id"])
        for errors in ("strict", None, "Raise"):
            with self.subTest(errors=errors):
                with self.assertRaisesRegex(ValueError, "errors must be 'raise', 'warn' or 'ignore'"):
                    qor_json.columns(LINES, ["/id"], errors=errors)

    def test_a_file_name_points_to_read_lines(self):
        with tempfile.TemporaryDirectory() as place:
            data = os.path.join(place, "data.jsonl")
            with open(data, "wb") as file:
                file.write(LINES)
            with self.assertRaisesRegex(ValueError, "is the name of a file, not JSON: qor_json.read_lines"):
                qor_json.columns(data, ["/id"])
            with self.assertRaisesRegex(TypeError, "is a path; qor_json.read_lines"):
                qor_json.columns(pathlib.Path(data), ["/id"])
            # A name that is no file's is read as the text it is.
            with self.assertRaisesRegex(qor_json.JSONDecodeError, "expected a value: line 1 column 1"):
                qor_json.columns(data + ".missing", ["/id"])
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
                self.assertEqual(qor_json.columns(data + ".missing", ["/id"], strict=False), {"/id": [None]})

    def test_more_threads_than_texts_or_processors_are_as_many_as_those(self):
        expected = qor_json.columns(LINES, ["/id"])
        for threads in (3, 64, 10**6, 10**30):
            with self.subTest(threads=threads):
                self.assertEqual(qor_json.columns(LINES, ["/id"], threads=threads), expected)
                self.assertEqual(qor_json.columns(LINES.splitlines(), ["/id"], threads=threads), expected)
                self.assertEqual(qor_json.columns(b"", ["/id"], threads=threads), {"/id": []})

    def test_a_million_threads_take_no_room_of_their_own(self):
        if qor_json.backend != "extension":
            self.skipTest("the ctypes binding reads on one thread")
        if support.under_address_sanitizer():
            self.skipTest("the sanitizer reserves the address space that the limit cuts")
        # 64 MiB more address space than the interpreter holds: room for a
        # thread or two, not for a million threads' shares.
        code = """
            import resource, qor_json
            pages = int(open("/proc/self/statm").read().split()[0])
            room = pages * resource.getpagesize() + (64 << 20)
            resource.setrlimit(resource.RLIMIT_AS, (room, resource.RLIM_INFINITY))
            print(qor_json.columns(b'{"id":1}\\n{"id":2}\\n', ["/id"], threads=10**6))
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent.parent)
        self.assertEqual((result.returncode, result.stdout), (0, "{'/id': [1, 2]}\n"), result.stderr)

    def test_columns_are_the_single_path_answers_whatever_the_threads(self):
        rng = random.Random(7)  # a fixed random start
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
            for strict in STRICT_READINGS:
                for round_number in range(20):
                    made = [documents.random_document(rng, fractions=strict) for _ in range(rng.randrange(1, 40))]
                    texts = [text for text, _ in made]
                    # Keys "0" and "1" as ints, as the indices of other
                    # texts' arrays at the same place are (see test_paths).
                    paths = [documents.random_path(rng, rng.choice(made)[1], True) for _ in range(4)]
                    expected = {path: [expected_value(text, path, strict, "miss") for text in texts] for path in paths}
                    lines = "\n".join(text.replace("\n", " ") for text in texts).encode()
                    with self.subTest(strict=strict, round=round_number):
                        self.assertEqual(qor_json.columns(texts, paths, strict=strict, default="miss"), expected)
                        for threads in (1, 2, 4):
                            found = qor_json.columns(lines, paths, strict=strict, default="miss", threads=threads)
                            self.assertEqual(found, expected, f"{threads} threads")
                            found = qor_json.columns(texts, paths, strict=strict, default="miss", threads=threads)
                            self.assertEqual(found, expected, f"{threads} threads over texts")


# JSON Lines with lines that are not JSON, after CRLF lines and characters
# of two and three bytes of UTF-8: (line number, column in characters,
# column in bytes, reason) of each.
BROKEN = '{"id":1}\r\n{"id":"é€", x}\r\n\n{"id":4}\n[\n'
BROKEN_FAULTS = [
    (2, 13, 16, "expected a string as an object key"),
    (3, 1, 1, "no value: the text is empty or only whitespace"),
    (5, 2, 2, "the text ends with an array or object open"),
]


class NotJSONTest(unittest.TestCase):
    def test_the_first_line_that_is_not_json_raises(self):
        for source, column in ((BROKEN, 1), (BROKEN.encode(), 2)):
            for threads in (1, 2, 4):
                with self.subTest(kind=type(source).__name__, threads=threads):
                    with self.assertRaises(qor_json.JSONDecodeError) as caught:
                        qor_json.columns(source, ["/id"], threads=threads)
                    error = caught.exception
                    line, *columns, message = BROKEN_FAULTS[0]
                    doc = '{"id":"é€", x}' if isinstance(source, str) else '{"id":"é€", x}'.encode()
                    self.assertEqual((error.lineno, error.colno, error.pos, error.msg, error.doc),
                                     (line, columns[column - 1], columns[column - 1] - 1, message, doc))

    def test_a_text_of_an_iterable_is_named_by_its_number(self):
        texts = [b'{"id":1}', bytearray(b'{"id":2}'), bytearray(b'{"id":\n 3,}')]
        with self.assertRaises(qor_json.JSONDecodeError) as caught:
            qor_json.columns(iter(texts), ["/id"])
        error = caught.exception
        self.assertIs(error.doc, texts[2])
        self.assertEqual((error.lineno, error.colno, error.pos), (3, 4, 10))

    def test_warn_counts_them_and_names_the_first_few(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            found = qor_json.columns(BROKEN, ["/id"], default="-", errors="warn")
        self.assertEqual(found, {"/id": [1, "-", "-", 4, "-"]})
        self.assertEqual([warning.category for warning in caught], [qor_json.NotJSONWarning])
        self.assertEqual(caught[0].filename, __file__)
        named = "; ".join(f"line {line} column {column}: {message}" for line, column, _, message in BROKEN_FAULTS)
        self.assertEqual(str(caught[0].message),
                         f"3 of 5 lines are not JSON, and their values are the default ({named})")

    def test_faults_are_numbered_in_the_source_whatever_the_threads(self):
        lines = [b'{"id":%d}' % i for i in range(1, 101)]
        for bad in (37, 80, 81, 99):
            lines[bad - 1] = b'{"id":%d,}' % bad
        source = b"\n".join(lines)
        for threads in (1, 2, 3):
            with self.subTest(threads=threads):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    found = qor_json.columns(source, ["/id"], errors="warn", threads=threads)
                self.assertEqual(found["/id"].count(None), 4)
                self.assertIn("4 of 100 lines are not JSON", str(caught[0].message))
                self.assertIn("(line 37 column 10: expected a string as an object key; line 80 column 10: "
                              "expected a string as an object key; line 81 column 10", str(caught[0].message))
                self.assertTrue(str(caught[0].message).endswith(", ...)"))
                with self.assertRaises(qor_json.JSONDecodeError) as raised:
                    qor_json.columns(source, ["/id"], threads=threads)
                self.assertEqual(raised.exception.lineno, 37)

    def test_ignore_is_silent_and_the_lenient_reading_answers_them(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertEqual(qor_json.columns(BROKEN, ["/id"], errors="ignore"), {"/id": [1, None, None, 4, None]})
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
                lenient = qor_json.columns(BROKEN, ["/id"], strict=False, errors="raise")
        self.assertEqual(lenient, {"/id": [1, "é€", None, 4, None]})


@unittest.skipIf(pandas is None, "pandas is not installed (Debian: python3-pandas)")
class ReadLinesTest(unittest.TestCase):
    def test_a_file_a_buffer_and_an_empty_file(self):
        paths = ["/id", ("user", "name"), ("tags", 0)]
        with tempfile.TemporaryDirectory() as place:
            data = os.path.join(place, "data.ndjson")
            empty = os.path.join(place, "empty.ndjson")
            with open(data, "wb") as file:
                file.write(LINES)
            open(empty, "wb").close()
            for source in (data, LINES):
                with self.subTest(source=source):
                    frame = qor_json.read_lines(source, paths)
                    self.assertEqual(list(frame.columns), ["/id", "/user/name", "/tags/0"])
                    self.assertEqual(frame["/id"].tolist(), [1, 2])
                    self.assertEqual(frame["/user/name"].tolist(), ["ann", "bob"])
                    self.assertEqual(frame["/tags/0"].tolist(), ["x", None])
            self.assertEqual(len(qor_json.read_lines(empty, paths)), 0)
        self.assertEqual(list(qor_json.read_lines(b"{}", [("a/b", "~")]).columns), ["/a~1b/~0"])


    def test_a_file_is_read_in_blocks_cut_at_line_ends(self):
        paths = ["/id", "/s"]
        # A line longer than some blocks, CRLF ends, a last line with no LF.
        text = b"".join(b'{"id":%d,"s":"%s"}%s' % (i, b"x" * (i * 7 % 40), b"\r\n" if i % 3 else b"\n")
                        for i in range(60)) + b'{"id":60}'
        # Line 58 made no JSON: "[" where its object opens.
        broken = text.replace(b'{"id":57', b'["id":57')
        expected = qor_json.read_lines(text, paths)
        self.addCleanup(setattr, qor_json, "_FILE_BLOCK", qor_json._FILE_BLOCK)
        with tempfile.TemporaryDirectory() as place:
            data = os.path.join(place, "data.ndjson")
            for block in (1, 5, 16, 64, 1 << 20):
                qor_json._FILE_BLOCK = block
                with self.subTest(block=block):
                    with open(data, "wb") as file:
                        file.write(text)
                    self.assertTrue(qor_json.read_lines(data, paths).equals(expected))
                    with open(data, "wb") as file:
                        file.write(broken)
                    with self.assertRaises(qor_json.JSONDecodeError) as caught:
                        qor_json.read_lines(data, paths)
                    self.assertEqual((caught.exception.lineno, caught.exception.colno), (58, 6))

    def test_a_pipe_is_read_as_it_comes(self):
        # What cannot be mapped is read all the same: a file is never mapped,
        # so one that shrinks meanwhile cannot end the process.
        with tempfile.TemporaryDirectory() as place:
            pipe = os.path.join(place, "lines")
            os.mkfifo(pipe)

            def write():
                with open(pipe, "wb") as file:
                    file.write(LINES)

            writer = threading.Thread(target=write)
            writer.start()
            try:
                frame = qor_json.read_lines(pipe, ["/id", ("user", "name")])
            finally:
                writer.join()
        self.assertEqual(frame["/id"].tolist(), [1, 2])
        self.assertEqual(frame["/user/name"].tolist(), ["ann", "bob"])


class ReadLinesWithoutPandasTest(unittest.TestCase):
    def test_without_pandas_read_lines_says_so(self):
        code = """
            import sys
            sys.modules["pandas"] = None  # as if it were not installed
            import qor_json
            print(qor_json.columns(b'{"a":1}', ["/a"]))
            try:
                qor_json.read_lines(b'{"a":1}', ["/a"])
            except ImportError as error:
                print(error)
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent.parent)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[0], "{'/a': [1]}")
        self.assertIn("pandas is not installed (Debian: apt-get install python3-pandas)", result.stdout)


if __name__ == "__main__":
    unittest.main()
