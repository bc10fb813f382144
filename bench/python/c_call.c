/* SPDX-License-Identifier: MIT */
/* The library's own calls, timed in C on bytes that the Python benchmark
 * hands over by address: the figures the binding's cost is measured
 * against, on the very same memory. The exports of qor_json.h (the lenient
 * reading), and the calls of the public C API (qorj.h) in the standard
 * reading that the package's default calls make. Built by run.sh into a
 * small shared library that bench.py loads with ctypes, against the
 * benchmark build's libqor_json.so and libqorj.so. */
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include "qor_json.h"
#include "qorj.h"

/* What bench.py asks for, by number: the exports, then the C API. */
enum operation {
    OP_VALIDATE,
    OP_GET,
    OP_GET_NUMBER,
    OP_STRINGIFY,
    OP_STANDARD_VALIDATE,
    OP_STANDARD_GET,
    OP_STANDARD_GET_NUMBER,
    OP_STANDARD_STRINGIFY
};

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* The minified form of `len` bytes at `json` in a new buffer, released: what
 * a host does with a value it answers, as qor_json_get's record is. */
static int64_t minified(const char *json, size_t len) {
    char *buffer = 0;
    size_t length = 0;
    qorj_reader reader = {0};
    qorj_minify_alloc(json, len, &reader, &buffer, &length);
    qorj_free(buffer);
    return (int64_t)length;
}

/* The value at one key, standard: its span, the compact form of a container. */
static int64_t standard_get(const rt_string *text, const rt_string *key, int number) {
    qorj_step step = {key->data, (size_t)key->len, -1};
    qorj_value value;
    qorj_reader reader = {0};
    if (qorj_find_path(text->data, (size_t)text->len, &reader, &step, 1, &value) != QORJ_OK || !value.found) return 0;
    if (number) {
        double real = 0;
        qorj_as_double(text->data + value.offset, value.length, &reader, &real);
        return (int64_t)real;
    }
    if (value.kind == QORJ_ARRAY || value.kind == QORJ_OBJECT) return minified(text->data + value.offset, value.length);
    return (int64_t)value.length;
}

/* Runs the operation once; a returned record is released, as a host must. */
static int64_t call_once(int op, const rt_string *text, const rt_string *key) {
    rt_string *record = 0;
    qorj_reader reader = {0};
    switch (op) {
    case OP_VALIDATE: return qor_json_validate(text);
    case OP_GET_NUMBER: return qor_json_get_number(text, key);
    case OP_GET: record = qor_json_get(text, key); break;
    case OP_STRINGIFY: record = qor_json_stringify(text); break;
    case OP_STANDARD_VALIDATE: return qorj_validate(text->data, (size_t)text->len, &reader);
    case OP_STANDARD_GET: return standard_get(text, key, 0);
    case OP_STANDARD_GET_NUMBER: return standard_get(text, key, 1);
    case OP_STANDARD_STRINGIFY: return minified(text->data, (size_t)text->len);
    default: return -1;
    }
    int64_t len = qor_ffi_string_len(record);
    qor_ffi_free_string(record);
    return len;
}

/* Nanoseconds per call: the best of `repeats` runs of `calls` calls. */
__attribute__((visibility("default"))) double qor_bench_c_call(int op, const char *text, int64_t text_len,
                                                               const char *key, int64_t key_len, int64_t calls,
                                                               int repeats) {
    rt_string text_record = {(char *)text, text_len, text_len};
    rt_string key_record = {(char *)key, key_len, key_len};
    volatile int64_t sink = 0;
    double best = -1;
    for (int r = 0; r < repeats; r++) {
        double start = now_ns();
        for (int64_t i = 0; i < calls; i++) sink += call_once(op, &text_record, &key_record);
        double per_call = (now_ns() - start) / (double)calls;
        if (best < 0 || per_call < best) best = per_call;
    }
    (void)sink;
    return best;
}
