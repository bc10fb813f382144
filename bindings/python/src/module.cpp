// SPDX-License-Identifier: MIT
// The compiled module behind the qor_json package: the package's functions,
// each one read of the text through the public C API (qorj.h) compiled into
// this module, with the text and key read in place.
#include <string.h>

#include "answers.h"
#include "arguments.h"
#include "columns.h"
#include "compact.h"
#include "gil.h"
#include "paths.h"
#include "pick.h"
#include "qor_json.h"
#include "test_hooks.h"
#include "values.h"

// Releasing starts to pay once a call takes several microseconds: on the
// development machine from about 2 KB of text, and clearly at 8 KB, where two
// threads did 1.86 times the work of one (bash bench/python/run.sh --only
// threshold). A faster engine moves that point up, not down.
Py_ssize_t gil_release_threshold = 16 * 1024;

namespace {

using fast_function = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t, PyObject *);

// A fast_function takes four arguments and PyCFunction two, so the cast goes through the generic
// void (*)(void), which compilers accept without a warning about mismatched function types.
// CPython calls it with the real signature only because the method table flags it METH_FASTCALL |
// METH_KEYWORDS; the two must change together.
PyCFunction as_method(fast_function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

// Each list is in the order of the `values` slots its callers read: the text first, then the key,
// index or paths, and strict last. Moving a name here means moving the slot numbers in the
// functions that use the list.
const char *const TEXT[] = {"text", "strict"};
const char *const TEXT_AND_KEY[] = {"text", "key", "strict"};
const char *const TEXT_AND_INDEX[] = {"text", "index", "strict"};
const char *const TEXT_AND_PATHS[] = {"text", "paths", "strict"};

// Py_RETURN_NONE is a statement, so it cannot stand in a conditional expression; this function
// can, and it can also be handed to finish as the whole answer, as check does.
PyObject *none(void) { Py_RETURN_NONE; }

// One call's text and reading.
struct text_call {
    // An answer may point straight into these bytes, as write_compact and decode_string hand back
    // spans of the text, so a call has to outlive the answer_bytes made from it.
    text_argument text;
    // One reader serves the whole call: the library gets it by pointer, and finish then uses the
    // same one for the exception or the warning.
    qorj_reader reader{};
};

// Reads a call's text and strict flag.
bool read_text_call(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, text_call *call) {
    PyObject *values[2] = {};
    bool strict = true;
    // The chain stops at the first refusal, so the exception raised is that of the first argument
    // that fails. Callers turn false into a null return, which CPython accepts only with an
    // exception set.
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT, 1, 2, values) ||
        !read_text(values[0], "text", &call->text) || !read_flag(values[1], "strict", true, &strict)) {
        return false;
    }
    call->reader = reader_for(strict);
    return true;
}

// A call that answers about the value at a key, an index or a path: one
// step of its own for a key or an index, compiled by no one (qorj_find_path
// takes it as it is), else the steps of the path read into `path`.
struct keyed_call : text_call {
    // `step` points at this key's bytes instead of copying them, so the key is kept here for as
    // long as the steps are in use.
    text_argument key;
    path_set path;
    // The fields are a key's bytes, its length and an index: a key is {data, len, -1}, an index
    // alone {nullptr, 0, index}.
    qorj_step step{};
    // Points into the object itself until a path replaces it. A copied keyed_call would still
    // point at the first one's `step`, so the helpers take it by pointer or reference.
    const qorj_step *steps = &step;
    // Zero steps lead to the top-level value, which is how type_of asks for it. Whoever fills
    // `step` therefore has to set this to 1 too, or the call would answer about the whole text.
    size_t step_count = 0;
};

// The steps of a path argument: a tuple or list.
bool read_path_argument(PyObject *path, keyed_call *call) {
    if (!read_paths(&path, 1, false, "key", &call->path)) return false;
    // For a path the call's own `step` stays unused; the steps are those read_paths left in
    // call->path, which lives as long as the call.
    call->steps = call->path.paths[0];
    call->step_count = call->path.step_counts[0];
    return true;
}

// Reads a call's text, key or path, and strict flag.
bool read_keyed_call(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                     keyed_call *call) {
    PyObject *values[3] = {};
    bool strict = true;
    if (!unpack_arguments(function, args, nargs, kwnames, TEXT_AND_KEY, 2, 3, values) ||
        !read_text(values[0], "text", &call->text) || !read_flag(values[2], "strict", true, &strict)) {
        return false;
    }
    call->reader = reader_for(strict);
    // Tested before the argument is read as a key, since a tuple or list is no text. From here on
    // a key and a path differ only in `steps` and `step_count`, so the functions that use the call
    // need not tell them apart.
    if (is_path(values[1])) return read_path_argument(values[1], call);
    if (!read_text(values[1], "key", &call->key)) return false;
    // The -1 keeps a key step from taking an array element. The key "id" becomes {"id", 2, -1}.
    call->step = {call->key.data, call->key.len, -1};
    call->step_count = 1;
    return true;
}

// Finds the value a call answers about, and runs `read` on it when it is
// found, both without the GIL for a long text: QORJ_OK (found or not) or
// the status the call fails with.
template <typename Read> qorj_status find_and_read(keyed_call &call, qorj_value *value, Read read) {
    // `read` runs inside this lambda, possibly without the GIL, so it must touch no Python object.
    // Callers let it fill C variables such as an answer_bytes or an int64_t, and make the Python
    // object later, in finish.
    return outside_gil(call.text, [&] {
        qorj_status status =
            qorj_find_path(call.text.data, call.text.len, &call.reader, call.steps, call.step_count, value);
        // A miss is QORJ_OK with value->found false, and `read` is then not run: what it would
        // have filled keeps its initial value, so callers check found before using it. When `read`
        // does run, its status becomes the call's.
        return status == QORJ_OK && value->found ? read(*value) : status;
    });
}

// The answer of a call that ended with `status`: `answer()` for QORJ_OK,
// else the exception it owes; the lenient reading's warning last.
template <typename Answer> PyObject *finish(const text_call &call, qorj_status status, Answer answer) {
    // `answer` is not run for a failed call, so the lambdas passed in may take for granted that
    // the read went through.
    if (status != QORJ_OK) return raise_status(status, call.text, call.reader);
    // outside_gil has returned by now, so the GIL is held and answer() is free to create Python
    // objects.
    return answer_after_warning(call.reader, answer());
}

// The offset counts from the start of the whole text, also for a value deep inside a path. In
// {"a": 12} the value at "a" has offset 6 and length 2.
const char *span(const text_call &call, const qorj_value &value) { return call.text.data + value.offset; }

PyObject *validate(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    text_call call;
    if (!read_text_call("validate", args, nargs, kwnames, &call)) return nullptr;
    qorj_status status =
        outside_gil(call.text, [&] { return qorj_validate(call.text.data, call.text.len, &call.reader); });
    // Text that is not JSON is an answer here, so it is caught before finish, which would raise
    // for it. Other failures, such as running out of memory, still go on to finish and raise.
    if (status == QORJ_NOT_JSON) return answer_after_warning(call.reader, PyBool_FromLong(0));
    return finish(call, status, [] { return PyBool_FromLong(1); });
}

PyObject *check(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    text_call call;
    if (!read_text_call("check", args, nargs, kwnames, &call)) return nullptr;
    // The same read as validate's; the difference lies in what becomes of QORJ_NOT_JSON, which
    // here goes on to finish to be raised.
    qorj_status status =
        outside_gil(call.text, [&] { return qorj_validate(call.text.data, call.text.len, &call.reader); });
    // A warning turned into an exception comes first: the text was read leniently.
    if (status == QORJ_NOT_JSON && !warn_if_read_otherwise(call.reader)) return nullptr;
    return finish(call, status, none);
}

PyObject *stringify(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    text_call call;
    if (!read_text_call("stringify", args, nargs, kwnames, &call)) return nullptr;
    // Its destructor frees the heap block that form.bytes may point at, so it is declared outside
    // the lambda and lasts until finish has built the answer.
    answer_bytes form;
    qorj_status status =
        outside_gil(call.text, [&] { return minify(call.text.data, call.text.len, &call.reader, &form); });
    return finish(call, status, [&] { return text_answer(form.bytes, form.length, call.text.is_str); });
}

PyObject *type_of(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    text_call call;
    if (!read_text_call("type_of", args, nargs, kwnames, &call)) return nullptr;
    qorj_value value{};
    // A null path of no steps asks for the top-level value itself, so this is the same library
    // call as the keyed functions make.
    qorj_status status = outside_gil(
        call.text, [&] { return qorj_find_path(call.text.data, call.text.len, &call.reader, nullptr, 0, &value); });
    // Unlike the keyed functions this does not look at value.found: the kind in `value` is named
    // as it stands, also for a lenient text with no value at its start.
    return finish(call, status, [&] { return PyUnicode_FromString(qorj_kind_name(value.kind)); });
}

// The kind of the top-level container of a text whose items the library
// counted: it opens at the first byte that is not whitespace.
qorj_kind container_kind(const text_argument &text) {
    // For two spaces followed by {"a":1} the loop stops at 2, on the brace, and the answer is
    // QORJ_OBJECT.
    size_t at = 0;
    while (at < text.len &&
           (text.data[at] == ' ' || text.data[at] == '\t' || text.data[at] == '\n' || text.data[at] == '\r')) {
        at++;
    }
    // Whatever is not an opening brace is taken for an array, which holds only because the caller
    // asks after qorj_items succeeded. The length test comes first so that no byte beyond the text
    // is read.
    return at < text.len && text.data[at] == '{' ? QORJ_OBJECT : QORJ_ARRAY;
}

// The items of the top-level value: *kind is QORJ_NULL for a value that is
// not a container. QORJ_OK or the status the call fails with.
qorj_status top_level_items(text_call &call, qorj_kind *kind, size_t *items) {
    // The library gives the number of items but not the container's kind, so the kind is worked
    // out from the text afterwards, and only for QORJ_OK.
    qorj_status status =
        outside_gil(call.text, [&] { return qorj_items(call.text.data, call.text.len, &call.reader, items); });
    *kind = status == QORJ_OK ? container_kind(call.text) : QORJ_NULL;
    // A scalar has no items, but that is no failure for the callers: count answers 1 and the
    // length functions None. The kind was set from the untranslated status above, so a scalar
    // leaves here as QORJ_OK with QORJ_NULL.
    return status == QORJ_WRONG_KIND ? QORJ_OK : status;
}

PyObject *count(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    text_call call;
    if (!read_text_call("count", args, nargs, kwnames, &call)) return nullptr;
    qorj_kind kind;
    // Starts at 0 because a scalar or a failed read may leave it unwritten.
    size_t items = 0;
    qorj_status status = top_level_items(call, &kind, &items);
    // {"a":1,"b":[2,3]} has two members and gives 2 * 2 + 1 = 5, the inner array's elements not
    // being counted; [1,2,3] gives 4, [] gives 1 and a scalar 1. After a failed read the kind is
    // QORJ_NULL, and the 1 worked out here is dropped by finish.
    size_t counted = kind == QORJ_OBJECT ? 2 * items + 1 : kind == QORJ_ARRAY ? items + 1 : 1;
    return finish(call, status, [&] { return PyLong_FromSize_t(counted); });
}

PyObject *length_of(const char *function, qorj_kind wanted, PyObject *const *args, Py_ssize_t nargs,
                    PyObject *kwnames) {
    text_call call;
    if (!read_text_call(function, args, nargs, kwnames, &call)) return nullptr;
    qorj_kind kind;
    size_t items = 0;
    qorj_status status = top_level_items(call, &kind, &items);
    // The items of the other container are counted as well, so the kind decides: for {"a":1}
    // array_len has items 1 but answers None. An empty container of the wanted kind gives 0, not
    // None.
    return finish(call, status, [&] { return kind == wanted ? PyLong_FromSize_t(items) : none(); });
}

PyObject *array_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return length_of("array_len", QORJ_ARRAY, args, nargs, kwnames);
}

PyObject *object_len(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return length_of("object_len", QORJ_OBJECT, args, nargs, kwnames);
}

PyObject *has_key(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    keyed_call call;
    if (!read_keyed_call("has_key", args, nargs, kwnames, &call)) return nullptr;
    qorj_value value{};
    // Finding the value is all that is needed, so there is nothing to read from it.
    qorj_status status = find_and_read(call, &value, [](const qorj_value &) { return QORJ_OK; });
    // Only `found` counts, so a member whose value is null, as in {"a":null}, gives True.
    return finish(call, status, [&] { return PyBool_FromLong(value.found); });
}

// get and array_get: the value found, in compact form.
PyObject *compact_answer(keyed_call &call) {
    qorj_value value{};
    answer_bytes form;
    // Compacting is done in the same stretch without the GIL as the search, so a long text gives
    // the lock up once, not twice. For a value that is its own compact form, `form` ends up
    // pointing into the text and nothing is written.
    qorj_status status = find_and_read(call, &value, [&](const qorj_value &found) {
        return write_compact(span(call, found), found.length, found.kind, &call.reader, &form);
    });
    return finish(call, status,
                  [&] { return value.found ? text_answer(form.bytes, form.length, call.text.is_str) : none(); });
}

PyObject *get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    keyed_call call;
    if (!read_keyed_call("get", args, nargs, kwnames, &call)) return nullptr;
    return compact_answer(call);
}

PyObject *array_get(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *values[3] = {};
    keyed_call call;
    int64_t index = 0;
    bool strict = true;
    // The arguments are unpacked here and not by read_keyed_call, because the second one is an
    // integer index and neither a key nor a path.
    if (!unpack_arguments("array_get", args, nargs, kwnames, TEXT_AND_INDEX, 2, 3, values) ||
        !read_text(values[0], "text", &call.text) || !read_index(values[1], &index) ||
        !read_flag(values[2], "strict", true, &strict)) {
        return nullptr;
    }
    call.reader = reader_for(strict);
    // An index step alone: the element, never a member. A negative index
    // is a step that takes nothing, and the text is still read, for its
    // faults.
    call.step = {nullptr, 0, index};
    // The count starts at 0, which would lead to the whole array instead of its element.
    call.step_count = 1;
    return compact_answer(call);
}

PyObject *get_string(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    keyed_call call;
    if (!read_keyed_call("get_string", args, nargs, kwnames, &call)) return nullptr;
    qorj_value value{};
    answer_bytes string;
    qorj_status status = find_and_read(call, &value, [&](const qorj_value &found) {
        // A value of another kind is not an error: the status stays QORJ_OK, `string` stays empty,
        // and the answer below becomes None.
        if (found.kind != QORJ_STRING) return QORJ_OK;
        return decode_string(span(call, found), found.length, &call.reader, &string);
    });
    return finish(call, status, [&] {
        // The kind is tested again because an empty `string` alone does not tell the cases apart:
        // {"a":""} has to give an empty answer and {"a":1} None.
        return value.found && value.kind == QORJ_STRING ? text_answer(string.bytes, string.length, call.text.is_str)
                                                        : none();
    });
}

PyObject *get_number(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    keyed_call call;
    if (!read_keyed_call("get_number", args, nargs, kwnames, &call)) return nullptr;
    qorj_value value{};
    // Filled only in the lenient reading; the standard one makes its number from the text's bytes.
    int64_t lenient_value = 0;
    qorj_status status = find_and_read(call, &value, [&](const qorj_value &found) {
        // A standard number may be larger than 64 bits or have a fraction, so it is not converted
        // here. number_object makes a Python object and so has to wait for the GIL.
        if (found.kind != QORJ_NUMBER || call.reader.reading == QORJ_STANDARD) return QORJ_OK;
        return qorj_as_int64(span(call, found), found.length, &call.reader, &lenient_value);
    });
    return finish(call, status, [&] {
        if (!value.found || value.kind != QORJ_NUMBER) return none();
        // Here 1.5 has already become 1 in lenient_value, while the standard reading below gives
        // the float 1.5.
        if (call.reader.reading == QORJ_LENIENT) return PyLong_FromLongLong(lenient_value);
        return number_object(span(call, value), value.length);
    });
}

PyObject *get_bool(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    keyed_call call;
    if (!read_keyed_call("get_bool", args, nargs, kwnames, &call)) return nullptr;
    qorj_value value{};
    qorj_status status = find_and_read(call, &value, [](const qorj_value &) { return QORJ_OK; });
    // Both readings tell the literals by their first letter.
    return finish(call, status, [&] {
        // `found` and the kind are tested before the byte is read, since the offset means
        // something only for a value that was found. In {"a":true} it is 5, where the t stands.
        return value.found && value.kind == QORJ_BOOL ? PyBool_FromLong(span(call, value)[0] == 't') : none();
    });
}

PyObject *pick(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    PyObject *values[3] = {};
    text_call call;
    bool strict = true;
    if (!unpack_arguments("pick", args, nargs, kwnames, TEXT_AND_PATHS, 2, 3, values) ||
        !read_text(values[0], "text", &call.text) || !read_flag(values[2], "strict", true, &strict)) {
        return nullptr;
    }
    call.reader = reader_for(strict);
    path_set paths;
    // Any iterable is accepted, a generator included; as a tuple its items lie side by side in
    // memory, which is the form read_paths takes them in.
    PyObject *given = PySequence_Tuple(values[1]);
    // `given` is tested first because the PyTuple macros do not check for null. The outcome is
    // kept in `read` so that the tuple is released in one place, whether or not the paths could be
    // read.
    bool read =
        given != nullptr && read_paths(&PyTuple_GET_ITEM(given, 0), PyTuple_GET_SIZE(given), true, "paths", &paths);
    Py_XDECREF(given);
    if (!read) return nullptr;
    picked found;
    qorj_status status = pick_values(call.text, &call.reader, paths, &found);
    // The tuple is built only once pick_values has succeeded, with str items for a str text and
    // bytes otherwise.
    return finish(call, status, [&] { return picked_tuple(found, call.text.is_str); });
}

// columns' answer for the package's columns and read_lines, which warn or
// raise: _columns(source, paths, strict, default, threads, stop_at_fault);
// see columns.h.
PyObject *columns_with_counts(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    // This entry is METH_FASTCALL without METH_KEYWORDS, so the arguments come by position only
    // and their number is checked by hand before args[0] to args[5] are used.
    if (nargs != 6) {
        PyErr_SetString(PyExc_TypeError, "_columns(source, paths, strict, default, threads, stop_at_fault)");
        return nullptr;
    }
    bool strict = true, stop_at_fault = true;
    if (!read_flag(args[2], "strict", true, &strict) || !read_flag(args[5], "stop_at_fault", true, &stop_at_fault)) {
        return nullptr;
    }
    // Beyond the range of Py_ssize_t, the nearest end: a count of threads
    // above the texts' or the processors' is taken as theirs.
    Py_ssize_t threads = PyIndex_Check(args[4]) ? PyNumber_AsSsize_t(args[4], nullptr) : 0;
    // -1 is both a real value and the sign of a failed conversion, so only a pending exception
    // ends the call here. A threads argument of -1 goes on to the ValueError below.
    if (threads == -1 && PyErr_Occurred()) return nullptr;
    // Also catches what is not an integer at all, such as 2.5 or "4", for which `threads` was set
    // to 0 above.
    if (threads < 1) {
        PyObject *shown = PyObject_Repr(args[4]);
        // When the repr itself fails, `shown` is null and the exception that repr raised is left
        // in place instead of this one.
        if (shown != nullptr) PyErr_Format(PyExc_ValueError, "threads must be an int of 1 or more, not %U", shown);
        Py_XDECREF(shown);
        return nullptr;
    }
    return columns_of(args[0], args[1], strict, args[3], threads, stop_at_fault);
}

PyObject *kernel(PyObject *, PyObject *) { return PyUnicode_FromString(qorj_kernel()); }

PyObject *kernels(PyObject *, PyObject *) { return PyUnicode_FromString(qorj_kernels()); }

// The guard's steps, for qor_json.guard.
PyObject *guard_begin(PyObject *, PyObject *) {
    // Begin and end are separate calls, so the Python side decides what runs between them, and
    // pairing them is up to it.
    qor_ffi_begin();
    Py_RETURN_NONE;
}

PyObject *guard_end(PyObject *, PyObject *) {
    qor_ffi_end();
    Py_RETURN_NONE;
}

PyObject *recorded_error(PyObject *, PyObject *) {
    if (!qor_ffi_has_error()) Py_RETURN_NONE;
    // With "replace", bytes that are not UTF-8 become U+FFFD, so reporting an error does not
    // itself fail with a decoding error.
    return PyUnicode_DecodeUTF8(qor_ffi_error_message(), static_cast<Py_ssize_t>(strlen(qor_ffi_error_message())),
                                "replace");
}

// For the benchmark that measures where releasing the GIL pays: sets the
// threshold and gives the one it replaces.
PyObject *set_release_threshold(PyObject *, PyObject *value) {
    // A number beyond Py_ssize_t raises OverflowError here, where _columns takes the nearest end
    // for its thread count.
    Py_ssize_t bytes = PyNumber_AsSsize_t(value, PyExc_OverflowError);
    if (bytes == -1 && PyErr_Occurred()) return nullptr;
    Py_ssize_t previous = gil_release_threshold;
    // The GIL is held here, and outside_gil reads the threshold before it releases the GIL. A
    // value of 0 makes outside_gil release it for every text; a negative one turns into a huge
    // size_t there, so the GIL is kept.
    gil_release_threshold = bytes;
    return PyLong_FromSsize_t(previous);
}

// CPython takes the first line of each docstring, up to the "--" line, as the function's signature
// for help() and inspect, so it has to agree with the name lists above and with what the function
// unpacks. The flags have to match the C signatures: METH_NOARGS and METH_O functions take two
// arguments, the fast ones three, or four with METH_KEYWORDS. The row of nulls ends the table.
PyMethodDef methods[] = {
    {"validate", as_method(validate), METH_FASTCALL | METH_KEYWORDS,
     "validate($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "True if the text is one JSON value with only whitespace around it, else False.\n"
     "\n"
     "The one call that answers False rather than raising for a text that is\n"
     "not JSON; check() says where and why. Lenient reading (strict=False):\n"
     "\"one value\" as the lenient parser reads it: ``validate(\"[1}\",\n"
     "strict=False)`` is True (closers are not examined)."},
    {"check", as_method(check), METH_FASTCALL | METH_KEYWORDS,
     "check($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "None if the text is one JSON value with only whitespace around it; else JSONDecodeError.\n"
     "\n"
     "The error says where the text stops being JSON and why: ``msg``,\n"
     "``pos`` (in characters for a str text, in bytes for any other),\n"
     "``lineno``, ``colno`` and ``doc``, as json.JSONDecodeError does.\n"
     "Lenient reading (strict=False): raised for the empty text, something\n"
     "after the value, or a value that the end of the text cuts off."},
    {"stringify", as_method(stringify), METH_FASTCALL | METH_KEYWORDS,
     "stringify($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "The text as compact JSON: without the whitespace outside strings, every other byte as written.\n"
     "\n"
     "Lenient reading (strict=False): the top-level value re-serialised; what\n"
     "follows it is ignored.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"type_of", as_method(type_of), METH_FASTCALL | METH_KEYWORDS,
     "type_of($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "The kind of the top-level value: \"null\", \"bool\", \"number\", \"string\", \"array\" or \"object\".\n"
     "\n"
     "Lenient reading (strict=False): a text with no value at its start\n"
     "(empty, whitespace, ``x``) is \"null\"."},
    {"count", as_method(count), METH_FASTCALL | METH_KEYWORDS,
     "count($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1."},
    {"array_len", as_method(array_len), METH_FASTCALL | METH_KEYWORDS,
     "array_len($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "Element count of a top-level array; None when the top-level value is not an array."},
    {"object_len", as_method(object_len), METH_FASTCALL | METH_KEYWORDS,
     "object_len($module, /, text, *, strict=True)\n"
     "--\n"
     "\n"
     "Member count of a top-level object; None when the top-level value is not an object."},
    {"has_key", as_method(has_key), METH_FASTCALL | METH_KEYWORDS,
     "has_key($module, /, text, key, *, strict=True)\n"
     "--\n"
     "\n"
     "True if the top-level object has a member with this key, whatever its value.\n"
     "\n"
     "``key`` is a key (str or bytes-like), or a path: a tuple or list of\n"
     "steps, each a key or an int index (see parse_pointer); True when the\n"
     "path leads to a value. Keys compare by their decoded value, so the key\n"
     "``\"ab\"`` matches ``\"a\\u0062\"``; in the lenient reading (strict=False)\n"
     "by the member keys' raw source bytes. The same holds for every keyed\n"
     "function."},
    {"get", as_method(get), METH_FASTCALL | METH_KEYWORDS,
     "get($module, /, text, key, *, strict=True)\n"
     "--\n"
     "\n"
     "The first member with this key (or the value at this path), as compact JSON; None when there is none.\n"
     "\n"
     "Only the top-level object's own members are searched for a key. A string\n"
     "comes back with its quotes, so it is never confused with a miss. The\n"
     "value's bytes as written, less whitespace; in the lenient reading\n"
     "(strict=False) the value re-serialised.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_string", as_method(get_string), METH_FASTCALL | METH_KEYWORDS,
     "get_string($module, /, text, key, *, strict=True)\n"
     "--\n"
     "\n"
     "The decoded content of the first member with this key (or the value at this path), when it is a string.\n"
     "\n"
     "None when there is no such value or it is not a string; an empty string\n"
     "gives an empty answer. Every escape is decoded (a lone surrogate as\n"
     "U+FFFD). Lenient reading (strict=False): decoding turns ``\\n``, ``\\r``\n"
     "and ``\\t`` into their control bytes and every other escape pair into\n"
     "its second byte (``\\u0041`` gives ``u0041``), and drops NUL bytes.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"get_number", as_method(get_number), METH_FASTCALL | METH_KEYWORDS,
     "get_number($module, /, text, key, *, strict=True)\n"
     "--\n"
     "\n"
     "The number of the first member with this key (or the value at this path), when it is a number.\n"
     "\n"
     "None when there is no such value or it is not a number. An int for an\n"
     "integer, of any size, and a float for a number with a fraction or an\n"
     "exponent. Lenient reading (strict=False): numbers are read as signed\n"
     "64-bit integers: ``1.5`` reads as 1 and larger values wrap."},
    {"get_bool", as_method(get_bool), METH_FASTCALL | METH_KEYWORDS,
     "get_bool($module, /, text, key, *, strict=True)\n"
     "--\n"
     "\n"
     "The value of the first member with this key (or the value at this path), when it is a bool; else None."},
    {"array_get", as_method(array_get), METH_FASTCALL | METH_KEYWORDS,
     "array_get($module, /, text, index, *, strict=True)\n"
     "--\n"
     "\n"
     "Element ``index`` of the top-level array, as compact JSON; None when there is none.\n"
     "\n"
     "Counting starts at 0 from the front; a negative index is no element.\n"
     "The element's bytes as written, less whitespace; in the lenient reading\n"
     "(strict=False) the element re-serialised.\n"
     "\n"
     "The answer is str for a str text, bytes for any other text."},
    {"pick", as_method(pick), METH_FASTCALL | METH_KEYWORDS,
     "pick($module, /, text, paths, *, strict=True)\n"
     "--\n"
     "\n"
     "What ``get`` answers for each of several paths, from one read of the text: a tuple.\n"
     "\n"
     "A path is a tuple or list of steps, or a JSON Pointer (str). None for a\n"
     "path that leads to no value. The answers are str for a str text, bytes\n"
     "for any other text."},
    {"_columns", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(columns_with_counts)), METH_FASTCALL,
     nullptr},
    {"_kernel", kernel, METH_NOARGS, nullptr},
    {"_kernels", kernels, METH_NOARGS, nullptr},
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

// Holds just the end marker: the module needs no code run when it is created, as its functions
// come from the method table.
PyModuleDef_Slot slots[] = {{0, nullptr}};

// The 0 after the docstring is the size of the per-module state: there is none, so the three last
// entries, which would traverse, clear and free it, are null. What the module keeps, like
// gil_release_threshold, is global to the process. CPython goes on using this definition after the
// import, hence its static storage.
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

// The import system looks this symbol up by name: PyInit_ followed by the last part of the
// module's name, _extension, so renaming one means renaming the other. It returns the definition,
// not a finished module; CPython creates the module from it, in what is called multi-phase
// initialisation.
PyMODINIT_FUNC PyInit__extension(void) { return PyModuleDef_Init(&definition); }
