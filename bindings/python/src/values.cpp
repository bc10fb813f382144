// SPDX-License-Identifier: MIT
#include "values.h"

#include <string.h>

namespace {

// Integers up to this many bytes are converted from a copy on the stack.
constexpr size_t SHORT_NUMBER = 64;

// qor_json.LenientReadingWarning, looked up at the first warning: the
// package defines it before it imports this module.
PyObject *warning_class(void) {
    static PyObject *found = nullptr;
    if (found == nullptr) {
        PyObject *module = PyImport_ImportModule("qor_json._errors");
        if (module == nullptr) return nullptr;
        found = PyObject_GetAttrString(module, "LenientReadingWarning");
        Py_DECREF(module);
    }
    return found;
}

bool has_fraction_or_exponent(const char *text, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'E') return true;
    }
    return false;
}

// An integer of any size, through Python's own reading of its digits.
PyObject *long_object(const char *text, size_t len) {
    // PyLong_FromString wants a NUL after the digits.
    char local[SHORT_NUMBER + 1];
    char *copy = len <= SHORT_NUMBER ? local : static_cast<char *>(PyMem_Malloc(len + 1));
    if (copy == nullptr) return PyErr_NoMemory();
    memcpy(copy, text, len);
    copy[len] = '\0';
    PyObject *number = PyLong_FromString(copy, nullptr, 10);
    if (copy != local) PyMem_Free(copy);
    return number;
}

} // namespace

bool small_integer(const char *text, size_t len, int64_t *value) {
    // 18 digits always fit; longer integers go to Python's own reading.
    bool negative = len > 0 && text[0] == '-';
    size_t digits = len - (negative ? 1 : 0);
    if (digits < 1 || digits > 18) return false;
    int64_t magnitude = 0;
    for (size_t i = negative ? 1 : 0; i < len; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

PyObject *number_object(const char *text, size_t len) {
    int64_t value = 0;
    if (small_integer(text, len, &value)) return PyLong_FromLongLong(value);
    if (!has_fraction_or_exponent(text, len)) return long_object(text, len);
    // QORJ_OUT_OF_RANGE gives the infinity of the number's sign.
    double real = 0;
    qorj_reader standard{};
    qorj_status status = qorj_as_double(text, len, &standard, &real);
    if (status == QORJ_OUT_OF_MEMORY) return PyErr_NoMemory();
    if (status != QORJ_OK && status != QORJ_OUT_OF_RANGE) {
        PyErr_Format(PyExc_SystemError, "qorj: %s", qorj_status_message(status));
        return nullptr;
    }
    return PyFloat_FromDouble(real);
}

bool warn_if_read_otherwise(const qorj_reader &reader) {
    if (reader.reading != QORJ_LENIENT || !reader.lenient_differs) return true;
    PyObject *category = warning_class();
    if (category == nullptr) return false;
    return PyErr_WarnEx(category,
                        "this text holds something that standard JSON reads otherwise, so the answer, read "
                        "leniently, may differ from standard JSON's; strict=True (the default) reads standard "
                        "JSON",
                        1) == 0;
}

PyObject *answer_after_warning(const qorj_reader &reader, PyObject *answer) {
    if (answer == nullptr || warn_if_read_otherwise(reader)) return answer;
    Py_DECREF(answer);
    return nullptr;
}
