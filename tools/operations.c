/* SPDX-License-Identifier: MIT */
#include "operations.h"

#include <string.h>

/* How an operation answers from the value qorj_find found. */
enum how {
    /* answer() settles VERDICT, COMPACT and FIELDS itself; the others go through answer_value,
       which works on a single found value. VERDICT and COMPACT read the text without qorj_find. */
    VERDICT, COMPACT, VALUE_TEXT, KIND_NAME, COUNT, ARRAY_LEN, OBJECT_LEN, PRESENCE, STRING_CONTENT, NUMBER, BOOL,
    FIELDS
};

/* One row of the table below. `argument` says what the command line must supply, `how` selects the
   code that answers; the two are independent, so get and array-get share VALUE_TEXT and differ
   only in their path. */
struct operation {
    const char *name;
    enum argument argument;
    enum how how;
    const char *help;
};

/* The order here is the order of the help. A row with a new `how` also needs its case in
   answer_value or its branch in answer(). */
static const struct operation operations[] = {
    {"validate", NONE, VERDICT, "1 if the text is JSON, else 0 (exit 1)"},
    {"stringify", NONE, COMPACT, "the top-level value as compact JSON"},
    {"type", NONE, KIND_NAME, "kind of the top-level value: null bool number string array object"},
    {"count", NONE, COUNT, "object: 2 x members + 1; array: elements + 1; else 1"},
    {"array-len", NONE, ARRAY_LEN, "element count of a top-level array, else -1"},
    {"object-len", NONE, OBJECT_LEN, "member count of a top-level object, else -1"},
    {"has-key", KEY, PRESENCE, "1 if the top-level object has KEY, else 0 (exit 1)"},
    {"get", KEY, VALUE_TEXT, "member KEY as compact JSON, else empty (exit 1)"},
    {"get-string", KEY, STRING_CONTENT, "decoded content of string member KEY, else empty"},
    {"get-number", KEY, NUMBER, "number member KEY as written, else empty (--lenient: integer, else 0)"},
    {"get-bool", KEY, BOOL, "bool member KEY as 1 or 0, else -1"},
    {"array-get", INDEX, VALUE_TEXT, "element INDEX as compact JSON, else empty (exit 1)"},
    {"fields", POINTERS, FIELDS, "one field per -p POINTER, tab-separated (--csv, --json)"},
};

enum { OPERATION_COUNT = sizeof operations / sizeof operations[0] };

/* The match is exact and case-sensitive. The result points into the static table, so it stays
   valid for the whole run and is not to be freed. */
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
    /* Indexed by enum argument, so the entries must stand in the order NONE, KEY, INDEX, POINTERS. */
    static const char *const shown[] = {"", " KEY", " INDEX", " -p POINTER..."};
    for (int i = 0; i < OPERATION_COUNT; i++) {
        const struct operation *op = &operations[i];
        /* Name and argument are joined first so that the padding covers both. The longest head,
           "fields -p POINTER...", takes 20 bytes and the terminator. */
        char head[32];
        snprintf(head, sizeof head, "%s%s", op->name, shown[op->argument]);
        fprintf(to, "  %-18s %s\n", head, op->help);
    }
}

static void print_number(struct output *out, int64_t number) {
    output_number(out, number);
    output_byte(out, '\n');
}

static void print_bytes(struct output *out, const struct printed *bytes, enum layout layout) {
    if (layout == ONE_LINE) output_one_line(out, bytes->data, bytes->size);
    else output_bytes(out, bytes->data, bytes->size);
    output_byte(out, '\n');
}

/* The verdict of a call whose answer was printed, or that ran out of memory. */
static enum verdict printed_unless(qorj_status status, enum verdict verdict) {
    /* Only running out of memory overrides the verdict; with any other status the printed answer
       stands. */
    return status == QORJ_OUT_OF_MEMORY ? OUT_OF_MEMORY : verdict;
}

static int is_container(qorj_kind kind) { return kind == QORJ_ARRAY || kind == QORJ_OBJECT; }

/* The count of items of the value found, as `how` asks for it. */
static enum verdict print_items(enum how how, const char *text, const qorj_value *value, qorj_reader *reader,
                                struct output *out) {
    qorj_kind kind = value->kind;
    int wanted = how == COUNT ? is_container(kind) : how == ARRAY_LEN ? kind == QORJ_ARRAY : kind == QORJ_OBJECT;
    if (!value->found || !wanted) {
        /* A value of the wrong kind is still an answer, not a miss: count gives 1 for a scalar,
           array-len gives -1 for an object. */
        print_number(out, how == COUNT ? 1 : -1);
        return ANSWERED;
    }
    size_t items = 0;
    qorj_status status = qorj_items(text + value->offset, value->length, reader, &items);
    if (status == QORJ_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    /* The container itself counts as one, and a member as two, its key and its value:
       {"a":1,"b":2} gives 5, [7,8,9] gives 4. */
    if (how == COUNT) items = kind == QORJ_OBJECT ? 2 * items + 1 : items + 1;
    print_number(out, (int64_t)items);
    return ANSWERED;
}

/* get-number: standard, the number as written (a miss for anything else);
 * lenient, its integer (0 for anything else). */
static enum verdict print_number_of(struct question *question, const char *text, const qorj_value *value,
                                    qorj_reader *reader, struct output *out) {
    int is_number = value->found && value->kind == QORJ_NUMBER;
    if (reader->reading == QORJ_LENIENT) {
        /* Stays 0 when there is no number to convert, which is the lenient answer for a miss or
           another kind. */
        int64_t number = 0;
        qorj_status status = is_number ? qorj_as_int64(text + value->offset, value->length, reader, &number) : QORJ_OK;
        print_number(out, number);
        return printed_unless(status, ANSWERED);
    }
    if (!is_number) {
        output_byte(out, '\n');
        return NO_OR_MISS;
    }
    struct printed written;
    compact_value(&question->buffer, text, value, reader, &written);
    print_bytes(out, &written, AS_RETURNED);
    return ANSWERED;
}

/* The answer from the value found for the one path (value->found false for
 * a miss) in a text that the reading reads. */
static enum verdict answer_value(enum how how, struct question *question, const char *text, const qorj_value *value,
                                 qorj_reader *reader, enum layout layout, struct output *out) {
    struct printed written;
    qorj_status status;
    switch (how) {
    case VALUE_TEXT:
        /* Leaving the switch by `break` is how a miss is answered: the code after it prints an
           empty line and gives NO_OR_MISS. */
        if (!value->found) break;
        status = compact_value(&question->buffer, text, value, reader, &written);
        /* The layout is not passed on: ONE_LINE would double the backslashes that JSON escapes
           already have, and the output would no longer be the same JSON. `written` is used only
           when the status is QORJ_OK. */
        if (status == QORJ_OK) print_bytes(out, &written, AS_RETURNED);
        return printed_unless(status, ANSWERED);
    case KIND_NAME:
        output_bytes(out, qorj_kind_name(value->kind), strlen(qorj_kind_name(value->kind)));
        output_byte(out, '\n');
        return ANSWERED;
    case COUNT:
    case ARRAY_LEN:
    case OBJECT_LEN:
        return print_items(how, text, value, reader, out);
    case PRESENCE:
        print_number(out, value->found);
        return value->found ? ANSWERED : NO_OR_MISS;
    case STRING_CONTENT:
        if (value->found && value->kind == QORJ_STRING) {
            status = decoded_string(&question->buffer, text, value, reader, &written);
            /* Decoded content can hold real line breaks, so here the caller's layout counts: with
               ONE_LINE a line feed comes out as \n and the answer keeps to one line. */
            if (status == QORJ_OK) print_bytes(out, &written, layout);
            return printed_unless(status, ANSWERED);
        }
        /* The lenient reading's answer is the empty string, as the export's. */
        if (reader->reading == QORJ_LENIENT) {
            output_byte(out, '\n');
            return ANSWERED;
        }
        break;
    case NUMBER:
        return print_number_of(question, text, value, reader, out);
    case BOOL: {
        bool yes = false;
        int is_bool = value->found && value->kind == QORJ_BOOL;
        status = is_bool ? qorj_as_bool(text + value->offset, value->length, reader, &yes) : QORJ_OK;
        /* A missing member and one of another kind both print -1 and count as ANSWERED, unlike
           has-key, where a 0 gives NO_OR_MISS. */
        print_number(out, is_bool ? yes : -1);
        return printed_unless(status, ANSWERED);
    }
    /* answer() has dealt with these three before it calls here. Naming them, with no default, lets
       a compiler that checks switches over enums point out a constant added later. */
    case VERDICT:
    case COMPACT:
    case FIELDS:
        return ANSWERED;
    }
    output_byte(out, '\n');
    return NO_OR_MISS;
}

static int found_any(const qorj_value *values, size_t count) {
    /* One hit is enough: a fields line gives NO_OR_MISS only when every pointer missed. */
    for (size_t i = 0; i < count; i++) {
        if (values[i].found) return 1;
    }
    return 0;
}

/* validate: 1 or 0. In the standard reading a 0 is a text that is not JSON. */
static enum verdict print_verdict(const char *text, size_t len, qorj_reader *reader, struct output *out) {
    qorj_status status = qorj_validate(text, len, reader);
    if (status == QORJ_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    print_number(out, status == QORJ_OK);
    if (status == QORJ_OK) return ANSWERED;
    /* The 0 is printed in both readings, but only the standard one reports NOT_JSON; a lenient 0
       is a plain no. */
    return reader->reading == QORJ_STANDARD ? NOT_JSON : NO_OR_MISS;
}

enum verdict answer(struct question *question, const char *text, size_t len, qorj_reader *reader, enum layout layout,
                    struct output *out) {
    /* The paths in `question` serve text after text, while its values and buffer are working space
       that a later call may overwrite, so a question can answer only one text at a time. */
    enum how how = question->operation->how;
    if (how == VERDICT) return print_verdict(text, len, reader, out);
    if (how == COMPACT) {
        /* One read: the standard reading checks the text as it writes it,
         * and answers nothing (empty) for a text that is not JSON. */
        struct printed compact;
        qorj_status status = minified_text(&question->buffer, text, len, reader, &compact);
        if (status == QORJ_OUT_OF_MEMORY) return OUT_OF_MEMORY;
        /* Printed before the status is looked at, so a text that is not JSON still gets its line,
           an empty one. */
        print_bytes(out, &compact, AS_RETURNED);
        return status == QORJ_NOT_JSON ? NOT_JSON : ANSWERED;
    }
    /* Fills one value per path, so `values` needs room for path_count of them. Running out of
       memory is checked before any of them is used. */
    qorj_status status = qorj_find(text, len, reader, question->paths, question->values);
    if (status == QORJ_OUT_OF_MEMORY) return OUT_OF_MEMORY;
    if (how == FIELDS) {
        /* A text that is not JSON gets a line of misses, so columns stay. */
        qorj_status written = write_fields(question->format, text, reader, question->values, question->path_count,
                                           &question->buffer, out);
        if (written == QORJ_OUT_OF_MEMORY) return OUT_OF_MEMORY;
        /* Comes before the test for misses: a text that is not JSON has a line of misses too, and
           would otherwise pass for one that merely lacks the fields. */
        if (status == QORJ_NOT_JSON) return NOT_JSON;
        return found_any(question->values, question->path_count) ? ANSWERED : NO_OR_MISS;
    }
    if (status == QORJ_NOT_JSON) {
        /* An empty line whatever the operation, so has-key or count print no number here and the
           output keeps one line per text. */
        output_byte(out, '\n');
        return NOT_JSON;
    }
    /* Operations that get this far have exactly one path, hence the first value. */
    return answer_value(how, question, text, &question->values[0], reader, layout, out);
}
