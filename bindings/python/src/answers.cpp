// SPDX-License-Identifier: MIT
#include "answers.h"

#include "ffi/ffi.h"

namespace {

// The package's maker of a qor_json.JSONDecodeError, looked up at the first
// text that is not JSON: the package defines it before it imports this
// module.
PyObject *decode_error_maker(void) {
    static PyObject *found = nullptr;
    if (found == nullptr) {
        PyObject *module = PyImport_ImportModule("qor_json._errors");
        if (module == nullptr) return nullptr;
        found = PyObject_GetAttrString(module, "decode_error");
        Py_DECREF(module);
    }
    return found;
}

} // namespace

PyObject *raise_out_of_memory(void) {
    report_out_of_memory();
    PyErr_SetString(PyExc_MemoryError, "out of memory");
    return nullptr;
}

PyObject *text_answer(const char *bytes, size_t len, bool as_str) {
    Py_ssize_t length = static_cast<Py_ssize_t>(len);
    return as_str ? PyUnicode_DecodeUTF8(bytes, length, "surrogateescape") : PyBytes_FromStringAndSize(bytes, length);
}

PyObject *raise_not_json(const text_argument &text, const qorj_error &error) {
    PyObject *maker = decode_error_maker();
    if (maker == nullptr) return nullptr;
    // The line, counted at LF, is the same in bytes and in characters; the
    // column and the position are not.
    Py_ssize_t pos = static_cast<Py_ssize_t>(error.offset);
    Py_ssize_t column = static_cast<Py_ssize_t>(error.column);
    if (text.is_str) {
        pos = characters_before(text, error.offset);
        Py_ssize_t line_start = characters_before(text, error.offset - (error.column - 1));
        if (pos < 0 || line_start < 0) return nullptr;
        column = pos - line_start + 1;
    }
    PyObject *raised = PyObject_CallFunction(maker, "sOnnn", error.message, text.object, pos,
                                             static_cast<Py_ssize_t>(error.line), column);
    if (raised != nullptr) {
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(raised)), raised);
        Py_DECREF(raised);
    }
    return nullptr;
}

PyObject *raise_status(qorj_status status, const text_argument &text, const qorj_reader &reader) {
    if (status == QORJ_NOT_JSON) return raise_not_json(text, reader.error);
    if (status == QORJ_OUT_OF_MEMORY) return raise_out_of_memory();
    // No other status reaches here from the calls this module makes.
    PyErr_Format(PyExc_SystemError, "qorj: %s", qorj_status_message(status));
    return nullptr;
}
