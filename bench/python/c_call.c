/* SPDX-License-Identifier: MIT */
/* The library's own call, timed in C on bytes that the Python benchmark
 * hands over by address: the figure the binding's cost is measured against,
 * on the very same memory. Built by run.sh into a small shared library that
 * bench.py loads with ctypes, against the benchmark build's libqor_json.so. */
#include <stdint.h>
#include <time.h>

#include "qor_json.h"

/* What bench.py asks for, by number. */
enum operation { OP_VALIDATE, OP_GET, OP_GET_NUMBER, OP_STRINGIFY };

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* Runs the operation once; a returned record is released, as a host must. */
static int64_t call_once(int op, const rt_string *text, const rt_string *key) {
    rt_string *record = 0;
    switch (op) {
    case OP_VALIDATE: return qor_json_validate(text);
    case OP_GET_NUMBER: return qor_json_get_number(text, key);
    case OP_GET: record = qor_json_get(text, key); break;
    case OP_STRINGIFY: record = qor_json_stringify(text); break;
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
