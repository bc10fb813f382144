#include "member_lookup.h"

namespace {

// The first byte of the member's compact JSON, which tells its kind ('\0'
// for no member). False when the library ran out of memory.
bool member_first_byte(const rt_string *text, const rt_string *key, char *first) {
    rt_string *json = qor_json_get(text, key);
    if (json == nullptr) return false;
    *first = qor_ffi_string_len(json) > 0 ? qor_ffi_string_data(json)[0] : '\0';
    qor_ffi_free_string(json);
    return true;
}

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

} // namespace

member_lookup member_number(const rt_string *text, const rt_string *key, int64_t *value) {
    *value = qor_json_get_number(text, key);
    if (*value != 0) return member_lookup::found;
    char first = '\0';
    if (!member_first_byte(text, key, &first)) return member_lookup::out_of_memory;
    return starts_number(first) ? member_lookup::found : member_lookup::missing;
}

member_lookup member_string(const rt_string *text, const rt_string *key, rt_string **value) {
    *value = qor_json_get_string(text, key);
    if (*value == nullptr) return member_lookup::out_of_memory;
    if (qor_ffi_string_len(*value) > 0) return member_lookup::found;
    char first = '\0';
    bool answered = member_first_byte(text, key, &first);
    if (answered && first == '"') return member_lookup::found;
    qor_ffi_free_string(*value);
    *value = nullptr;
    return answered ? member_lookup::missing : member_lookup::out_of_memory;
}
