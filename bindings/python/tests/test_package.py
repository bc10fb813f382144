# SPDX-License-Identifier: MIT
"""The package as its users see it: which binding answers, and that both
answer alike, its public names and documentation, the kernel it reads on,
the guard, threads, and how the ctypes binding finds the shared library."""

import ctypes
import functools
import inspect
import os
import shutil
import tempfile
import threading
import unittest
import warnings
from pathlib import Path

import qor_json
import support
import test_standard_reading

LIBRARY = os.environ.get("QORJ_LIBRARY")


def extension_module():
    try:
        from qor_json import _extension
    except ImportError:
        return None
    return _extension


def ctypes_module():
    try:
        from qor_json import _ctypes_backend
    except ImportError:
        return None
    return _ctypes_backend


def copy_python_files(target):
    """The package without its compiled module: a bare library's package."""
    shutil.copytree(support.PACKAGE_DIR, target, ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.pyd"))
    return target


class BackendTest(unittest.TestCase):
    def test_the_backend_asked_for_answers(self):
        forced = os.environ.get("QOR_JSON_BACKEND")
        if not forced:
            self.skipTest("QOR_JSON_BACKEND is not set")
        self.assertEqual(qor_json.backend, forced)

    def test_an_unknown_backend_is_refused(self):
        result = support.run_python("import qor_json", support.PACKAGE_DIR.parent, QOR_JSON_BACKEND="cffi")
        self.assertIn("QOR_JSON_BACKEND=cffi: expected 'extension' or 'ctypes'", result.stderr)

    def test_without_the_extension_the_package_falls_back_to_ctypes(self):
        if LIBRARY is None:
            self.skipTest("QORJ_LIBRARY names no library")
        with tempfile.TemporaryDirectory() as place:
            copy_python_files(Path(place) / "qor_json")
            code = "import qor_json; print(qor_json.backend, qor_json.get('{\"a\":1}', 'a'))"
            fallback = support.run_python(code, place, PYTHONPATH=place, QOR_JSON_BACKEND=None)
            self.assertEqual(fallback.stdout, "ctypes 1\n", fallback.stderr)
            # Asked for, the extension is never replaced silently.
            forced = support.run_python(code, place, PYTHONPATH=place, QOR_JSON_BACKEND="extension")
            self.assertIn("No module named 'qor_json._extension'", forced.stderr)

    def test_an_older_interpreter_says_why_it_answers_through_ctypes(self):
        if LIBRARY is None:
            self.skipTest("QORJ_LIBRARY names no library")
        # Told it runs on 3.8: tests/other_interpreters.sh runs real ones.
        code = """
            import sys
            sys.version_info = (3, 8, 18, "final", 0)
            import qor_json
            import qor_json
            print(qor_json.backend, qor_json.get('{"a":[1,2]}', ("a", 1)))
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent, QOR_JSON_BACKEND=None)
        self.assertEqual(result.stdout, "ctypes 2\n", result.stderr)
        self.assertEqual(result.stderr.count("qor_json supports CPython 3.9 and later: on 3.8"), 1, result.stderr)
        forced = support.run_python(code, support.PACKAGE_DIR.parent, QOR_JSON_BACKEND="extension")
        self.assertIn("ImportError: qor_json's extension needs CPython 3.9 or later, and this is 3.8", forced.stderr)

    def test_only_the_api_is_public(self):
        public = sorted(name for name in dir(qor_json) if not name.startswith("_"))
        self.assertEqual(public, sorted(qor_json.__all__))
        self.assertNotIn("lib", public)

    def test_both_bindings_take_the_same_arguments_and_say_the_same(self):
        extension, fallback = extension_module(), ctypes_module()
        if extension is None or fallback is None:
            self.skipTest("needs both the extension and the shared library")
        for name in qor_json.__all__:
            native = getattr(extension, name, None)
            if not callable(native) or isinstance(native, type):
                continue
            with self.subTest(function=name):
                python = getattr(fallback, name)
                self.assertEqual(native.__doc__, inspect.cleandoc(python.__doc__))
                self.assertEqual(inspect.signature(native), inspect.signature(python))

    def test_both_bindings_answer_alike_in_both_readings(self):
        extension, fallback = extension_module(), ctypes_module()
        if extension is None or fallback is None:
            self.skipTest("needs both the extension and the shared library")
        texts = test_standard_reading.texts()[::3] + [b"", b"x", b'{"a":', b'{"a":"\\u00e9x', "[1,\r\n\"é\", x]"]
        calls = [(name, ()) for name in ("validate", "check", "stringify", "type_of", "count", "array_len")]
        calls += [(name, (key,)) for name in ("has_key", "get", "get_string", "get_number", "get_bool")
                  for key in ("a", ("a", 0))]
        calls += [("array_get", (1,)), ("pick", (["/a", "", "/0/a"],))]
        for text in texts:
            for name, rest in calls:
                for strict in (True, False):
                    with self.subTest(function=name, text=text[:200], rest=rest, strict=strict):
                        answers = [outcome(functools.partial(getattr(binding, name), text, *rest, strict=strict))
                                   for binding in (extension, fallback)]
                        self.assertEqual(answers[0], answers[1])

    def test_the_extension_exports_its_entry_point_alone(self):
        extension = extension_module()
        if extension is None:
            self.skipTest("the extension is not built")
        module = ctypes.CDLL(extension.__file__)
        self.assertTrue(hasattr(module, "PyInit__extension"))
        for engine_function in ("qor_json_get", "qor_ffi_free_string", "qor_ffi_begin"):
            self.assertFalse(hasattr(module, engine_function), engine_function)


def outcome(call):
    """What a call gives, an error's fields and a warning included."""
    with warnings.catch_warnings(record=True) as warned:
        warnings.simplefilter("always")
        try:
            answer = call()
        except qor_json.JSONDecodeError as error:
            answer = (type(error), error.msg, error.doc, error.pos, error.lineno, error.colno)
    return answer, [(warning.category, str(warning.message)) for warning in warned]


class KernelTest(unittest.TestCase):
    KERNEL = "import qor_json; print(qor_json.kernel)"

    def test_the_kernel_in_use_is_one_of_the_build(self):
        built = qor_json._implementation._kernels().split()
        self.assertIn(qor_json.kernel, built)
        self.assertEqual(built[0], "portable")

    def test_a_kernel_named_is_used_or_a_warning_says_why_not(self):
        automatic = support.run_python(self.KERNEL, support.PACKAGE_DIR.parent, QOR_JSON_KERNEL=None)
        self.assertEqual(automatic.stderr, "")
        built = qor_json._implementation._kernels()
        named = support.run_python(self.KERNEL, support.PACKAGE_DIR.parent, QOR_JSON_KERNEL="portable")
        self.assertEqual((named.stdout, named.stderr), ("portable\n", ""))
        for value in ("avx1024", "", "AVX2"):
            with self.subTest(value=value):
                unknown = support.run_python(self.KERNEL, support.PACKAGE_DIR.parent, QOR_JSON_KERNEL=value)
                self.assertEqual(unknown.stdout, automatic.stdout)
                warned = [line for line in unknown.stderr.splitlines() if "RuntimeWarning" in line]
                self.assertEqual(warned, [f"<string>:1: RuntimeWarning: QOR_JSON_KERNEL={value} is not a kernel of "
                                          f"this build ({built}); using {automatic.stdout.strip()}"], unknown.stderr)


class GuardTest(unittest.TestCase):
    def test_a_guard_without_error_is_silent(self):
        with qor_json.guard():
            self.assertEqual(qor_json.count("[1,2]"), 3)

    def test_a_guard_lets_an_exception_through(self):
        with self.assertRaises(KeyError):
            with qor_json.guard():
                raise KeyError("from the block")


class ThreadTest(unittest.TestCase):
    def test_threads_answer_independently(self):
        # Short texts keep the GIL through the call, long ones release it.
        failures = []

        def work(n):
            items = ",".join(str(i) for i in range(n * 1000))
            text = '{"n":%d,"items":[%s]}' % (n, items)
            for body in (text, text.encode()):
                for _ in range(20):
                    with qor_json.guard():
                        small = qor_json.get_number('{"n":%d}' % n, "n")
                        if (qor_json.get_number(body, "n"), small) != (n, n):
                            failures.append(n)
                        if qor_json.count(qor_json.get(body, "items")) != n * 1000 + 1:
                            failures.append(n)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(1, 9)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])


@unittest.skipIf(LIBRARY is None, "QORJ_LIBRARY names no library")
class LibrarySearchTest(unittest.TestCase):
    WHICH_LIBRARY = "import qor_json._ctypes_backend as c; print(c._lib._name); print(c.count('[1]'))"

    def setUp(self):
        self.place = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.place)

    def test_the_library_named_by_the_variable_is_final(self):
        missing = self.place / "libqorj.so.1"
        result = support.run_python("import qor_json", self.place, QORJ_LIBRARY=str(missing),
                                    QOR_JSON_BACKEND="ctypes")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"QORJ_LIBRARY={missing}", result.stderr)

    def test_a_library_next_to_the_package_is_found(self):
        package = copy_python_files(self.place / "qor_json")
        shutil.copy(LIBRARY, package / "libqorj.so.1")
        result = support.run_python(self.WHICH_LIBRARY, self.place, QORJ_LIBRARY=None,
                                    QOR_JSON_BACKEND="ctypes", PYTHONPATH=str(self.place),
                                    LD_LIBRARY_PATH=None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [str(package / "libqorj.so.1"), "2"])

    def test_a_library_on_the_search_path_is_found(self):
        shutil.copy(LIBRARY, self.place / "libqorj.so.1")
        result = support.run_python(self.WHICH_LIBRARY, self.place, QORJ_LIBRARY=None,
                                    QOR_JSON_BACKEND="ctypes", LD_LIBRARY_PATH=str(self.place))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["libqorj.so.1", "2"])


if __name__ == "__main__":
    unittest.main()
