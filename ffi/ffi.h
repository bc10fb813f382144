// SPDX-License-Identifier: MIT
// Foreign-call boundary: the per-thread state behind the call guard.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "qor_json.h"

struct arena_chunk;

// One zero-initialised block per thread in static thread-local storage.
struct ffi_thread_state {
    int32_t has_error;
    char error_message[512];
    int32_t in_call;
    jmp_buf resume_point;
    arena_chunk *arena_first;
    uint64_t arena_total;
    arena_chunk *arena_current;
    uint64_t arena_limit;
};

ffi_thread_state *thread_state(void);

// Sets the calling thread's error flag with the message "out of memory".
void report_out_of_memory(void);
