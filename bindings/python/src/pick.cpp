// SPDX-License-Identifier: MIT
#include "pick.h"

#include "answers.h"
#include "arrays.h"
#include "gil.h"

picked::~picked() {
    json_paths_free(compiled);
    for (int64_t i = 0; values != nullptr && i < count; i++) {
        if (values[i] != nullptr) qor_ffi_free_string(values[i]);
    }
    delete_array(found);
    delete_array(values);
}

bool pick_values(const text_argument &text, json_reader *reader, const path_set &paths, picked *out) {
    out->count = paths.count;
    out->compiled = json_paths_new(paths.paths, paths.count);
    out->found = new_array<int64_t>(paths.count);
    out->values = new_array<rt_string *>(paths.count);
    if (out->compiled == nullptr || out->found == nullptr || out->values == nullptr) {
        raise_out_of_memory();
        return false;
    }
    bool whole = outside_gil(text, [&] {
        if (json_find(&text.record, reader, out->compiled, out->found) == JSON_OUT_OF_MEMORY) return false;
        for (int64_t i = 0; i < out->count; i++) {
            if (out->found[i] < 0) continue;
            out->values[i] = json_value_text(&text.record, reader, out->found[i]);
            if (out->values[i] == nullptr) return false;
        }
        return true;
    });
    if (!whole) raise_out_of_memory();
    return whole;
}

PyObject *picked_tuple(picked *values, bool as_str) {
    PyObject *answer = PyTuple_New(values->count);
    for (int64_t i = 0; answer != nullptr && i < values->count; i++) {
        PyObject *value = nullptr;
        if (values->found[i] < 0) {
            value = Py_None;
            Py_INCREF(value);
        } else {
            value = record_answer(values->values[i], as_str);
            values->values[i] = nullptr; // released by record_answer
        }
        if (value == nullptr) {
            Py_CLEAR(answer);
            break;
        }
        PyTuple_SET_ITEM(answer, i, value);
    }
    return answer;
}
