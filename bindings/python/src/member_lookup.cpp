// SPDX-License-Identifier: MIT
#include "member_lookup.h"

#include "json/engine.h"

namespace {

// The engine answers -2 when memory runs out, so that is tested before the kinds are compared; a
// member of another kind, like a string where a number is wanted, is missing.
member_lookup lookup_of(int64_t kind, int64_t wanted) {
    if (kind == -2) return member_lookup::out_of_memory;
    return kind == wanted ? member_lookup::found : member_lookup::missing;
}

} // namespace

member_lookup member_number(const rt_string *text, const rt_string *key, int64_t *value) {
    return lookup_of(json_member_number(text, key, value), KIND_NUMBER);
}

member_lookup member_string(const rt_string *text, const rt_string *key, rt_string **value) {
    *value = nullptr;
    return lookup_of(json_member_string(text, key, value), KIND_STRING);
}
