/* SPDX-License-Identifier: MIT */
/* Preloaded (LD_PRELOAD) into a program under test: a heap that refuses
 * every block of a size from QOR_REFUSED_SIZES ("FROM-TO", bytes, TO left
 * out), as a heap with no such block left would, and hands out the others
 * from the C library's heap. A test picks sizes that only the allocation it
 * means to fail asks for. glibc only; never beside a sanitizer's heap. */
#include <errno.h>
#include <stdlib.h>

void *__libc_malloc(size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_calloc(size_t count, size_t size);

/* Read once, at the first allocation: getenv allocates nothing. */
static int read_sizes(size_t *from, size_t *to) {
    const char *given = getenv("QOR_REFUSED_SIZES");
    if (given == NULL) return 0;
    char *dash;
    *from = strtoull(given, &dash, 10);
    if (*dash != '-') return 0;
    *to = strtoull(dash + 1, NULL, 10);
    return 1;
}

static int refused(size_t size) {
    static int read = 0, given = 0;
    static size_t from = 0, to = 0;
    if (!read) {
        given = read_sizes(&from, &to);
        read = 1;
    }
    if (!given || size < from || size >= to) return 0;
    errno = ENOMEM;
    return 1;
}

void *malloc(size_t size) { return refused(size) ? NULL : __libc_malloc(size); }

void *realloc(void *block, size_t size) { return refused(size) ? NULL : __libc_realloc(block, size); }

void *calloc(size_t count, size_t size) {
    return count != 0 && size <= (size_t)-1 / count && refused(count * size) ? NULL : __libc_calloc(count, size);
}
