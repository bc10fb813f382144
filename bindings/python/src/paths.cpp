// SPDX-License-Identifier: MIT
#include "paths.h"

#include <stdio.h>

#include "answers.h"
#include "arrays.h"

namespace {

// The decimal form of an index below 2^63 takes at most 19 digits.
constexpr Py_ssize_t DIGITS_ROOM = 20;

// The bytes of a str (its UTF-8 form, or with surrogateescape when it holds
// lone surrogates) or of a bytes object; null with the error set for any
// other object. What holds the bytes is appended to `held`.
const char *bytes_of(PyObject *value, PyObject *held, Py_ssize_t *length) {
    if (PyBytes_Check(value)) {
        *length = PyBytes_GET_SIZE(value);
        return PyList_Append(held, value) == 0 ? PyBytes_AS_STRING(value) : nullptr;
    }
    const char *bytes = PyUnicode_AsUTF8AndSize(value, length);
    if (bytes != nullptr) return PyList_Append(held, value) == 0 ? bytes : nullptr;
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
    PyErr_Clear();
    PyObject *encoded = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
    if (encoded == nullptr) return nullptr;
    int appended = PyList_Append(held, encoded);
    Py_DECREF(encoded);
    *length = PyBytes_GET_SIZE(encoded);
    return appended == 0 ? PyBytes_AS_STRING(encoded) : nullptr;
}

bool is_pointer(PyObject *value) { return PyUnicode_Check(value) || PyBytes_Check(value); }

// The path of a JSON Pointer, from the package's parser (qor_json._paths),
// which keeps the pointers it has read: one rule for both bindings.
PyObject *pointer_steps(PyObject *pointer) {
    static PyObject *parse = nullptr;
    if (parse == nullptr) {
        PyObject *module = PyImport_ImportModule("qor_json._paths");
        if (module == nullptr) return nullptr;
        parse = PyObject_GetAttrString(module, "parse_pointer");
        Py_DECREF(module);
        if (parse == nullptr) return nullptr;
    }
    return PyObject_CallOneArg(parse, pointer);
}

// A key step over the bytes of `value` (a str or bytes object).
bool key_step(PyObject *value, PyObject *held, qorj_step *step) {
    Py_ssize_t length = 0;
    step->key = bytes_of(value, held, &length);
    step->key_len = static_cast<size_t>(length);
    return step->key != nullptr;
}

// Reads one step of a path into `step`, its decimal key (for an index) into
// `digits`.
bool read_step(PyObject *value, Py_ssize_t position, const char *name, PyObject *held, char *digits, qorj_step *step) {
    *step = {nullptr, 0, -1};
    if (PyUnicode_Check(value) || PyBytes_Check(value)) return key_step(value, held, step);
    if (PyObject_CheckBuffer(value)) {
        // Copied: a buffer could change under the call.
        PyObject *copy = PyBytes_FromObject(value);
        if (copy == nullptr) return false;
        bool read = key_step(copy, held, step);
        Py_DECREF(copy);
        return read;
    }
    if (!PyIndex_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s: a path's steps must be str, bytes or int, not '%.200s' (step %zd)", name,
                     Py_TYPE(value)->tp_name, position);
        return false;
    }
    PyObject *number = PyNumber_Index(value);
    if (number == nullptr) return false;
    int overflow = 0;
    long long index = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (index == -1 && PyErr_Occurred()) {
        Py_DECREF(number);
        return false;
    }
    if (overflow > 0) {
        // From 2^63 on, no index: the decimal key alone.
        PyObject *decimal = PyObject_Str(number);
        Py_DECREF(number);
        if (decimal == nullptr) return false;
        bool read = key_step(decimal, held, step);
        Py_DECREF(decimal);
        return read;
    }
    Py_DECREF(number);
    if (overflow < 0 || index < 0) return true; // neither key nor index: never matches
    step->key = digits;
    step->key_len = static_cast<size_t>(snprintf(digits, DIGITS_ROOM, "%lld", index));
    step->index = index;
    return true;
}

} // namespace

path_set::~path_set() {
    if (held == nullptr) return; // nothing read, nothing made
    delete_array(paths);
    delete_array(step_counts);
    delete_array(steps);
    delete_array(digits);
    Py_XDECREF(held);
}

bool is_path(PyObject *value) { return PyTuple_Check(value) || PyList_Check(value); }

bool read_paths(PyObject *const *values, Py_ssize_t count, bool pointers, const char *name, path_set *out) {
    out->held = PyList_New(0);
    if (out->held == nullptr) return false;
    // First every path as a tuple (a list as a tuple of its items now, a
    // pointer as its steps), held[i] being path i's, and the room for them.
    Py_ssize_t step_room = 0;
    for (Py_ssize_t i = 0; i < count; i++) {
        PyObject *value = values[i];
        PyObject *steps = nullptr;
        if (is_path(value)) {
            steps = PySequence_Tuple(value);
        } else if (pointers && is_pointer(value)) {
            steps = pointer_steps(value);
        } else {
            PyErr_Format(PyExc_TypeError,
                         pointers ? "%s must hold paths: tuples or lists of steps, or JSON Pointers (str), not '%.200s'"
                                  : "%s must be str, a bytes-like object or a path (tuple or list), not '%.200s'",
                         name, Py_TYPE(value)->tp_name);
            return false;
        }
        if (steps == nullptr) return false;
        int appended = PyList_Append(out->held, steps);
        Py_DECREF(steps);
        if (appended != 0) return false;
        step_room += PyTuple_GET_SIZE(steps);
    }
    out->paths = new_array<const qorj_step *>(count);
    out->step_counts = new_array<size_t>(count);
    out->steps = new_array<qorj_step>(step_room);
    out->digits = new_array<char>(step_room * DIGITS_ROOM);
    if (out->paths == nullptr || out->step_counts == nullptr || out->steps == nullptr || out->digits == nullptr) {
        raise_out_of_memory();
        return false;
    }
    // Then the steps, path after path.
    qorj_step *step = out->steps;
    char *digits = out->digits;
    for (Py_ssize_t i = 0; i < count; i++) {
        PyObject *steps = PyList_GET_ITEM(out->held, i);
        out->paths[i] = step;
        out->step_counts[i] = static_cast<size_t>(PyTuple_GET_SIZE(steps));
        for (Py_ssize_t s = 0; s < PyTuple_GET_SIZE(steps); s++) {
            if (!read_step(PyTuple_GET_ITEM(steps, s), s, name, out->held, digits, step)) return false;
            step++;
            digits += DIGITS_ROOM;
        }
    }
    out->count = count;
    return true;
}

bool compile_paths(const path_set &paths, qorj_paths **compiled) {
    qorj_status status =
        qorj_paths_from_steps(paths.paths, paths.step_counts, static_cast<size_t>(paths.count), compiled);
    if (status == QORJ_OK) return true;
    if (status == QORJ_OUT_OF_MEMORY) return raise_out_of_memory() != nullptr;
    PyErr_Format(PyExc_SystemError, "qorj: %s", qorj_status_message(status));
    return false;
}
