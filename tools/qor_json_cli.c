/* qor-json: the command-line host. It uses only the public header and the
 * shared library, the way any host would. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qor_json.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

enum argument { NONE, KEY, INDEX };
enum answer { FLAG, NUMBER, RECORD, RECORD_OR_MISS };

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
    enum answer answer;
    number_call number;
    record_call record;
    const char *help;
};

static const struct operation operations[] = {
    {"validate", NONE, FLAG, validate, NULL, "1 if the text is one JSON value, else 0 (exit 1)"},
    {"stringify", NONE, RECORD, NULL, stringify, "the top-level value as compact JSON"},
    {"type", NONE, RECORD, NULL, type, "kind of the top-level value: null bool number string array object"},
    {"count", NONE, NUMBER, count, NULL, "object: 2 x members + 1; array: elements + 1; else 1"},
    {"array-len", NONE, NUMBER, array_len, NULL, "element count of a top-level array, else -1"},
    {"object-len", NONE, NUMBER, object_len, NULL, "member count of a top-level object, else -1"},
    {"has-key", KEY, FLAG, has_key, NULL, "1 if the top-level object has KEY, else 0 (exit 1)"},
    {"get", KEY, RECORD_OR_MISS, NULL, get, "member KEY as compact JSON (exit 1 when missing)"},
    {"get-string", KEY, RECORD, NULL, get_string, "decoded content of string member KEY, else empty"},
    {"get-number", KEY, NUMBER, get_number, NULL, "integer member KEY, else 0"},
    {"get-bool", KEY, NUMBER, get_bool, NULL, "bool member KEY as 1 or 0, else -1"},
    {"array-get", INDEX, RECORD_OR_MISS, NULL, array_get, "element INDEX as compact JSON (exit 1 when out of range)"},
};

enum { OPERATION_COUNT = sizeof operations / sizeof operations[0] };

static void usage(FILE *to) {
    fprintf(to, "usage: qor-json OP [KEY|INDEX] [FILE]\n"
                "       qor-json --version\n"
                "Reads JSON text from FILE, or standard input, and prints the answer.\n\n");
    for (int i = 0; i < OPERATION_COUNT; i++) {
        const struct operation *op = &operations[i];
        const char *arg = op->argument == KEY ? " KEY" : op->argument == INDEX ? " INDEX" : "";
        char head[32];
        snprintf(head, sizeof head, "%s%s", op->name, arg);
        fprintf(to, "  %-18s %s\n", head, op->help);
    }
}

static int fail(const char *message, const char *detail) {
    fprintf(stderr, "qor-json: %s%s%s\n", message, detail ? ": " : "", detail ? detail : "");
    return 2;
}

/* The whole stream, NUL bytes included, in a record made from the bytes and
 * their length. The record is the host's own: released with free. */
static int read_all(FILE *in, rt_string *text) {
    size_t cap = 65536, len = 0;
    char *buf = malloc(cap + 1);
    if (buf == NULL) return 0;
    for (;;) {
        if (len == cap) {
            char *grown = realloc(buf, cap * 2 + 1);
            if (grown == NULL) {
                free(buf);
                return 0;
            }
            buf = grown;
            cap *= 2;
        }
        size_t got = fread(buf + len, 1, cap - len, in);
        len += got;
        if (got == 0) break;
    }
    if (ferror(in)) {
        free(buf);
        return 0;
    }
    buf[len] = '\0';
    text->data = buf;
    text->len = (int64_t)len;
    text->cap = (int64_t)len;
    return 1;
}

static int parse_index(const char *s, int32_t *index) {
    char *end;
    errno = 0;
    long long value = strtoll(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    *index = (int32_t)value;
    return 1;
}

/* Writes a record's bytes and a newline; 0 when there is no record. */
static int print_record(rt_string *r) {
    if (r == NULL) return 0;
    fwrite(qor_ffi_string_data(r), 1, (size_t)qor_ffi_string_len(r), stdout);
    fputc('\n', stdout);
    return 1;
}

static int run(const struct operation *op, const rt_string *text, const rt_string *key, int32_t index) {
    if (op->number != NULL) {
        long long number = op->number(text, key, index);
        if (qor_ffi_has_error()) return fail(qor_ffi_error_message(), NULL);
        printf("%lld\n", number);
        return op->answer == FLAG && number == 0 ? 1 : 0;
    }
    rt_string *record = op->record(text, key, index);
    if (!print_record(record)) return fail(qor_ffi_error_message(), NULL);
    int status = op->answer == RECORD_OR_MISS && qor_ffi_string_len(record) == 0 ? 1 : 0;
    qor_ffi_free_string(record);
    return status;
}

/* Texts come in and answers go out byte for byte. Windows' text-mode
 * streams would turn "\n" into "\r\n" and end the input at a 0x1A byte. */
static void use_binary_streams(void) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int main(int argc, char **argv) {
    use_binary_streams();
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("qor-json %s\n", QOR_JSON_VERSION_STRING);
        return 0;
    }
    if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const struct operation *op = NULL;
    for (int i = 0; i < OPERATION_COUNT; i++) {
        if (!strcmp(argv[1], operations[i].name)) op = &operations[i];
    }
    if (op == NULL) return fail("unknown operation", argv[1]);

    int next = 2;
    rt_string key = {NULL, 0, 0};
    int32_t index = 0;
    if (op->argument != NONE) {
        if (argc <= next) return fail(op->argument == KEY ? "missing KEY for" : "missing INDEX for", op->name);
        if (op->argument == KEY) {
            key.data = argv[next];
            key.len = key.cap = (int64_t)strlen(argv[next]);
        } else if (!parse_index(argv[next], &index)) {
            return fail("INDEX is not a 32-bit integer", argv[next]);
        }
        next++;
    }
    if (argc > next + 1) return fail("too many arguments", argv[next + 1]);

    FILE *in = stdin;
    if (argc == next + 1) {
        in = fopen(argv[next], "rb");
        if (in == NULL) return fail(strerror(errno), argv[next]);
    }
    rt_string text;
    int read_ok = read_all(in, &text);
    if (in != stdin) fclose(in);
    if (!read_ok) return fail("cannot read input", argc == next + 1 ? argv[next] : "standard input");

    qor_ffi_begin();
    int status = run(op, &text, &key, index);
    qor_ffi_end();
    free(text.data);
    return status;
}
