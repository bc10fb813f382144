/* SPDX-License-Identifier: MIT */
#include "paths.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "messages.h"

/* The steps of every pointer, in two buffers: as many steps and key bytes
 * as the pointers have bytes, which json_pointer_steps needs at most. */
static struct json_paths *compile_pointers(const char *const *pointers, int count) {
    size_t room = 1;
    for (int i = 0; i < count; i++) room += strlen(pointers[i]);
    struct json_path *paths = malloc(sizeof *paths * (size_t)count);
    struct json_step *steps = malloc(sizeof *steps * room);
    char *keys = malloc(room);
    struct json_paths *compiled = NULL;
    int malformed = 0;
    if (paths != NULL && steps != NULL && keys != NULL) {
        size_t used = 0;
        for (int i = 0; i < count && !malformed; i++) {
            int64_t len = (int64_t)strlen(pointers[i]);
            int64_t made = json_pointer_steps(pointers[i], len, steps + used, keys + used);
            if (made < 0) {
                usage_error(pointers[i], "malformed JSON Pointer: each step starts with '/', and '~' "
                                         "is followed by 0 or 1");
                malformed = 1;
                break;
            }
            paths[i].steps = steps + used;
            paths[i].count = made;
            used += (size_t)len;
        }
        if (!malformed) compiled = json_paths_new(paths, count);
    }
    if (compiled == NULL && !malformed) complain("paths", strerror(ENOMEM));
    free(paths);
    free(steps);
    free(keys);
    return compiled;
}

struct json_paths *compile_paths(const struct request *request, int64_t *count) {
    if (request->pointer_count > 0) {
        *count = request->pointer_count;
        return compile_pointers(request->pointers, request->pointer_count);
    }
    struct json_step step = {NULL, 0, -1};
    struct json_path path = {&step, 0};
    enum argument argument = argument_of(request->operation);
    if (argument == KEY) {
        step.key = request->key;
        step.key_len = (int64_t)strlen(request->key);
        path.count = 1;
    } else if (argument == INDEX) {
        /* A negative INDEX is a step that takes nothing: a miss. */
        step.index = request->index < 0 ? -1 : request->index;
        path.count = 1;
    }
    *count = 1;
    struct json_paths *compiled = json_paths_new(&path, 1);
    if (compiled == NULL) complain("paths", strerror(ENOMEM));
    return compiled;
}
