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

// Reads one step of a path into `step`, its decimal key (for an index) into
// `digits`.
bool read_step(PyObject *value, Py_ssize_t position, const char *name, PyObject *held, char *digits,
               json_step *step) {
    *step = {nullptr, 0, -1};
    if (PyUnicode_Check(value) || PyBytes_Check(value)) {
        Py_ssize_t length = 0;
        step->key = bytes_of(value, held, &length);
        step->key_len = length;
        return step->key != nullptr;
    }
    if (PyObject_CheckBuffer(value)) {
        // Copied: a buffer could change under the call.
        PyObject *copy = PyBytes_FromObject(value);
        if (copy == nullptr) return false;
        Py_ssize_t length = 0;
        step->key = bytes_of(copy, held, &length);
        step->key_len = length;
        Py_DECREF(copy);
        return step->key != nullptr;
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
        Py_ssize_t length = 0;
        step->key = bytes_of(decimal, held, &length);
        step->key_len = length;
        Py_DECREF(decimal);
        return step->key != nullptr;
    }
    Py_DECREF(number);
    if (overflow < 0 || index < 0) return true; // neither key nor index: never matches
    step->key = digits;
    step->key_len = snprintf(digits, DIGITS_ROOM, "%lld", index);
    step->index = index;
    return true;
}

} // namespace

path_set::~path_set() {
    delete_array(paths);
    delete_array(steps);
    delete_array(keys);
    Py_XDECREF(held);
}

bool is_path(PyObject *value) { return PyTuple_Check(value) || PyList_Check(value); }

bool read_paths(PyObject *const *values, Py_ssize_t count, bool pointers, const char *name, path_set *out) {
    out->held = PyList_New(0);
    if (out->held == nullptr) return false;
    // First the room: every tuple taken whole (a list as a tuple of its
    // items now), every pointer's bytes.
    Py_ssize_t step_room = 0;
    Py_ssize_t key_room = 0;
    for (Py_ssize_t i = 0; i < count; i++) {
        PyObject *value = values[i];
        if (is_path(value)) {
            PyObject *steps = PySequence_Tuple(value);
            if (steps == nullptr) return false;
            int appended = PyList_Append(out->held, steps);
            Py_DECREF(steps);
            if (appended != 0) return false;
            step_room += PyTuple_GET_SIZE(steps);
            key_room += PyTuple_GET_SIZE(steps) * DIGITS_ROOM;
        } else if (pointers && is_pointer(value)) {
            Py_ssize_t length = 0;
            if (bytes_of(value, out->held, &length) == nullptr) return false;
            step_room += length;
            key_room += length;
        } else {
            PyErr_Format(PyExc_TypeError,
                         pointers ? "%s must hold paths: tuples or lists of steps, or JSON Pointers (str), not '%.200s'"
                                  : "%s must be str, a bytes-like object or a path (tuple or list), not '%.200s'",
                         name, Py_TYPE(value)->tp_name);
            return false;
        }
    }
    out->paths = new_array<json_path>(count);
    out->steps = new_array<json_step>(step_room);
    out->keys = new_array<char>(key_room);
    if (out->paths == nullptr || out->steps == nullptr || out->keys == nullptr) {
        raise_out_of_memory();
        return false;
    }
    // Then the steps, in the order the room was taken: held[i] is the
    // tuple or the pointer's bytes holder of path i.
    json_step *step = out->steps;
    char *keys = out->keys;
    for (Py_ssize_t i = 0; i < count; i++) {
        PyObject *value = values[i];
        out->paths[i].steps = step;
        if (is_path(value)) {
            PyObject *steps = PyList_GET_ITEM(out->held, i);
            for (Py_ssize_t s = 0; s < PyTuple_GET_SIZE(steps); s++) {
                if (!read_step(PyTuple_GET_ITEM(steps, s), s, name, out->held, keys, step)) return false;
                step++;
                keys += DIGITS_ROOM;
            }
        } else {
            Py_ssize_t length = 0;
            const char *pointer = bytes_of(value, out->held, &length);
            if (pointer == nullptr) return false;
            int64_t taken = json_pointer_steps(pointer, length, step, keys);
            if (taken < 0) {
                PyErr_Format(PyExc_ValueError, "malformed JSON Pointer %R: it must start with '/', and '~' must be "
                                               "followed by '0' or '1'", value);
                return false;
            }
            step += taken;
            keys += length;
        }
        out->paths[i].count = step - out->paths[i].steps;
    }
    out->count = count;
    return true;
}

PyObject *pointer_path(PyObject *pointer) {
    if (!is_pointer(pointer)) {
        PyErr_Format(PyExc_TypeError, "pointer must be str or bytes, not '%.200s'", Py_TYPE(pointer)->tp_name);
        return nullptr;
    }
    path_set set;
    if (!read_paths(&pointer, 1, true, "pointer", &set)) return nullptr;
    const json_path &path = set.paths[0];
    PyObject *steps = PyTuple_New(path.count);
    if (steps == nullptr) return nullptr;
    bool as_str = PyUnicode_Check(pointer);
    for (int64_t i = 0; i < path.count; i++) {
        const json_step &step = path.steps[i];
        PyObject *item = step.index >= 0 ? PyLong_FromLongLong(step.index)
                         : as_str       ? PyUnicode_DecodeUTF8(step.key, step.key_len, "surrogateescape")
                                        : PyBytes_FromStringAndSize(step.key, step.key_len);
        if (item == nullptr) {
            Py_DECREF(steps);
            return nullptr;
        }
        PyTuple_SET_ITEM(steps, i, item);
    }
    return steps;
}
