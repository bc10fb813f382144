/* SPDX-License-Identifier: MIT */
#include "operations.h"

#include <string.h>

enum kind { FLAG, NUMBER, RECORD, RECORD_OR_MISS, DECODED_STRING };

/* Every operation through one shape: the text, the key or the index. */
typedef int64_t (*number_call)(const rt_string *text, const rt_string *key, int32_t index);
typedef rt_string *(*record_call)(const rt_string *text, const rt_string *key, int32_t index);

static int64_t validate(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_validate(t); }
static int64_t count(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_count(t); }
static int64_t array_len(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_array_len(t); }
static int64_t object_len(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_object_len(t); }
static int64_t has_key(const rt_string *t, const rt_string *k, int32_t i) { (void)i; return qor_json_has_key(t, k); }
static int64_t get_number(const rt_string *t, const rt_string *k, int32_t i) { (void)i; return qor_json_get_number(t, k); }
static int64_t get_bool(const rt_string *t, const rt_string *k, int32_t i) { (void)i; return qor_json_get_bool(t, k); }
static rt_string *stringify(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_stringify(t); }
static rt_string *type(const rt_string *t, const rt_string *k, int32_t i) { (void)k; (void)i; return qor_json_type(t); }
static rt_string *get(const rt_string *t, const rt_string *k, int32_t i) { (void)i; return qor_json_get(t, k); }
static rt_string *get_string(const rt_string *t, const rt_string *k, int32_t i) { (void)i; return qor_json_get_string(t, k); }
static rt_string *array_get(const rt_string *t, const rt_string *k, int32_t i) { (void)k; return qor_json_array_get(t, i); }

struct operation {
    const char *name;
    enum argument argument;
    enum kind kind;
    number_call number;
    record_call record;
    const char *help;
};

static const struct operation operations[] = {
    {"validate", NONE, FLAG, validate, NULL, "1 if the text reads as one value under the lenient rules, else 0 (exit 1)"},
    {"stringify", NONE, RECORD, NULL, stringify, "the top-level value as compact JSON"},
    {"type", NONE, RECORD, NULL, type, "kind of the top-level value: null bool number string array object"},
    {"count", NONE, NUMBER, count, NULL, "object: 2 x members + 1; array: elements + 1; else 1"},
    {"array-len", NONE, NUMBER, array_len, NULL, "element count of a top-level array, else -1"},
    {"object-len", NONE, NUMBER, object_len, NULL, "member count of a top-level object, else -1"},
    {"has-key", KEY, FLAG, has_key, NULL, "1 if the top-level object has KEY, else 0 (exit 1)"},
    {"get", KEY, RECORD_OR_MISS, NULL, get, "member KEY as compact JSON, else empty (exit 1)"},
    {"get-string", KEY, DECODED_STRING, NULL, get_string, "decoded content of string member KEY, else empty"},
    {"get-number", KEY, NUMBER, get_number, NULL, "integer member KEY, else 0"},
    {"get-bool", KEY, NUMBER, get_bool, NULL, "bool member KEY as 1 or 0, else -1"},
    {"array-get", INDEX, RECORD_OR_MISS, NULL, array_get, "element INDEX as compact JSON, else empty (exit 1)"},
};

enum { OPERATION_COUNT = sizeof operations / sizeof operations[0] };

const struct operation *find_operation(const char *name) {
    for (int i = 0; i < OPERATION_COUNT; i++) {
        if (strcmp(name, operations[i].name) == 0) return &operations[i];
    }
    return NULL;
}

enum argument argument_of(const struct operation *operation) { return operation->argument; }

const char *name_of(const struct operation *operation) { return operation->name; }

void list_operations(FILE *to) {
    for (int i = 0; i < OPERATION_COUNT; i++) {
        const struct operation *op = &operations[i];
        const char *arg = op->argument == KEY ? " KEY" : op->argument == INDEX ? " INDEX" : "";
        char head[32];
        snprintf(head, sizeof head, "%s%s", op->name, arg);
        fprintf(to, "  %-18s %s\n", head, op->help);
    }
}

static enum verdict print_number(const struct question *q, const rt_string *text, struct output *out) {
    const struct operation *op = q->operation;
    int64_t number = op->number(text, &q->key, q->index);
    if (qor_ffi_has_error()) return OUT_OF_MEMORY;
    output_number(out, number);
    output_byte(out, '\n');
    return op->kind == FLAG && number == 0 ? NO_OR_MISS : ANSWERED;
}

static enum verdict print_record(const struct question *q, const rt_string *text, enum layout layout,
                                 struct output *out) {
    const struct operation *op = q->operation;
    rt_string *record = op->record(text, &q->key, q->index);
    if (record == NULL) return OUT_OF_MEMORY;
    const char *bytes = qor_ffi_string_data(record);
    size_t size = (size_t)qor_ffi_string_len(record);
    if (op->kind == DECODED_STRING && layout == ONE_LINE) {
        output_one_line(out, bytes, size);
    } else {
        output_bytes(out, bytes, size);
    }
    output_byte(out, '\n');
    qor_ffi_free_string(record);
    return op->kind == RECORD_OR_MISS && size == 0 ? NO_OR_MISS : ANSWERED;
}

enum verdict answer(const struct question *question, const rt_string *text, enum layout layout,
                    struct output *out) {
    if (question->operation->number != NULL) return print_number(question, text, out);
    return print_record(question, text, layout, out);
}
