// SPDX-License-Identifier: MIT
// Properties that the answers of the exported JSON operations must have, each
// operation checked against the others, and those of the public C API's
// paths, standard reading and every call held to the references (the
// exports chained and the tape engine for the lenient reading, the plain
// standard parser for the standard one). The fuzz targets run one check per
// operation; the hostile-input tests run them all.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qor_json.h"

// A check gives null when every property held, else a short description of
// the first one that failed.
using violation = const char *;

using operation_check = violation (*)(const rt_string *text, const rt_string *key);

struct named_check {
    const char *operation;
    operation_check check;
};

// One check per JSON operation, named after it ("validate", "get", ...),
// and one each for paths ("paths"), the standard reading ("standard") and
// the public C API ("api").
extern const named_check operation_checks[15];

// The check of `operation`, or null for an unknown name.
operation_check find_check(const char *operation);

// Every check in turn; the first violation found.
violation check_all(const rt_string *text, const rt_string *key);

// A fuzz input read as a key and a text: the first byte gives the key's
// length (modulo 16), the key's bytes follow, and the rest is the text.
// Both records point into `data`, which must outlive them.
struct key_and_text {
    rt_string key;
    rt_string text;
};

key_and_text split_input(const uint8_t *data, size_t size);
