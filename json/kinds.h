/* SPDX-License-Identifier: MIT */
/* Kinds of JSON values, as every part names them: the node kinds of the
 * tape and what the streaming engine reads from a value's first byte, in
 * the order of qorj_kind (include/qorj.h). C, so that C programs built with
 * the engine read them too. */
#ifndef QOR_JSON_KINDS_H
#define QOR_JSON_KINDS_H

#include <stdint.h>

enum json_kind {
    KIND_NULL = 0,
    KIND_BOOL = 1,
    KIND_NUMBER = 2,
    KIND_STRING = 3,
    KIND_ARRAY = 4,
    KIND_OBJECT = 5,
};

/* Name of a kind: "null", "bool", ..., "unknown" outside 0 to 5. */
static inline const char *kind_name(int64_t kind) {
    switch (kind) {
    case KIND_NULL: return "null";
    case KIND_BOOL: return "bool";
    case KIND_NUMBER: return "number";
    case KIND_STRING: return "string";
    case KIND_ARRAY: return "array";
    case KIND_OBJECT: return "object";
    default: return "unknown";
    }
}

#endif
