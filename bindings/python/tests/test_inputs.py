# SPDX-License-Identifier: MIT
"""Texts and keys read in place from every kind of byte buffer, and what
input of the wrong kind gets."""

import array
import mmap
import os
import resource
import tempfile
import threading
import unittest

import qor_json

try:
    import numpy
except ImportError:
    numpy = None

# Read whole and only whole: cut short, padded or read past its end, this
# text answers differently.
TEXT = b'{"a":[1,2],"b":"x"}'


def byte_buffers(text):
    """The same bytes in every kind of buffer that must be read in place."""
    kinds = {
        "bytes": text,
        "bytearray": bytearray(text),
        "memoryview": memoryview(text),
        # Bytes around the slice, not in it.
        "memoryview slice": memoryview(b"[" + text + b"]}")[1:-2],
        "array of B": array.array("B", text),
        "array of b": array.array("b", text),
        "char view": memoryview(text).cast("c"),
        "2-D view": memoryview(bytearray(text + b" ")).cast("B", (2, (len(text) + 1) // 2)),
    }
    if numpy is not None:
        kinds["numpy uint8"] = numpy.frombuffer(text, dtype=numpy.uint8)
    return kinds


class BufferTest(unittest.TestCase):
    def test_every_byte_buffer_is_read_whole(self):
        for name, text in byte_buffers(TEXT).items():
            with self.subTest(kind=name):
                self.assertTrue(qor_json.validate(text))
                self.assertEqual(qor_json.get(text, "a"), b"[1,2]")
                self.assertEqual(qor_json.count(text), 5)

    def test_keys_are_read_whole_from_buffers(self):
        text = b'{"a":1,"ab":2,"abc":3}'
        for key in (bytearray(b"ab"), memoryview(b"xabc")[1:3], array.array("b", b"ab"), memoryview(b"ab").cast("c")):
            with self.subTest(key=key):
                self.assertEqual(qor_json.get_number(text, key), 2)

    def test_a_mapped_file_is_read_in_place(self):
        with tempfile.TemporaryFile() as file:
            file.write(TEXT)
            file.flush()
            with mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
                self.assertEqual(qor_json.get(mapped, "a"), b"[1,2]")
                self.assertEqual(qor_json.get_number(mapped, "a"), None)
                self.assertTrue(qor_json.has_key(b'{"b":0}', mapped[-7:-6]))

    def test_a_mapped_file_beyond_4_gib_is_not_read_into_memory(self):
        size = (4 << 30) + 4096
        with tempfile.TemporaryFile() as file:
            file.write(b'{"n":7,"rest":"')
            # Sparse: the rest of the file is a hole that nothing reads.
            file.truncate(size)
            with mmap.mmap(file.fileno(), 0) as mapped:
                before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
                # Read leniently, as far as the answer needs: the standard
                # reading would read it whole.
                self.assertTrue(qor_json.has_key(mapped, "n", strict=False))
                self.assertEqual(qor_json.get_number(mapped, "n", strict=False), 7)
                grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        self.assertLess(grown_kib, 64 << 10, "the mapped text was copied or read through")

    def test_a_buffer_held_by_a_call_cannot_be_closed(self):
        # The call holds the mapping's buffer with the GIL released, so this
        # thread runs meanwhile and its close must be refused. A close that
        # lands before the call starts succeeds instead (the call then fails
        # on a closed mapping): try again until one lands during a call.
        text = b"[" + b"1," * (8 << 20) + b"1]"
        refused = 0
        for _ in range(50):
            mapped = mmap.mmap(-1, len(text))
            mapped.write(text)
            outcome = {}

            def call():
                try:
                    outcome["valid"] = qor_json.validate(mapped)
                except ValueError as error:  # closed before the call began
                    outcome["error"] = error

            worker = threading.Thread(target=call)
            worker.start()
            while worker.is_alive():
                try:
                    mapped.close()
                    break
                except BufferError:
                    refused += 1
            worker.join()
            mapped.close()
            if refused:
                self.assertEqual(outcome, {"valid": True})
                break
        self.assertGreater(refused, 0, "no close was attempted during a call")


class WrongInputTest(unittest.TestCase):
    def test_a_text_or_key_of_the_wrong_type_is_named(self):
        for value in (None, 1, 1.5, ["{}"], {"a": 1}, object()):
            with self.subTest(value=value):
                with self.assertRaisesRegex(TypeError, "text must be str or a bytes-like object"):
                    qor_json.validate(value)
                with self.assertRaisesRegex(TypeError, "text must be str or a bytes-like object"):
                    qor_json.get(value, "a")
                with self.assertRaisesRegex(TypeError, "text must be str or a bytes-like object"):
                    qor_json.array_get(value, 0)
                if not isinstance(value, list):  # a list is a path
                    with self.assertRaisesRegex(TypeError, "key must be str or a bytes-like object"):
                        qor_json.get("{}", value)

    def test_a_buffer_that_is_not_contiguous_bytes_is_refused(self):
        spaced = memoryview(b'{ "a" : 1 }')[::2]
        with self.assertRaisesRegex(BufferError, "text must be a C-contiguous buffer"):
            qor_json.validate(spaced)
        with self.assertRaisesRegex(BufferError, "key must be a C-contiguous buffer"):
            qor_json.get('{"a":1}', memoryview(b"aaaa")[::2])
        wide = [array.array("i", [1, 2]), memoryview(b"abcd").cast("H"), memoryview(b"abcdabcd").cast("d")]
        if numpy is not None:
            wide.append(numpy.zeros(4, dtype=numpy.int32))
        for value in wide:
            with self.subTest(value=value):
                with self.assertRaisesRegex(TypeError, "text must be a buffer of bytes"):
                    qor_json.validate(value)
                with self.assertRaisesRegex(TypeError, "key must be a buffer of bytes"):
                    qor_json.has_key("{}", value)

    def test_strict_is_true_or_false(self):
        calls = [(getattr(qor_json, name), ("{}",)) for name in
                 ("validate", "check", "stringify", "type_of", "count", "array_len", "object_len")]
        calls += [(getattr(qor_json, name), ("{}", "a")) for name in
                  ("has_key", "get", "get_string", "get_number", "get_bool")]
        calls += [(qor_json.array_get, ("[]", 0)), (qor_json.pick, ("{}", ["/a"])), (qor_json.columns, ("{}", ["/a"]))]
        for function, arguments in calls:
            for strict in ("yes", "False", 1, 0, None):
                with self.subTest(function=function.__name__, strict=strict):
                    with self.assertRaisesRegex(TypeError, "strict must be True or False, not '%s'" % type(strict).__name__):
                        function(*arguments, strict=strict)

    def test_an_index_must_be_an_integer(self):
        class Position:
            def __index__(self):
                return 1

        self.assertEqual(qor_json.array_get("[1,2]", Position()), "2")
        for index in (1.0, "1", None, b"\x01"):
            with self.subTest(index=index):
                with self.assertRaisesRegex(TypeError, "index must be an integer"):
                    qor_json.array_get("[1,2]", index)


if __name__ == "__main__":
    unittest.main()
