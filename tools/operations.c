/* SPDX-License-Identifier: MIT */
#include "operations.h"

#include <string.h>


/* How an operation answers from the value json_find found. */
enum how {
    VERDICT, COMPACT, VALUE_TEXT, KIND_NAME, COUNT, ARRAY_LEN, OBJECT_LEN, PRESENCE, STRING_CONTENT, NUMBER, BOOL,
    FIELDS
};

struct operation {
    const char *name;
    enum argument argument;
    enum how how;
    const char *help;
};

static const struct operation operations[] = {
    {"validate", NONE, VERDICT, "1 if the text reads as one value, else 0 (exit 1)"},
    {"stringify", NONE, COMPACT, "the top-level value as compact JSON"},
    {"type", NONE, KIND_NAME, "kind of the top-level value: null bool number string array object"},
    {"count", NONE, COUNT, "object: 2 x members + 1; array: elements + 1; else 1"},
    {"array-len", NONE, ARRAY_LEN, "element count of a top-level array, else -1"},
    {"object-len", NONE, OBJECT_LEN, "member count of a top-level object, else -1"},
    {"has-key", KEY, PRESENCE, "1 if the top-level object has KEY, else 0 (exit 1)"},
    {"get", KEY, VALUE_TEXT, "member KEY as compact JSON, else empty (exit 1)"},
    {"get-string", KEY, STRING_CONTENT, "decoded content of string member KEY, else empty"},
    {"get-number", KEY, NUMBER, "integer member KEY, else 0 (--strict: as written, else empty)"},
    {"get-bool", KEY, BOOL, "bool member KEY as 1 or 0, else -1"},
    {"array-get", INDEX, VALUE_TEXT, "element INDEX as compact JSON, else empty (exit 1)"},
    {"fields", POINTERS, FIELDS, "one field per -p POINTER, tab-separated (--csv, --json)"},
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

int is_validate(const struct operation *operation) { return operation->how == VERDICT; }

void list_operations(FILE *to) {
    static const char *const shown[] = {"", " KEY", " INDEX", " -p POINTER..."};
    for (int i = 0; i < OPERATION_COUNT; i++) {
        const struct operation *op = &operations[i];
        char head[32];
        snprintf(head, sizeof head, "%s%s", op->name, shown[op->argument]);
        fprintf(to, "  %-18s %s\n", head, op->help);
    }
}

static void print_number(struct output *out, int64_t number) {
    output_number(out, number);
    output_byte(out, '\n');
}

/* A record from the engine, then a line feed; the record is released. */
static enum verdict print_record(struct output *out, rt_string *record, enum layout layout) {
    if (record == NULL) return OUT_OF_MEMORY;
    const char *bytes = qor_ffi_string_data(record);
    size_t size = (size_t)qor_ffi_string_len(record);
    if (layout == ONE_LINE) output_one_line(out, bytes, size);
    else output_bytes(out, bytes, size);
    output_byte(out, '\n');
    qor_ffi_free_string(record);
    return ANSWERED;
}

/* The count of items of the container at `pos`, as `how` asks for it. */
static enum verdict print_items(enum how how, const rt_string *text, struct json_reader *reader, int64_t pos,
                                struct output *out) {
    int64_t kind = json_kind_at(text, pos);
    int container = kind == KIND_ARRAY || kind == KIND_OBJECT;
    int wanted = how == COUNT ? container : how == ARRAY_LEN ? kind == KIND_ARRAY : kind == KIND_OBJECT;
    if (!wanted) {
        print_number(out, how == COUNT ? 1 : -1);
        return ANSWERED;
    }
    int64_t items = json_value_items(text, reader, pos);
    if (items == JSON_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    if (how == COUNT) items = kind == KIND_OBJECT ? 2 * items + 1 : items + 1;
    print_number(out, items);
    return ANSWERED;
}

/* get-number: lenient, the integer (0 for anything else); standard, the
 * number as written (a miss for anything else). */
static enum verdict print_number_at(const rt_string *text, struct json_reader *reader, int64_t pos,
                                    struct output *out) {
    int standard = reader->reading == JSON_STANDARD;
    int is_number = pos != JSON_MISS && json_kind_at(text, pos) == KIND_NUMBER;
    if (!standard) {
        print_number(out, is_number ? json_value_integer(text, pos) : 0);
        return ANSWERED;
    }
    if (!is_number) {
        output_byte(out, '\n');
        return NO_OR_MISS;
    }
    int64_t end = json_value_end(text, reader, pos);
    if (end == JSON_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    output_bytes(out, text->data + pos, (size_t)(end - pos));
    output_byte(out, '\n');
    return ANSWERED;
}

/* The answer from the value at `pos` (JSON_MISS for none) of a text that
 * the reading reads. */
static enum verdict answer_at(enum how how, const rt_string *text, struct json_reader *reader, int64_t pos,
                              enum layout layout, struct output *out) {
    int found = pos != JSON_MISS;
    int64_t kind = found ? json_kind_at(text, pos) : -1;
    switch (how) {
    case VALUE_TEXT:
        if (found) return print_record(out, json_value_text(text, reader, pos), AS_RETURNED);
        output_byte(out, '\n');
        return NO_OR_MISS;
    case KIND_NAME:
        output_bytes(out, kind_name(kind), strlen(kind_name(kind)));
        output_byte(out, '\n');
        return ANSWERED;
    case COUNT:
    case ARRAY_LEN:
    case OBJECT_LEN:
        return print_items(how, text, reader, pos, out);
    case PRESENCE:
        print_number(out, found);
        return found ? ANSWERED : NO_OR_MISS;
    case STRING_CONTENT:
        if (kind == KIND_STRING) return print_record(out, json_value_string(text, reader, pos), layout);
        output_byte(out, '\n');
        /* The lenient reading's answer is the empty string, as the export's. */
        return reader->reading == JSON_STANDARD ? NO_OR_MISS : ANSWERED;
    case NUMBER:
        return print_number_at(text, reader, pos, out);
    case BOOL:
        print_number(out, kind == KIND_BOOL ? text->data[pos] == 't' : -1);
        return ANSWERED;
    case VERDICT:
    case COMPACT:
    case FIELDS:
        break;
    }
    return ANSWERED;
}

static int found_any(const int64_t *found, int64_t count) {
    for (int64_t i = 0; i < count; i++) {
        if (found[i] != JSON_MISS) return 1;
    }
    return 0;
}

enum verdict answer(const struct question *question, const rt_string *text, struct json_reader *reader,
                    enum layout layout, struct output *out) {
    enum how how = question->operation->how;
    if (how == VERDICT) {
        int64_t valid = json_validate(text, reader);
        if (valid == JSON_OUT_OF_MEMORY) return OUT_OF_MEMORY;
        print_number(out, valid);
        return valid ? ANSWERED : NO_OR_MISS;
    }
    if (how == COMPACT) {
        /* One read: the standard reading checks the text as it writes it,
         * and answers nothing (empty) for a text that is not JSON. */
        rt_string *compact = json_stringify(text, reader);
        if (compact != NULL && qor_ffi_string_len(compact) == 0) {
            qor_ffi_free_string(compact);
            output_byte(out, '\n');
            return NOT_JSON;
        }
        return print_record(out, compact, AS_RETURNED);
    }
    int64_t outcome = json_find(text, reader, question->paths, question->found);
    if (outcome == JSON_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    if (how == FIELDS) {
        /* A text that is not JSON gets a line of misses, so columns stay. */
        if (!write_fields(question->format, text, reader, question->found, question->path_count, out)) {
            return OUT_OF_MEMORY;
        }
        if (outcome == JSON_NOT_JSON) return NOT_JSON;
        return found_any(question->found, question->path_count) ? ANSWERED : NO_OR_MISS;
    }
    if (outcome == JSON_NOT_JSON) {
        output_byte(out, '\n');
        return NOT_JSON;
    }
    return answer_at(how, text, reader, question->found[0], layout, out);
}
