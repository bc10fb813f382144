// SPDX-License-Identifier: MIT
#include "pick.h"

#include "answers.h"
#include "arrays.h"
#include "compact.h"
#include "gil.h"

// Also runs after pick_values has stopped early. The count is set there before the arrays are
// allocated, so it can be nonzero while `values` is still null, hence the null test in the loop.
picked::~picked() {
    qorj_paths_free(compiled);
    for (size_t i = 0; values != nullptr && i < count; i++) qorj_free(values[i].block);
    delete_array(found);
    delete_array(values);
}

namespace {

// The compact form of a value found, the span itself where it is its own.
qorj_status write_value(const text_argument &text, qorj_reader *reader, const qorj_value &found, picked_value *out) {
    const char *json = text.data + found.offset;
    // Nothing is copied here: `bytes` points into the text, which must therefore outlive `out`,
    // and the null block records that there is nothing to free.
    if (is_own_compact_form(json, found.length, found.kind, *reader)) {
        *out = {json, found.length, nullptr};
        return QORJ_OK;
    }
    qorj_status status = qorj_minify_alloc(json, found.length, reader, &out->block, &out->length);
    out->bytes = out->block;
    return status;
}

} // namespace

qorj_status pick_values(const text_argument &text, qorj_reader *reader, const path_set &paths, picked *out) {
    out->count = static_cast<size_t>(paths.count);
    out->found = new_array<qorj_value>(paths.count);
    out->values = new_array<picked_value>(paths.count);
    if (out->found == nullptr || out->values == nullptr) return QORJ_OUT_OF_MEMORY;
    qorj_status status = qorj_paths_from_steps(paths.paths, paths.step_counts, out->count, &out->compiled);
    if (status != QORJ_OK) return status;
    // The GIL may be released inside, so the lambda touches no Python object, only the text's
    // bytes, the compiled paths and the arrays made above.
    return outside_gil(text, [&] {
        qorj_status found = qorj_find(text.data, text.len, reader, out->compiled, out->found);
        // The first value that fails ends the loop, and its status becomes the call's. A miss is
        // skipped, leaving its entry's `bytes` null, which picked_tuple turns into None.
        for (size_t i = 0; found == QORJ_OK && i < out->count; i++) {
            if (out->found[i].found) found = write_value(text, reader, out->found[i], &out->values[i]);
        }
        return found;
    });
}

PyObject *picked_tuple(const picked &values, bool as_str) {
    PyObject *answer = PyTuple_New(static_cast<Py_ssize_t>(values.count));
    for (size_t i = 0; answer != nullptr && i < values.count; i++) {
        const picked_value &value = values.values[i];
        PyObject *item = nullptr;
        if (value.bytes == nullptr) {
            item = Py_None;
            Py_INCREF(item);
        } else {
            item = text_answer(value.bytes, value.length, as_str);
        }
        if (item == nullptr) {
            // Dropping the tuple releases the items stored so far; slots not yet filled are null,
            // which a tuple's deallocation accepts.
            Py_CLEAR(answer);
            break;
        }
        // The tuple takes over the reference to the item, which is why None is given one of its
        // own above.
        PyTuple_SET_ITEM(answer, static_cast<Py_ssize_t>(i), item);
    }
    return answer;
}
