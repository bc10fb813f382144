/* SPDX-License-Identifier: MIT */
/* A C host of qor_json: prints the kind of a JSON text, its member count and
 * one member.
 *
 *   c_host JSON KEY
 *
 * It takes the usual road: records made from the host's text, the calls
 * bracketed by the guard, results read through the handles, and every
 * record released exactly once. */
#include <stdio.h>

#include "qor_json.h"

static void print_record(const char *label, const rt_string *record) {
    printf("%s: ", label);
    fwrite(qor_ffi_string_data(record), 1, (size_t)qor_ffi_string_len(record), stdout);
    putchar('\n');
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: c_host JSON KEY\n");
        return 2;
    }

    /* Inside the guard, so that running out of memory anywhere, making the
     * records included, shows in the error flag. */
    qor_ffi_begin();
    rt_string *text = qor_ffi_cstr_to_string(argv[1]);
    rt_string *key = qor_ffi_cstr_to_string(argv[2]);
    rt_string *kind = qor_json_type(text);
    int64_t members = qor_json_object_len(text);
    rt_string *value = qor_json_get(text, key);
    qor_ffi_end();

    int status = 0;
    if (qor_ffi_has_error()) {
        fprintf(stderr, "c_host: %s\n", qor_ffi_error_message());
        status = 1;
    } else {
        print_record("kind", kind);
        printf("members: %lld\n", (long long)members);
        /* A real value is never empty JSON text: empty means no such member. */
        if (qor_ffi_string_len(value) == 0) printf("%s: missing\n", argv[2]);
        else print_record(argv[2], value);
    }

    /* The host's own records and the results alike; NULL is allowed. */
    qor_ffi_free_string(value);
    qor_ffi_free_string(kind);
    qor_ffi_free_string(key);
    qor_ffi_free_string(text);
    return status;
}
