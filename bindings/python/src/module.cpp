// SPDX-License-Identifier: MIT
// The compiled module behind the qor_json package: the package's functions,
// each one call into the engine compiled into this module, with the text
// and key read in place and every returned record released here.
#include <string.h>

#include "answers.h"
#include "arguments.h"
#include "gil.h"
#include "member_lookup.h"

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

const char *const TEXT[] = {"text"};
const char *const TEXT_AND_KEY[] = {"text", "key"};
const char *const TEXT_AND_INDEX[] = {"text", "index"};

// A call that takes the text alone: `answer(text)` once it is read.
template <typename Answer>
PyObject *on_text(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                  Answer answer) {
    PyObject *value = nullptr;
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT, 1, &value)) return nullptr;
    text_argument text;
    if (!read_text(value, "text", &text)) return nullptr;
    return answer(text);
}

// A call that takes a text and a key: `answer(text, key)` once both are read.
template <typename Answer>
PyObject *on_text_and_key(const char *function, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames, Answer answer) {
    PyObject *values[2] = {};
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT_AND_KEY, 2, values)) return nullptr;
    text_argument text;
    text_argument key;
    if (!read_text(values[0], "text", &text) || !read_text(values[1], "key", &key)) return nullptr;
    return answer(text, key);
}

PyObject *validate(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("validate", args, nargs, kwnames, [](const text_argument &text) {
        return PyBool_FromLong(outside_gil(text, [&] { return qor_json_validate(&text.record); }) == 1);
    });
}

PyObject *stringify(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("stringify", args, nargs, kwnames, [](const text_argument &text) {
        return record_answer(outside_gil(text, [&] { return qor_json_stringify(&text.record); }), text.is_str);
    });
}

// The kind shows at the value's first byte, so the call is short whatever the
// text's size: it keeps the GIL.
PyObject *type_of(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("type_of", args, nargs, kwnames, [](const text_argument &text) {
        return record_answer(qor_json_type(&text.record), true);
    });
}

PyObject *count(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("count", args, nargs, kwnames, [](const text_argument &text) {
        int64_t items = outside_gil(text, [&] { return qor_json_count(&text.record); });
        return items == 0 ? raise_out_of_memory() : PyLong_FromLongLong(items);
    });
}

PyObject *array_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("array_len", args, nargs, kwnames, [](const text_argument &text) {
        return length_or_none(outside_gil(text, [&] { return qor_json_array_len(&text.record); }));
    });
}

PyObject *object_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text("object_len", args, nargs, kwnames, [](const text_argument &text) {
        return length_or_none(outside_gil(text, [&] { return qor_json_object_len(&text.record); }));
    });
}

PyObject *has_key(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text_and_key("has_key", args, nargs, kwnames, [](const text_argument &text, const text_argument &key) {
        return PyBool_FromLong(outside_gil(text, [&] { return qor_json_has_key(&text.record, &key.record); }) == 1);
    });
}

PyObject *get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text_and_key("get", args, nargs, kwnames, [](const text_argument &text, const text_argument &key) {
        rt_string *member = outside_gil(text, [&] { return qor_json_get(&text.record, &key.record); });
        return record_or_none(member, text.is_str);
    });
}

PyObject *get_string(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text_and_key("get_string", args, nargs, kwnames, [](const text_argument &text, const text_argument &key) {
        rt_string *decoded = nullptr;
        member_lookup found = outside_gil(text, [&] { return member_string(&text.record, &key.record, &decoded); });
        if (found == member_lookup::out_of_memory) return raise_out_of_memory();
        if (found == member_lookup::missing) Py_RETURN_NONE;
        return record_answer(decoded, text.is_str);
    });
}

PyObject *get_number(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text_and_key("get_number", args, nargs, kwnames, [](const text_argument &text, const text_argument &key) {
        int64_t value = 0;
        member_lookup found = outside_gil(text, [&] { return member_number(&text.record, &key.record, &value); });
        if (found == member_lookup::out_of_memory) return raise_out_of_memory();
        if (found == member_lookup::missing) Py_RETURN_NONE;
        return PyLong_FromLongLong(value);
    });
}

PyObject *get_bool(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return on_text_and_key("get_bool", args, nargs, kwnames, [](const text_argument &text, const text_argument &key) {
        int64_t answer = outside_gil(text, [&] { return qor_json_get_bool(&text.record, &key.record); });
        if (answer < 0) Py_RETURN_NONE;
        return PyBool_FromLong(answer == 1);
    });
}

PyObject *array_get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *values[2] = {};
    if (!unpack_arguments("array_get", args, nargs, kwnames, TEXT_AND_INDEX, 2, values)) return nullptr;
    text_argument text;
    int32_t index = 0;
    bool in_range = false;
    if (!read_text(values[0], "text", &text) || !read_index(values[1], &index, &in_range)) return nullptr;
    // Passed on, an index beyond 32 bits would wrap onto some other element.
    if (!in_range) Py_RETURN_NONE;
    rt_string *element = outside_gil(text, [&] { return qor_json_array_get(&text.record, index); });
    return record_or_none(element, text.is_str);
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

PyMethodDef methods[] = {
    {"validate", as_method(validate), METH_FASTCALL | METH_KEYWORDS,
     "validate($module, /, text)\n--\n\n"
     "True if the text is not empty and holds one value with only whitespace around it.\n\n"
     "\"One value\" is as the lenient parser reads it: ``validate(\"[1 2]\")`` is\n"
     "True (separators are not examined), ``validate('{\"a\":1}x')`` is False."},
    {"stringify", as_method(stringify), METH_FASTCALL | METH_KEYWORDS,
     "stringify($module, /, text)\n--\n\n"
     "The top-level value re-serialised as compact JSON; what follows it is ignored.\n\n"
     "The answer is str for a str text, bytes for any other text."},
    {"type_of", as_method(type_of), METH_FASTCALL | METH_KEYWORDS,
     "type_of($module, /, text)\n--\n\n"
     "The kind of the top-level value: \"null\", \"bool\", \"number\", \"string\", \"array\" or \"object\".\n\n"
     "A text with no value at its start (empty, whitespace, ``x``) is \"null\"."},
    {"count", as_method(count), METH_FASTCALL | METH_KEYWORDS,
     "count($module, /, text)\n--\n\n"
     "Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1."},
    {"array_len", as_method(array_len), METH_FASTCALL | METH_KEYWORDS,
     "array_len($module, /, text)\n--\n\n"
     "Element count of a top-level array; None when the top-level value is not an array."},
    {"object_len", as_method(object_len), METH_FASTCALL | METH_KEYWORDS,
     "object_len($module, /, text)\n--\n\n"
     "Member count of a top-level object; None when the top-level value is not an object."},
    {"has_key", as_method(has_key), METH_FASTCALL | METH_KEYWORDS,
     "has_key($module, /, text, key)\n--\n\n"
     "True if the top-level object has a member with this key, whatever its value.\n\n"
     "Keys are compared with the member keys' raw source bytes: escapes are not\n"
     "decoded, so the text key ``a\\u0062`` matches the key ``\"a\\\\u0062\"``, not ``\"ab\"``.\n"
     "The same holds for every keyed function."},
    {"get", as_method(get), METH_FASTCALL | METH_KEYWORDS,
     "get($module, /, text, key)\n--\n\n"
     "The first member with this key, as compact JSON; None when there is none.\n\n"
     "Only the top-level object's own members are searched. A string value\n"
     "comes back with its quotes, so it is never confused with a miss.\n\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_string", as_method(get_string), METH_FASTCALL | METH_KEYWORDS,
     "get_string($module, /, text, key)\n--\n\n"
     "The decoded content of the first member with this key, when that member is a string.\n\n"
     "None when there is no such member or its value is not a string; an empty\n"
     "string member gives an empty answer. Decoding turns ``\\n``, ``\\r`` and ``\\t``\n"
     "into their control bytes and every other escape pair into its second byte\n"
     "(``\\u0041`` gives ``u0041``), and drops NUL bytes.\n\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_number", as_method(get_number), METH_FASTCALL | METH_KEYWORDS,
     "get_number($module, /, text, key)\n--\n\n"
     "The integer value of the first member with this key, when that member is a number.\n\n"
     "None when there is no such member or its value is not a number. Numbers\n"
     "are read as signed 64-bit integers: ``1.5`` reads as 1 and larger values wrap."},
    {"get_bool", as_method(get_bool), METH_FASTCALL | METH_KEYWORDS,
     "get_bool($module, /, text, key)\n--\n\n"
     "The value of the first member with this key, when that member is a bool; else None."},
    {"array_get", as_method(array_get), METH_FASTCALL | METH_KEYWORDS,
     "array_get($module, /, text, index)\n--\n\n"
     "Element ``index`` of the top-level array, as compact JSON; None when there is none.\n\n"
     "Counting starts at 0 from the front; a negative index is no element.\n\n"
     "The answer is str for a str text, bytes for any other text."},
    {"_guard_begin", guard_begin, METH_NOARGS, nullptr},
    {"_guard_end", guard_end, METH_NOARGS, nullptr},
    {"_recorded_error", recorded_error, METH_NOARGS, nullptr},
    {"_set_release_threshold", set_release_threshold, METH_O, nullptr},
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

PyMODINIT_FUNC PyInit__extension(void) { return PyModuleDef_Init(&definition); }
