/* SPDX-License-Identifier: MIT */
/* qor-host LIBRARY FILE OPERATION [KEY] [CALLS]: times one operation the way a
 * plain host calls it. A C program with the C library's default allocator
 * and nothing else in the process: it loads the shared library with dlopen,
 * maps the document without allocating, calls the operation in samples of
 * CALLS calls each (default: as many as take about 10 µs, so that reading
 * the clock does not weigh on short calls), for half a second and at least
 * 20 samples, releasing every result, and prints the median time of one
 * call in nanoseconds. Run one process per document and operation, so that
 * no other call has shaped the allocator first. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "qor_json.h"

typedef int64_t (*text_call)(const rt_string *);
typedef rt_string *(*text_record_call)(const rt_string *);
typedef int64_t (*key_call)(const rt_string *, const rt_string *);
typedef rt_string *(*key_record_call)(const rt_string *, const rt_string *);
typedef void (*release_call)(rt_string *);

enum { MAX_SAMPLES = 100000 };

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* One operation with its arguments, called the way its signature asks. */
struct operation_call {
    void *function;
    const rt_string *text;
    const rt_string *key;
    int takes_key;
    int gives_record;
    release_call release;
};

static volatile int64_t answers_seen;

/* One call, its result released. */
static void call_once(const struct operation_call *op) {
    if (op->gives_record) {
        rt_string *result = op->takes_key ? ((key_record_call)op->function)(op->text, op->key)
                                          : ((text_record_call)op->function)(op->text);
        answers_seen += result->len;
        op->release(result);
    } else {
        answers_seen += op->takes_key ? ((key_call)op->function)(op->text, op->key)
                                      : ((text_call)op->function)(op->text);
    }
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static void *symbol(void *library, const char *name) {
    void *found = dlsym(library, name);
    if (found == NULL) {
        fprintf(stderr, "qor-host: %s: %s\n", name, dlerror());
        exit(2);
    }
    return found;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: qor-host LIBRARY FILE OPERATION [KEY] [CALLS]\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "qor-host: %s\n", dlerror());
        return 2;
    }
    int fd = open(argv[2], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) {
        fprintf(stderr, "qor-host: %s: cannot read\n", argv[2]);
        return 2;
    }
    char *bytes = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (bytes == MAP_FAILED) {
        fprintf(stderr, "qor-host: %s: cannot map\n", argv[2]);
        return 2;
    }
    rt_string text = {bytes, (int64_t)info.st_size, (int64_t)info.st_size};
    const char *key_text = argc > 4 ? argv[4] : "";
    rt_string key = {(char *)key_text, (int64_t)strlen(key_text), (int64_t)strlen(key_text)};
    const char *operation = argv[3];
    release_call release = (release_call)symbol(library, "qor_ffi_free_string");

    char name[64];
    snprintf(name, sizeof name, "qor_json_%s", operation);
    void *call = symbol(library, name);
    int takes_key = !strcmp(operation, "get") || !strcmp(operation, "get_number");
    int gives_record = !strcmp(operation, "get") || !strcmp(operation, "stringify") || !strcmp(operation, "type");

    static double times[MAX_SAMPLES];
    struct operation_call op = {call, &text, &key, takes_key, gives_record, release};
    long calls = argc > 5 ? atol(argv[5]) : 0;
    if (calls <= 0) {
        /* The fastest of a few single calls after the first, which pays for
         * binding the symbol and for cold caches. */
        call_once(&op);
        double once = 1e18;
        for (int i = 0; i < 5; i++) {
            double start = now_ns();
            call_once(&op);
            double took = now_ns() - start;
            if (took < once) once = took;
        }
        calls = once >= 10000 ? 1 : (long)(10000 / (once > 1 ? once : 1));
    }
    double budget_end = now_ns() + 0.5e9;
    long done = 0;
    while (done < MAX_SAMPLES && (done < 20 || now_ns() < budget_end)) {
        double start = now_ns();
        for (long i = 0; i < calls; i++) call_once(&op);
        times[done++] = (now_ns() - start) / (double)calls;
    }
    qsort(times, (size_t)done, sizeof times[0], by_value);
    printf("%.1f\n", times[done / 2]);
    return 0;
}
