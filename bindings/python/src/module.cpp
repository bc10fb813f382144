// SPDX-License-Identifier: MIT
// The compiled module behind the qor_json package: the package's functions,
// each one read of the text by the engine compiled into this module, with
// the text and key read in place and every returned record released here.
#include <string.h>

#include "answers.h"
#include "arguments.h"
#include "arrays.h"
#include "columns.h"
#include "pick.h"
#include "gil.h"
#include "json/engine.h"
#include "paths.h"
#include "values.h"

// Releasing starts to pay once a call takes several microseconds: on the
// development machine from about 2 KB of text, and clearly at 8 KB, where two
// threads did 1.86 times the work of one (bash bench/python/run.sh --only
// threshold). A faster engine moves that point up, not down.
Py_ssize_t gil_release_threshold = 16 * 1024;

namespace {

using fast_function = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t, PyObject *);

PyCFunction as_method(fast_function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

const char *const TEXT[] = {"text", "strict"};
const char *const TEXT_AND_KEY[] = {"text", "key", "strict"};
const char *const TEXT_AND_INDEX[] = {"text", "index", "strict"};
const char *const TEXT_AND_PATHS[] = {"text", "paths", "strict"};
const char *const POINTER[] = {"pointer"};

PyObject *none(void) { Py_RETURN_NONE; }

// The answer for a value that was not found: None for a miss or a text that
// is not JSON, MemoryError when the heap refused.
PyObject *missing(int64_t found) { return found == JSON_OUT_OF_MEMORY ? raise_out_of_memory() : none(); }

// One call's text and reading, and the path to the value it answers about:
// a key, a path, an index, or none (the whole text).
struct value_call {
    text_argument text;
    json_reader reader{};
    const json_paths *path = nullptr;
    json_paths *compiled = nullptr; // the path, when it was compiled for this call

    value_call() = default;
    value_call(const value_call &) = delete;
    value_call &operator=(const value_call &) = delete;
    ~value_call() { json_paths_free(compiled); }

    // Where the value starts, or JSON_MISS, JSON_NOT_JSON, JSON_OUT_OF_MEMORY.
    // Touches no Python object.
    int64_t find() {
        int64_t found = JSON_MISS;
        int64_t outcome = json_find(&text.record, &reader, path, &found);
        return outcome < 0 ? outcome : found;
    }

    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(text.record.data); }
};

bool compile(const json_path &path, value_call *call) {
    call->compiled = json_paths_new(&path, 1);
    call->path = call->compiled;
    if (call->path == nullptr) raise_out_of_memory();
    return call->path != nullptr;
}

// The path of no step, the whole text, compiled once for every call that
// answers about the top-level value: compiled paths are immutable.
const json_paths *whole_text = nullptr;

// Reads a call's text and strict flag; the path is the whole text.
bool read_text_call(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                    value_call *call) {
    PyObject *values[2] = {};
    bool strict = false;
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT, 1, 2, values) ||
        !read_text(values[0], "text", &call->text) || !read_flag(values[1], "strict", &strict)) {
        return false;
    }
    call->reader = reader_for(strict);
    call->path = whole_text;
    return true;
}

// Reads a call's text, key or path, and strict flag.
bool read_keyed_call(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                     value_call *call) {
    PyObject *values[3] = {};
    bool strict = false;
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT_AND_KEY, 2, 3, values) ||
        !read_text(values[0], "text", &call->text) || !read_flag(values[2], "strict", &strict)) {
        return false;
    }
    call->reader = reader_for(strict);
    if (is_path(values[1])) {
        path_set steps;
        return read_paths(&values[1], 1, false, "key", &steps) && compile(steps.paths[0], call);
    }
    text_argument key;
    if (!read_text(values[1], "key", &key)) return false;
    json_step step = {key.record.data, key.record.len, -1};
    return compile({&step, 1}, call);
}

// The value a call answers about, its kind and, with `read`, what a
// function makes of it, all without the GIL for a long text.
template <typename Read>
int64_t find_and_read(value_call &call, Read read) {
    return outside_gil(call.text, [&] {
        int64_t found = call.find();
        if (found >= 0) read(found);
        return found;
    });
}

int64_t kind_at(const value_call &call, int64_t found) { return json_kind_at(&call.text.record, found); }

PyObject *validate(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_text_call("validate", args, nargs, kwnames, &call)) return nullptr;
    int64_t valid = outside_gil(call.text, [&] { return json_validate(&call.text.record, &call.reader); });
    return answer_after_warning(call.reader, PyBool_FromLong(valid == 1));
}

// One read: the standard reading checks the text as it writes it.
PyObject *stringify(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_text_call("stringify", args, nargs, kwnames, &call)) return nullptr;
    rt_string *value = outside_gil(call.text, [&] { return json_stringify(&call.text.record, &call.reader); });
    if (value == nullptr) return answer_after_warning(call.reader, raise_out_of_memory());
    // A JSON text's compact form is never empty: empty is "not JSON".
    if (value->len == 0) {
        qor_ffi_free_string(value);
        return answer_after_warning(call.reader, none());
    }
    return answer_after_warning(call.reader, record_answer(value, call.text.is_str));
}

PyObject *type_of(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_text_call("type_of", args, nargs, kwnames, &call)) return nullptr;
    int64_t kind = KIND_NULL;
    int64_t found = find_and_read(call, [&](int64_t at) { kind = kind_at(call, at); });
    return answer_after_warning(call.reader, found < 0 ? missing(found) : PyUnicode_FromString(kind_name(kind)));
}

// Items of the top-level value when it is an array or object: what count
// and the lengths answer from.
struct items_found {
    int64_t found;
    int64_t kind;
    int64_t items;
};

items_found top_level_items(value_call &call) {
    items_found answer{JSON_MISS, KIND_NULL, -1};
    answer.found = find_and_read(call, [&](int64_t at) {
        answer.kind = kind_at(call, at);
        if (answer.kind == KIND_ARRAY || answer.kind == KIND_OBJECT) {
            answer.items = json_value_items(&call.text.record, &call.reader, at);
        }
    });
    if (answer.items == JSON_OUT_OF_MEMORY) answer.found = JSON_OUT_OF_MEMORY;
    return answer;
}

PyObject *count(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_text_call("count", args, nargs, kwnames, &call)) return nullptr;
    items_found top = top_level_items(call);
    if (top.found < 0) return answer_after_warning(call.reader, missing(top.found));
    int64_t items = top.kind == KIND_OBJECT ? 2 * top.items + 1 : top.kind == KIND_ARRAY ? top.items + 1 : 1;
    return answer_after_warning(call.reader, PyLong_FromLongLong(items));
}

PyObject *length_of(const char *function, int64_t kind, PyObject *const *args, Py_ssize_t nargs,
                    PyObject *kwnames) {
    value_call call;
    if (!read_text_call(function, args, nargs, kwnames, &call)) return nullptr;
    items_found top = top_level_items(call);
    if (top.found == JSON_OUT_OF_MEMORY) return answer_after_warning(call.reader, missing(top.found));
    return answer_after_warning(call.reader, top.found >= 0 && top.kind == kind ? PyLong_FromLongLong(top.items) : none());
}

PyObject *array_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return length_of("array_len", KIND_ARRAY, args, nargs, kwnames);
}

PyObject *object_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return length_of("object_len", KIND_OBJECT, args, nargs, kwnames);
}

PyObject *has_key(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_keyed_call("has_key", args, nargs, kwnames, &call)) return nullptr;
    int64_t found = find_and_read(call, [](int64_t) {});
    return answer_after_warning(call.reader, PyBool_FromLong(found >= 0));
}

PyObject *get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_keyed_call("get", args, nargs, kwnames, &call)) return nullptr;
    rt_string *value = nullptr;
    int64_t found = find_and_read(call, [&](int64_t at) { value = json_value_text(&call.text.record, &call.reader, at); });
    return answer_after_warning(call.reader, found < 0 ? missing(found) : record_answer(value, call.text.is_str));
}

PyObject *get_string(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_keyed_call("get_string", args, nargs, kwnames, &call)) return nullptr;
    rt_string *value = nullptr;
    bool is_string = false;
    int64_t found = find_and_read(call, [&](int64_t at) {
        is_string = kind_at(call, at) == KIND_STRING;
        if (is_string) value = json_value_string(&call.text.record, &call.reader, at);
    });
    if (found < 0 || !is_string) return answer_after_warning(call.reader, missing(found));
    return answer_after_warning(call.reader, record_answer(value, call.text.is_str));
}

PyObject *get_number(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_keyed_call("get_number", args, nargs, kwnames, &call)) return nullptr;
    bool is_number = false;
    int64_t lenient_value = 0;
    int64_t end = 0;
    int64_t found = find_and_read(call, [&](int64_t at) {
        is_number = kind_at(call, at) == KIND_NUMBER;
        if (!is_number) return;
        if (call.reader.reading == JSON_LENIENT) {
            lenient_value = json_value_integer(&call.text.record, at);
        } else {
            end = json_value_end(&call.text.record, &call.reader, at);
        }
    });
    if (found < 0 || !is_number || end < 0) {
        return answer_after_warning(call.reader, missing(end == JSON_OUT_OF_MEMORY ? end : found));
    }
    PyObject *number = call.reader.reading == JSON_LENIENT ? PyLong_FromLongLong(lenient_value)
                                                           : number_object(call.text.record.data + found, end - found);
    return answer_after_warning(call.reader, number);
}

PyObject *get_bool(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    value_call call;
    if (!read_keyed_call("get_bool", args, nargs, kwnames, &call)) return nullptr;
    int64_t kind = KIND_NULL;
    int64_t found = find_and_read(call, [&](int64_t at) { kind = kind_at(call, at); });
    if (found < 0 || kind != KIND_BOOL) return answer_after_warning(call.reader, none());
    // Both readings tell the literals by their first letter.
    return answer_after_warning(call.reader, PyBool_FromLong(call.bytes()[found] == 't'));
}

PyObject *array_get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *values[3] = {};
    value_call call;
    int64_t index = 0;
    bool strict = false;
    if (!unpack_arguments("array_get", args, nargs, kwnames, TEXT_AND_INDEX, 2, 3, values) ||
        !read_text(values[0], "text", &call.text) || !read_index(values[1], &index) ||
        !read_flag(values[2], "strict", &strict)) {
        return nullptr;
    }
    call.reader = reader_for(strict);
    // An index step alone: the element, never a member.
    json_step step = {nullptr, 0, index};
    if (index < 0) return none();
    if (!compile({&step, 1}, &call)) return nullptr;
    rt_string *value = nullptr;
    int64_t found = find_and_read(call, [&](int64_t at) { value = json_value_text(&call.text.record, &call.reader, at); });
    return answer_after_warning(call.reader, found < 0 ? missing(found) : record_answer(value, call.text.is_str));
}

PyObject *parse_pointer(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *pointer = nullptr;
    if (!unpack_arguments("parse_pointer", args, nargs, kwnames, POINTER, 1, 1, &pointer)) return nullptr;
    return pointer_path(pointer);
}

PyObject *pick(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *values[3] = {};
    text_argument text;
    bool strict = false;
    if (!unpack_arguments("pick", args, nargs, kwnames, TEXT_AND_PATHS, 2, 3, values) ||
        !read_text(values[0], "text", &text) || !read_flag(values[2], "strict", &strict)) {
        return nullptr;
    }
    path_set steps;
    PyObject *given = PySequence_Tuple(values[1]);
    bool read = given != nullptr &&
                read_paths(&PyTuple_GET_ITEM(given, 0), PyTuple_GET_SIZE(given), true, "paths", &steps);
    Py_XDECREF(given);
    if (!read) return nullptr;
    json_reader reader = reader_for(strict);
    picked found;
    if (!pick_values(text, &reader, steps, &found)) return nullptr;
    return answer_after_warning(reader, picked_tuple(&found, text.is_str));
}

// columns' answer for the package's columns and read_lines, which warn:
// _columns(source, paths, strict, default, threads) gives (dict of lists,
// texts read leniently that standard JSON reads otherwise, texts).
PyObject *columns_with_counts(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs != 5) {
        PyErr_SetString(PyExc_TypeError, "_columns(source, paths, strict, default, threads)");
        return nullptr;
    }
    bool strict = false;
    if (!read_flag(args[2], "strict", &strict)) return nullptr;
    // Beyond the range of Py_ssize_t, the nearest end: a count of threads
    // above the texts' or the processors' is taken as theirs.
    Py_ssize_t threads = PyIndex_Check(args[4]) ? PyNumber_AsSsize_t(args[4], nullptr) : 0;
    if (threads == -1 && PyErr_Occurred()) return nullptr;
    if (threads < 1) {
        PyObject *shown = PyObject_Repr(args[4]);
        if (shown != nullptr) PyErr_Format(PyExc_ValueError, "threads must be an int of 1 or more, not %U", shown);
        Py_XDECREF(shown);
        return nullptr;
    }
    return columns_of(args[0], args[1], strict, args[3], threads);
}

// The guard's steps, for qor_json.guard.
PyObject *guard_begin(PyObject *, PyObject *) {
    qor_ffi_begin();
    Py_RETURN_NONE;
}

PyObject *guard_end(PyObject *, PyObject *) {
    qor_ffi_end();
    Py_RETURN_NONE;
}

PyObject *recorded_error(PyObject *, PyObject *) {
    if (!qor_ffi_has_error()) Py_RETURN_NONE;
    return PyUnicode_DecodeUTF8(qor_ffi_error_message(), static_cast<Py_ssize_t>(strlen(qor_ffi_error_message())),
                                "replace");
}

// For the benchmark that measures where releasing the GIL pays: sets the
// threshold and gives the one it replaces.
PyObject *set_release_threshold(PyObject *, PyObject *value) {
    Py_ssize_t bytes = PyNumber_AsSsize_t(value, PyExc_OverflowError);
    if (bytes == -1 && PyErr_Occurred()) return nullptr;
    Py_ssize_t previous = gil_release_threshold;
    gil_release_threshold = bytes;
    return PyLong_FromSsize_t(previous);
}

// For the tests of running out of memory, which fail the N-th allocation
// as the library's own do, in the engine and in this module alike
// (arrays.h), on the calling thread: from the `n`-th from now on, every one
// (0: none), or the `n`-th alone; and whether allocations are failing now,
// which tells a test whether a call reached the N-th.
PyObject *fail_allocations(PyObject *value, void (*inject)(int64_t)) {
    long long n = PyLong_AsLongLong(value);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    inject(n);
    Py_RETURN_NONE;
}

PyObject *fail_allocations_from(PyObject *, PyObject *value) { return fail_allocations(value, heap_fail_from); }

PyObject *fail_one_allocation(PyObject *, PyObject *value) { return fail_allocations(value, heap_fail_only); }

PyObject *allocations_failing(PyObject *, PyObject *) {
    void *probe = heap_alloc(1);
    heap_release(probe);
    return PyBool_FromLong(probe == nullptr);
}

// For the tests, which answer on every block kernel: the kernels this
// machine runs, narrowest first, and a way to use one of them.
PyObject *block_kernels(PyObject *, PyObject *) {
    PyObject *names = PyTuple_New(block_kernel_count());
    for (int i = 0; names != nullptr && i < block_kernel_count(); i++) {
        PyObject *name = PyUnicode_FromString(block_kernel_name(i));
        if (name == nullptr) {
            Py_CLEAR(names);
            break;
        }
        PyTuple_SET_ITEM(names, i, name);
    }
    return names;
}

PyObject *use_kernel(PyObject *, PyObject *value) {
    long index = PyLong_AsLong(value);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    if (index < 0 || index >= block_kernel_count()) {
        PyErr_Format(PyExc_ValueError, "no block kernel %ld on this machine", index);
        return nullptr;
    }
    use_block_kernel(static_cast<int>(index));
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"validate", as_method(validate), METH_FASTCALL | METH_KEYWORDS,
     "validate($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "True if the text holds one value with only whitespace around it.\n"
     "\n"
     "Lenient reading: \"one value\" as the lenient parser reads it:\n"
     "``validate(\"[1 2]\")`` is True (separators are not examined),\n"
     "``validate('{\"a\":1}x')`` is False. With ``strict=True``: True exactly\n"
     "for standard JSON (RFC 8259)."},
    {"stringify", as_method(stringify), METH_FASTCALL | METH_KEYWORDS,
     "stringify($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "The top-level value as compact JSON; what follows it is ignored.\n"
     "\n"
     "Lenient reading: the value re-serialised. With ``strict=True``: the\n"
     "text without the whitespace outside strings, every other byte as written;\n"
     "None for a text that is not JSON.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"type_of", as_method(type_of), METH_FASTCALL | METH_KEYWORDS,
     "type_of($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "The kind of the top-level value: \"null\", \"bool\", \"number\", \"string\", \"array\" or \"object\".\n"
     "\n"
     "Lenient reading: a text with no value at its start (empty, whitespace,\n"
     "``x``) is \"null\". With ``strict=True``: None for a text that is not JSON."},
    {"count", as_method(count), METH_FASTCALL | METH_KEYWORDS,
     "count($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1.\n"
     "\n"
     "With ``strict=True``: None for a text that is not JSON."},
    {"array_len", as_method(array_len), METH_FASTCALL | METH_KEYWORDS,
     "array_len($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "Element count of a top-level array; None when the top-level value is not an array."},
    {"object_len", as_method(object_len), METH_FASTCALL | METH_KEYWORDS,
     "object_len($module, /, text, *, strict=False)\n"
     "--\n"
     "\n"
     "Member count of a top-level object; None when the top-level value is not an object."},
    {"has_key", as_method(has_key), METH_FASTCALL | METH_KEYWORDS,
     "has_key($module, /, text, key, *, strict=False)\n"
     "--\n"
     "\n"
     "True if the top-level object has a member with this key, whatever its value.\n"
     "\n"
     "``key`` is a key (str or bytes-like), or a path: a tuple or list of\n"
     "steps, each a key or an int index (see parse_pointer); True when the\n"
     "path leads to a value. Lenient reading: keys are compared with the\n"
     "member keys' raw source bytes, so the key ``\"ab\"`` does not match\n"
     "``\"a\\u0062\"``; with ``strict=True`` keys compare by their decoded value.\n"
     "The same holds for every keyed function."},
    {"get", as_method(get), METH_FASTCALL | METH_KEYWORDS,
     "get($module, /, text, key, *, strict=False)\n"
     "--\n"
     "\n"
     "The first member with this key (or the value at this path), as compact JSON; None when there is none.\n"
     "\n"
     "Only the top-level object's own members are searched for a key. A string\n"
     "comes back with its quotes, so it is never confused with a miss. With\n"
     "``strict=True`` the value's bytes as written, less whitespace.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_string", as_method(get_string), METH_FASTCALL | METH_KEYWORDS,
     "get_string($module, /, text, key, *, strict=False)\n"
     "--\n"
     "\n"
     "The decoded content of the first member with this key (or the value at this path), when it is a string.\n"
     "\n"
     "None when there is no such value or it is not a string; an empty string\n"
     "gives an empty answer. Lenient reading: decoding turns ``\\n``, ``\\r``\n"
     "and ``\\t`` into their control bytes and every other escape pair into\n"
     "its second byte (``\\u0041`` gives ``u0041``), and drops NUL bytes. With\n"
     "``strict=True`` every escape is decoded (a lone surrogate as U+FFFD).\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_number", as_method(get_number), METH_FASTCALL | METH_KEYWORDS,
     "get_number($module, /, text, key, *, strict=False)\n"
     "--\n"
     "\n"
     "The number of the first member with this key (or the value at this path), when it is a number.\n"
     "\n"
     "None when there is no such value or it is not a number. Lenient reading:\n"
     "numbers are read as signed 64-bit integers: ``1.5`` reads as 1 and larger\n"
     "values wrap. With ``strict=True``: an int for an integer, of any size,\n"
     "and a float for a number with a fraction or an exponent."},
    {"get_bool", as_method(get_bool), METH_FASTCALL | METH_KEYWORDS,
     "get_bool($module, /, text, key, *, strict=False)\n"
     "--\n"
     "\n"
     "The value of the first member with this key (or the value at this path), when it is a bool; else None."},
    {"array_get", as_method(array_get), METH_FASTCALL | METH_KEYWORDS,
     "array_get($module, /, text, index, *, strict=False)\n"
     "--\n"
     "\n"
     "Element ``index`` of the top-level array, as compact JSON; None when there is none.\n"
     "\n"
     "Counting starts at 0 from the front; a negative index is no element.\n"
     "With ``strict=True`` the element's bytes as written, less whitespace.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"parse_pointer", as_method(parse_pointer), METH_FASTCALL | METH_KEYWORDS,
     "parse_pointer($module, /, pointer)\n"
     "--\n"
     "\n"
     "The path of a JSON Pointer (RFC 6901): ``\"/entities/hashtags/0/text\"``\n"
     "gives ``(\"entities\", \"hashtags\", 0, \"text\")``.\n"
     "\n"
     "``~1`` stands for ``/`` and ``~0`` for ``~`` in a token; a token in\n"
     "decimal form (\"0\", or a digit 1-9 followed by digits, below 2^63) becomes\n"
     "an int, which steps into an array by index and into an object by its\n"
     "decimal key, as the pointer's token does; every other token is a key.\n"
     "``\"\"`` is the empty path, the whole text. The pointer is str or bytes,\n"
     "and so are its keys. ValueError, naming the pointer, when it does not\n"
     "start with ``/`` or a ``~`` is not followed by ``0`` or ``1``."},
    {"pick", as_method(pick), METH_FASTCALL | METH_KEYWORDS,
     "pick($module, /, text, paths, *, strict=False)\n"
     "--\n"
     "\n"
     "What ``get`` answers for each of several paths, from one read of the text: a tuple.\n"
     "\n"
     "A path is a tuple or list of steps, or a JSON Pointer (str). None for a\n"
     "path that leads to no value. The answers are str for a str text, bytes\n"
     "for any other text."},
    {"_columns", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(columns_with_counts)), METH_FASTCALL,
     nullptr},
    {"_guard_begin", guard_begin, METH_NOARGS, nullptr},
    {"_guard_end", guard_end, METH_NOARGS, nullptr},
    {"_recorded_error", recorded_error, METH_NOARGS, nullptr},
    {"_set_release_threshold", set_release_threshold, METH_O, nullptr},
    {"_fail_allocations_from", fail_allocations_from, METH_O, nullptr},
    {"_fail_one_allocation", fail_one_allocation, METH_O, nullptr},
    {"_allocations_failing", allocations_failing, METH_NOARGS, nullptr},
    {"_block_kernels", block_kernels, METH_NOARGS, nullptr},
    {"_use_block_kernel", use_kernel, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot slots[] = {{0, nullptr}};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "qor_json._extension",
    "The qor_json engine compiled into a CPython extension; use it through the qor_json package.",
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit__extension(void) {
    if (whole_text == nullptr) {
        json_path none = {nullptr, 0};
        whole_text = json_paths_new(&none, 1);
        if (whole_text == nullptr) return PyErr_NoMemory();
    }
    return PyModuleDef_Init(&definition);
}
