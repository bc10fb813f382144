// SPDX-License-Identifier: MIT
// The call guard and the per-thread state behind it. The state is plain
// zero-initialised thread-local data: no constructor, no destructor, no
// work when a thread starts or ends.
#include <string.h>

#include "ffi/ffi.h"

namespace {

thread_local ffi_thread_state state;

constexpr char OUT_OF_MEMORY[] = "out of memory";

} // namespace

ffi_thread_state *thread_state(void) { return &state; }

void report_out_of_memory(void) {
    state.has_error = 1;
    memcpy(state.error_message, OUT_OF_MEMORY, sizeof OUT_OF_MEMORY);
}

int32_t qor_ffi_begin(void) {
    state.has_error = 0;
    state.error_message[0] = '\0';
    state.in_call = 1;
    // Nothing jumps back here: the frame is gone once we return, so only
    // the direct return, 0, is ever seen.
    if (setjmp(state.resume_point) != 0) return 1;
    return 0;
}

void qor_ffi_end(void) { state.in_call = 0; }

int32_t qor_ffi_has_error(void) { return state.has_error; }

const char *qor_ffi_error_message(void) { return state.error_message; }
