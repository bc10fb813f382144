// SPDX-License-Identifier: MIT
// Texts and keys are read where they lie: bytes and a str's UTF-8 form
// directly (both immutable, kept alive by the caller for the whole call),
// any other buffer through a view held until the call is done, so that it
// can be neither resized nor closed meanwhile.
#include "arguments.h"

#include <string.h>

namespace {

// Formats of one-byte items: unsigned, signed and char, with or without a
// byte order mark (meaningless for single bytes).
bool is_byte_format(const char *format) {
    if (format == nullptr) return true;
    if (format[0] != '\0' && strchr("@=<>!", format[0]) != nullptr) format++;
    return (format[0] == 'B' || format[0] == 'b' || format[0] == 'c') && format[1] == '\0';
}

bool read_str(PyObject *value, text_argument *out) {
    Py_ssize_t length = 0;
    const char *bytes = PyUnicode_AsUTF8AndSize(value, &length);
    if (bytes == nullptr) {
        // Lone surrogates have no UTF-8 form. Those that surrogateescape
        // made from undecodable bytes turn back into them, so a text
        // decoded that way round-trips.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
        out->encoded = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
        if (out->encoded == nullptr) return false;
        bytes = PyBytes_AS_STRING(out->encoded);
        length = PyBytes_GET_SIZE(out->encoded);
    }
    out->data = bytes;
    out->len = static_cast<size_t>(length);
    out->is_str = true;
    return true;
}

bool read_buffer(PyObject *value, const char *name, text_argument *out) {
    if (!PyObject_CheckBuffer(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be str or a bytes-like object, not '%.200s'", name,
                     Py_TYPE(value)->tp_name);
        return false;
    }
    // Asked for in its most general form, so that every exporter answers,
    // and then checked here: the library reads `len` plain bytes from `buf`.
    if (PyObject_GetBuffer(value, &out->view, PyBUF_FULL_RO) != 0) return false;
    if (!PyBuffer_IsContiguous(&out->view, 'C')) {
        PyErr_Format(PyExc_BufferError, "%s must be a C-contiguous buffer", name);
        return false;
    }
    if (out->view.itemsize != 1 || !is_byte_format(out->view.format)) {
        PyErr_Format(PyExc_TypeError, "%s must be a buffer of bytes, not of '%.20s' items", name,
                     out->view.format != nullptr ? out->view.format : "?");
        return false;
    }
    out->data = static_cast<const char *>(out->view.buf);
    out->len = static_cast<size_t>(out->view.len);
    return true;
}

} // namespace

text_argument::~text_argument() {
    if (view.obj != nullptr) PyBuffer_Release(&view);
    Py_XDECREF(encoded);
}

bool unpack_arguments(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                      const char *const *names, Py_ssize_t required, Py_ssize_t count, PyObject **values) {
    if (nargs == required && kwnames == nullptr) {
        // The common call: every required argument by position, no keyword.
        for (Py_ssize_t i = 0; i < required; i++) values[i] = args[i];
        return true;
    }
    if (nargs > required) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments (%zd given)", function, required, nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < count; i++) values[i] = i < nargs ? args[i] : nullptr;
    Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; k++) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t i = 0;
        while (i < count && PyUnicode_CompareWithASCIIString(keyword, names[i]) != 0) i++;
        if (i == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, keyword);
            return false;
        }
        if (values[i] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, names[i]);
            return false;
        }
        values[i] = args[nargs + k];
    }
    for (Py_ssize_t i = 0; i < required; i++) {
        if (values[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[i]);
            return false;
        }
    }
    return true;
}

bool read_flag(PyObject *value, const char *name, bool fallback, bool *flag) {
    *flag = value == nullptr ? fallback : value == Py_True;
    if (value == nullptr || PyBool_Check(value)) return true;
    PyErr_Format(PyExc_TypeError, "%s must be True or False, not '%.200s'", name, Py_TYPE(value)->tp_name);
    return false;
}

bool read_text(PyObject *value, const char *name, text_argument *out) {
    out->object = value;
    if (PyBytes_Check(value)) {
        out->data = PyBytes_AS_STRING(value);
        out->len = static_cast<size_t>(PyBytes_GET_SIZE(value));
        return true;
    }
    if (PyUnicode_Check(value)) return read_str(value, out);
    return read_buffer(value, name, out);
}

Py_ssize_t characters_before(const text_argument &text, size_t bytes) {
    if (text.encoded != nullptr) {
        // Bytes that surrogateescape made a character each.
        PyObject *prefix = PyUnicode_DecodeUTF8(text.data, static_cast<Py_ssize_t>(bytes), "surrogateescape");
        Py_ssize_t characters = prefix != nullptr ? PyUnicode_GET_LENGTH(prefix) : -1;
        Py_XDECREF(prefix);
        return characters;
    }
    // Well-formed UTF-8: every byte but a continuation byte starts a character.
    Py_ssize_t characters = 0;
    for (size_t i = 0; i < bytes; i++) characters += (static_cast<unsigned char>(text.data[i]) & 0xC0) != 0x80;
    return characters;
}

bool read_index(PyObject *value, int64_t *index) {
    if (!PyIndex_Check(value)) {
        PyErr_Format(PyExc_TypeError, "index must be an integer, not '%.200s'", Py_TYPE(value)->tp_name);
        return false;
    }
    PyObject *number = PyNumber_Index(value);
    if (number == nullptr) return false;
    int overflow = 0;
    long long wide = PyLong_AsLongLongAndOverflow(number, &overflow);
    Py_DECREF(number);
    if (wide == -1 && PyErr_Occurred()) return false;
    *index = overflow == 0 && wide >= 0 ? wide : -1;
    return true;
}
