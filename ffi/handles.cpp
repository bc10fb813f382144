// SPDX-License-Identifier: MIT
// String handles: how a host makes, reads and releases records. Records made
// here come from the C heap directly, like every record the library returns
// while the allocation entry point takes its heap path.
#include <string.h>

#include "ffi/ffi.h"
#include "runtime/runtime.h"

namespace {

// Shared, read-only, never released.
const char empty_text[1] = {'\0'};

} // namespace

rt_string *qor_ffi_cstr_to_string(const char *text) {
    if (text == nullptr) text = empty_text;
    size_t n = strlen(text);
    auto *buffer = static_cast<char *>(heap_alloc(n + 1));
    if (buffer == nullptr) {
        report_out_of_memory();
        return nullptr;
    }
    memcpy(buffer, text, n + 1);
    auto *record = static_cast<rt_string *>(heap_alloc(sizeof(rt_string)));
    if (record == nullptr) {
        heap_release(buffer);
        report_out_of_memory();
        return nullptr;
    }
    record->data = buffer;
    record->len = static_cast<int64_t>(n);
    record->cap = static_cast<int64_t>(n);
    return record;
}

const char *qor_ffi_string_data(const rt_string *s) {
    if (s == nullptr || s->data == nullptr) return empty_text;
    return s->data;
}

int64_t qor_ffi_string_len(const rt_string *s) { return s == nullptr ? 0 : s->len; }

void qor_ffi_free_string(rt_string *s) {
    if (s == nullptr) return;
    if (s->data != nullptr) heap_release(s->data);
    heap_release(s);
}
