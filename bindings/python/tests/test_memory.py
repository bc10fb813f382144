# SPDX-License-Identifier: MIT
"""Every returned record released once, no reference or memory kept across
calls, and running out of memory reported."""

import ctypes
import functools
import mmap
import os
import sys
import tracemalloc
import unittest

import qor_json
import support

TEXT = '{"arr":[1,2],"s":"x\\ny","e":"","z":0,"t":true}'

# Every function, answering and missing, in both readings.
CALLS = [
    (qor_json.validate, ()),
    (qor_json.check, ()),
    (qor_json.stringify, ()),
    (qor_json.type_of, ()),
    (qor_json.count, ()),
    (qor_json.array_len, ()),
    (qor_json.object_len, ()),
    (qor_json.has_key, ("arr",)),
    (qor_json.get, ("arr",)),
    (qor_json.get, ("missing",)),
    (qor_json.get_string, ("s",)),
    (qor_json.get_string, ("e",)),
    (qor_json.get_string, ("z",)),
    (qor_json.get_number, ("z",)),
    (qor_json.get_number, ("e",)),
    (qor_json.get_bool, ("t",)),
    (qor_json.array_get, (0,)),
    # Paths, several at once, and columns: values found, decoded and missed.
    (qor_json.get, (("arr", 1),)),
    (qor_json.get_string, (["s"],)),
    (qor_json.pick, (["/arr", "/s", "/missing"],)),
    (qor_json.columns, (["/arr", "/s", "/z", "/t", "/missing"],)),
]
CALLS += [(functools.partial(function, strict=False), rest) for function, rest in CALLS]

# Rounds of every call that a leak of any one kind shows in: the ctypes
# binding, ten times slower, leaks at least a block of the library's per
# call that leaks at all.
ROUNDS = 3000 if qor_json.backend == "extension" else 1000


def call_all(text, rounds):
    for _ in range(rounds):
        for function, rest in CALLS:
            function(text, *rest)
        qor_json.array_get(qor_json.get(text, "arr"), 1)


class ReferenceTest(unittest.TestCase):
    def test_reference_counts_are_unchanged(self):
        texts = [TEXT, TEXT.replace("x", "é"), TEXT.encode(), bytearray(TEXT.encode()), memoryview(TEXT.encode())]
        key = "".join(["ar", "r"])  # a new object, referenced from here alone
        for text in texts:
            with self.subTest(kind=type(text).__name__):
                before = sys.getrefcount(text), sys.getrefcount(key)
                call_all(text, 200)
                for function in (qor_json.has_key, qor_json.get, qor_json.get_string, qor_json.get_number):
                    function(text, key)
                self.assertEqual((sys.getrefcount(text), sys.getrefcount(key)), before)
                # A new answer is referenced by nothing else.
                self.assertEqual(sys.getrefcount(qor_json.get(text, key)), 1)

    def test_a_buffer_is_let_go_after_every_call(self):
        text = bytearray(TEXT.encode())
        call_all(text, 10)
        # Failing calls let go of the text they read before failing, and so
        # does a text that is not JSON.
        broken = bytearray(b'{"a":[1,}')
        for failing in (
            lambda: qor_json.get(text, 1),
            lambda: qor_json.get(text, memoryview(b"aaaa")[::2]),
            lambda: qor_json.array_get(text, "0"),
            lambda: qor_json.get(text),
            lambda: qor_json.get(broken, "a"),
        ):
            with self.assertRaises((TypeError, BufferError, ValueError)):
                failing()
        broken.extend(b" ")
        text.extend(b" ")  # BufferError while any view of it is held
        with mmap.mmap(-1, len(TEXT)) as mapped:
            mapped.write(TEXT.encode())
            call_all(mapped, 10)
            with self.assertRaises(TypeError):
                qor_json.has_key(mapped, None)
            mapped.resize(len(TEXT) + 1)


class LeakTest(unittest.TestCase):
    def test_no_python_memory_is_kept_across_calls(self):
        for text in (TEXT, TEXT.encode()):
            call_all(text, 100)
            tracemalloc.start()
            try:
                before = tracemalloc.get_traced_memory()[0]
                call_all(text, ROUNDS)
                kept = tracemalloc.get_traced_memory()[0] - before
            finally:
                tracemalloc.stop()
            self.assertLess(kept, 64 << 10, f"{type(text).__name__}: {kept} bytes kept")

    def test_no_record_is_left_on_the_heap(self):
        # The library's records live on the C heap, which tracemalloc does
        # not see: the heap's own count of the bytes in use does.
        in_use = heap_in_use()
        if in_use is None:
            self.skipTest("no count of the C heap's bytes in use (glibc's mallinfo2 or the sanitizer's)")
        call_all(TEXT, 100)
        before = in_use()
        call_all(TEXT, ROUNDS)
        # Tens of thousands of answers: leaking a block for any one kind
        # keeps well over 16 KB.
        self.assertLess(in_use() - before, 16 << 10)


def heap_in_use():
    """A function giving the bytes the C heap has handed out and not taken
    back, from the sanitizer's allocator where it runs, else from glibc's."""
    process = ctypes.CDLL(None)
    if support.under_address_sanitizer():
        count = process.__sanitizer_get_current_allocated_bytes
        count.restype = ctypes.c_size_t
        return count
    if not hasattr(process, "mallinfo2"):
        return None

    class Mallinfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                     "uordblks", "fordblks", "keepcost")]

    process.mallinfo2.restype = Mallinfo2

    def count():
        info = process.mallinfo2()
        return info.uordblks + info.hblkhd

    return count


class OutOfMemoryTest(unittest.TestCase):
    def test_out_of_memory_is_raised_and_reported_by_the_guard(self):
        if support.under_address_sanitizer():
            self.skipTest("the sanitizer reserves the address space that the limit cuts")
        # The address space left holds the text but not the 32 MB answer
        # that stringify must build.
        code = """
            import resource, qor_json
            text = b'"' + b"a" * (32 << 20) + b'"'
            pages = int(open("/proc/self/statm").read().split()[0])
            room = pages * resource.getpagesize() + (16 << 20)
            resource.setrlimit(resource.RLIMIT_AS, (room, resource.RLIM_INFINITY))
            try:
                with qor_json.guard():
                    try:
                        qor_json.stringify(text)
                    except MemoryError as error:
                        print("stringify:", error)
            except qor_json.QorError as error:
                print("guard:", error.message)
            with qor_json.guard():
                qor_json.count("[1]")
            print("cleared")
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent.parent)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["stringify: out of memory", "guard: out of memory", "cleared"])


# Every allocation of the single calls, pick, columns, read_lines and the paths made to
# fail, in a child interpreter: first from the N-th on (N = 1, 2, ... until a
# call no longer reaches it), then the N-th alone, so that later allocations
# succeed around the one refused. Each failing call must raise MemoryError
# (or give its answer, where it can do without that allocation), crash
# nothing, and leave the next call to answer; under AddressSanitizer,
# LeakSanitizer then looks for anything left behind. Python's objects go to
# the C heap (PYTHONMALLOC=malloc), where it sees what holds them.
ALLOCATION_SWEEP = r"""
import ctypes, itertools, os, sys, tempfile, types, warnings
import qor_json
from qor_json import _extension

warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
warnings.simplefilter("ignore", qor_json.NotJSONWarning)
# read_lines makes its DataFrame after its last allocation of ours; a
# stand-in keeps pandas' own caches, which LeakSanitizer cannot tell from
# leaks, out of the check.
sys.modules["pandas"] = types.SimpleNamespace(DataFrame=lambda data, columns: data)

TEXT = '{"a":[1,{"b":"x\\u00e9y"}],"c":{"d":1.5},"s":"plain"}'
PATHS = ["/a/1/b", "/c", "/s", ("a", 0), "/missing"]
# Written beyond the room a call keeps on the stack.
BIG = '{"a":[' + ",".join([TEXT] * 20) + "]}"
# 70 lines: the cells grow past the room for 64 texts; escapes, containers
# and numbers beyond 64 bits each keep a record or a copy; one line is not JSON.
LINES = b"".join(b'{"id":%d,"user":{"name":"ann\\n%d"},"tags":["x"],"f":2.5e3,"big":123456789012345678901}\n'
                 % (i, i) for i in range(69)) + b"not json\n"
COLUMN_PATHS = ["/id", ("user", "name"), "/tags", "/f", "/big", "/missing"]
FILE = os.path.join(tempfile.mkdtemp(), "lines.ndjson")
with open(FILE, "wb") as file:
    file.write(LINES)

def raised(call):
    # What a call that raises gives, to be compared: the fault's place.
    try:
        call()
    except qor_json.JSONDecodeError as error:
        return (error.msg, error.lineno, error.colno)


CALLS = [
    ("pick", lambda: qor_json.pick(TEXT, PATHS)),
    ("pick, lenient", lambda: qor_json.pick(TEXT.encode(), PATHS, strict=False)),
    ("a path", lambda: qor_json.get_string(TEXT, ("a", 1, "b"))),
    ("a value longer than the stack's room", lambda: qor_json.get(BIG, "a")),
    ("stringify", lambda: qor_json.stringify(BIG)),
    ("stringify, lenient", lambda: qor_json.stringify(BIG, strict=False)),
    ("columns of lines", lambda: qor_json.columns(LINES, COLUMN_PATHS, strict=False)),
    ("columns of lines, standard", lambda: qor_json.columns(LINES, COLUMN_PATHS, errors="warn")),
    ("columns raising", lambda: raised(lambda: qor_json.columns(LINES, COLUMN_PATHS))),
    ("columns of texts", lambda: qor_json.columns(LINES.splitlines(), COLUMN_PATHS, errors="ignore")),
    ("columns on two threads", lambda: qor_json.columns(LINES, COLUMN_PATHS, threads=2, strict=False)),
    ("read_lines", lambda: qor_json.read_lines(FILE, COLUMN_PATHS, errors="ignore")),
]


def outcome(call):
    try:
        return call()
    except MemoryError:
        return MemoryError


def check(name, call, inject, n, normal):
    got = outcome(call)
    reached = _extension._allocations_failing()
    inject(0)
    if got is not MemoryError and got != normal:
        print(f"{name}: allocation {n} failing: {got!r}")
    if outcome(call) != normal:
        print(f"{name}: the call after allocation {n} failed: {outcome(call)!r}")
    return reached


for name, call in CALLS:
    normal = call()
    for n in itertools.count(1):
        _extension._fail_allocations_from(n)
        if not check(name, call, _extension._fail_allocations_from, n, normal):
            break
    made = n - 1
    for n in range(1, made + 1):
        _extension._fail_one_allocation(n)
        check(name, call, _extension._fail_one_allocation, n, normal)
    print(f"{name}: {made} allocations")
try:
    leak_check = ctypes.CDLL(None).__lsan_do_recoverable_leak_check
except AttributeError:
    print("leaks: not looked for")
else:
    print(f"leaks: {leak_check()}")
"""


class AllocationFailureTest(unittest.TestCase):
    def test_every_allocation_of_a_call_may_fail(self):
        if qor_json.backend != "extension":
            self.skipTest("the allocations are the extension's")
        options = os.environ.get("ASAN_OPTIONS", "")
        result = support.run_python(ALLOCATION_SWEEP, support.PACKAGE_DIR.parent.parent, PYTHONMALLOC="malloc",
                                    ASAN_OPTIONS=options + ":detect_leaks=1:leak_check_at_exit=0")
        self.assertEqual(result.returncode, 0, result.stderr)
        *calls, leaks = result.stdout.splitlines()
        for line in calls:
            with self.subTest(line=line):
                self.assertRegex(line, r"^[^:]+: [1-9][0-9]* allocations$")
        self.assertEqual(leaks, "leaks: 0" if support.under_address_sanitizer() else "leaks: not looked for",
                         result.stderr)


if __name__ == "__main__":
    unittest.main()
