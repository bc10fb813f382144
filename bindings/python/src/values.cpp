// SPDX-License-Identifier: MIT
#include "values.h"

#include <string.h>

namespace {

// Numbers up to this many bytes are converted from a copy on the stack.
constexpr int64_t SHORT_NUMBER = 64;

// qor_json.LenientReadingWarning, looked up at the first warning: the
// package defines it before it imports this module, and an import from
// here at load time would run in the middle of the package's own.
PyObject *warning_class(void) {
    static PyObject *found = nullptr;
    if (found == nullptr) {
        PyObject *package = PyImport_ImportModule("qor_json");
        if (package == nullptr) return nullptr;
        found = PyObject_GetAttrString(package, "LenientReadingWarning");
        Py_DECREF(package);
    }
    return found;
}

bool has_fraction_or_exponent(const char *text, int64_t length) {
    for (int64_t i = 0; i < length; i++) {
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'E') return true;
    }
    return false;
}

} // namespace

bool small_integer(const char *text, int64_t length, int64_t *value) {
    // 18 digits always fit; longer integers go to Python's own reading.
    bool negative = length > 0 && text[0] == '-';
    int64_t digits = length - (negative ? 1 : 0);
    if (digits < 1 || digits > 18) return false;
    int64_t magnitude = 0;
    for (int64_t i = negative ? 1 : 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

PyObject *number_object(const char *text, int64_t length) {
    int64_t value = 0;
    if (small_integer(text, length, &value)) return PyLong_FromLongLong(value);
    // Both readers below want a NUL after the number.
    char local[SHORT_NUMBER + 1];
    char *copy = length <= SHORT_NUMBER ? local : static_cast<char *>(PyMem_Malloc(length + 1));
    if (copy == nullptr) return PyErr_NoMemory();
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    PyObject *number = nullptr;
    if (has_fraction_or_exponent(text, length)) {
        // Beyond the double range, infinity, as float("1e400") gives.
        double real = PyOS_string_to_double(copy, nullptr, nullptr);
        number = real == -1.0 && PyErr_Occurred() ? nullptr : PyFloat_FromDouble(real);
    } else {
        number = PyLong_FromString(copy, nullptr, 10);
    }
    if (copy != local) PyMem_Free(copy);
    return number;
}

bool warn_if_read_otherwise(const json_reader &reader) {
    if (reader.reading != JSON_LENIENT || !reader.read_otherwise) return true;
    PyObject *category = warning_class();
    if (category == nullptr) return false;
    return PyErr_WarnEx(category,
                        "this text holds something that standard JSON reads otherwise, so the answer, read "
                        "leniently, may differ from standard JSON's; strict=True reads standard JSON",
                        1) == 0;
}

PyObject *answer_after_warning(const json_reader &reader, PyObject *answer) {
    if (answer == nullptr || warn_if_read_otherwise(reader)) return answer;
    Py_DECREF(answer);
    return nullptr;
}
