/* SPDX-License-Identifier: MIT */
#include "paths.h"

#include <string.h>

#include "messages.h"

/* The outcome of a compilation: the paths, or NULL after its message. */
static qorj_paths *compiled_or_complain(qorj_status status, qorj_paths *paths, const char *pointer) {
    if (status == QORJ_OK) return paths;
    if (status == QORJ_BAD_POINTER) {
        usage_error(pointer, "malformed JSON Pointer: each step starts with '/', and '~' is followed by 0 or 1");
    } else {
        complain("paths", qorj_status_message(status));
    }
    return NULL;
}

/* Pointers take precedence: with at least one, the operation's own KEY or INDEX is not looked at. */
qorj_paths *compile_paths(const struct request *request) {
    qorj_paths *paths = NULL;
    if (request->pointer_count > 0) {
        size_t bad = 0;
        qorj_status status = qorj_paths_new(request->pointers, NULL, (size_t)request->pointer_count, &paths, &bad);
        /* `bad` starts at 0, a valid index here, so the lookup holds even when the call fails
           without setting it; the text is used only for QORJ_BAD_POINTER. */
        return compiled_or_complain(status, paths, request->pointers[bad]);
    }
    /* With `step_count` left at 0 this step is not part of the path; KEY `user_id` makes it
       {"user_id", 7, -1} with a count of 1. */
    qorj_step step = {NULL, 0, -1};
    size_t step_count = 0;
    enum argument argument = argument_of(request->operation);
    if (argument == KEY) {
        step.key = request->key;
        step.key_len = strlen(request->key);
        step_count = 1;
    } else if (argument == INDEX) {
        /* A negative INDEX is a step that takes nothing: a miss. */
        step.index = request->index;
        step_count = 1;
    }
    const qorj_step *steps = &step;
    /* One path is passed as arrays of length one, hence the addresses of `steps` and `step_count`. */
    qorj_status status = qorj_paths_from_steps(&steps, &step_count, 1, &paths);
    return compiled_or_complain(status, paths, NULL);
}
