// SPDX-License-Identifier: MIT
/* The kinds json_kind_at gives, by name. */
#ifndef QOR_CLI_VALUE_KINDS_H
#define QOR_CLI_VALUE_KINDS_H

#include <stdint.h>

enum value_kind { VALUE_NULL, VALUE_BOOL, VALUE_NUMBER, VALUE_STRING, VALUE_ARRAY, VALUE_OBJECT };

/* What `type` prints for a kind. */
static inline const char *value_kind_name(int64_t kind) {
    static const char *const names[] = {"null", "bool", "number", "string", "array", "object"};
    return kind >= VALUE_NULL && kind <= VALUE_OBJECT ? names[kind] : "unknown";
}

#endif
