// SPDX-License-Identifier: MIT
// Paths as their steps, before they are compiled (json/paths.h): what the
// C API's callers hand over and a JSON Pointer parses into, and what the
// plain standard parser follows. Steps point into bytes the caller keeps.
#pragma once

#include <stdint.h>

// One step down from a container: the member with `key` (its `key_len`
// bytes) of an object, or the element at `index` of an array. A step may be
// both, as a JSON Pointer token in decimal form is: it then takes the member
// of an object and the element of an array. `key` null: no key; `index` -1:
// no index.
struct path_step {
    const char *key;
    int64_t key_len;
    int64_t index;
};

// A path from the top-level value: `count` steps; none is the value itself.
struct step_path {
    const path_step *steps;
    int64_t count;
};
