// SPDX-License-Identifier: MIT
#include "answers.h"

PyObject *raise_out_of_memory(void) {
    const char *message = qor_ffi_error_message();
    PyErr_SetString(PyExc_MemoryError, message[0] != '\0' ? message : "out of memory");
    return nullptr;
}

PyObject *record_answer(rt_string *record, bool as_str) {
    if (record == nullptr) return raise_out_of_memory();
    const char *bytes = qor_ffi_string_data(record);
    Py_ssize_t length = qor_ffi_string_len(record);
    PyObject *answer = as_str ? PyUnicode_DecodeUTF8(bytes, length, "surrogateescape")
                              : PyBytes_FromStringAndSize(bytes, length);
    qor_ffi_free_string(record);
    return answer;
}
