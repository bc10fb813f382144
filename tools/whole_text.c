/* SPDX-License-Identifier: MIT */
#include "whole_text.h"

#include <errno.h>
#include <stdlib.h>

#include "platform.h"

/* The rest of the input, NUL bytes included, in a buffer of ours; 0 with
 * errno set when reading fails. */
static int read_all(int fd, struct whole_text *whole) {
    size_t capacity = 65536, len = 0;
    char *bytes = malloc(capacity);
    if (bytes == NULL) return errno = ENOMEM, 0;
    for (;;) {
        /* Growing before the read keeps the requested size above zero, so a result of 0 means end
           of input, not a full buffer. With 65536 bytes filled, the capacity becomes 131072. */
        if (len == capacity) {
            char *grown = realloc(bytes, capacity * 2);
            if (grown == NULL) {
                free(bytes);
                return errno = ENOMEM, 0;
            }
            bytes = grown;
            capacity *= 2;
        }
        ptrdiff_t got = read_some(fd, bytes + len, capacity - len);
        if (got == 0) break;
        if (got < 0) {
            /* Saved first because free may change errno, which the caller reads for the cause. */
            int read_error = errno;
            free(bytes);
            return errno = read_error, 0;
        }
        len += (size_t)got;
    }
    whole->data = bytes;
    whole->len = len;
    return 1;
}

int whole_text_open(struct whole_text *whole, const char *path) {
    int fd = open_input(path);
    if (fd < 0) return 0;
    const char *view;
    size_t size;
    /* Standard input is never mapped; when map_file returns 0, the same descriptor is read whole
       instead, and view and size stay unused. */
    whole->mapped = fd != STANDARD_INPUT && map_file(fd, &view, &size);
    int ok = 1;
    if (whole->mapped) {
        whole->data = view;
        whole->len = size;
    } else {
        ok = read_all(fd, whole);
    }
    /* Keeps read_all's errno across close_input, whose own outcome is not reported. */
    int read_error = errno;
    close_input(fd);
    errno = read_error;
    return ok;
}

/* Only a mapping depends on the file's later size; a buffer holds its own copy. */
int whole_text_intact(const struct whole_text *whole) { return !whole->mapped || !mapping_shrank(); }

void whole_text_close(struct whole_text *whole) {
    /* The release must match how the data was obtained, so mapped has to stay as whole_text_open
       set it. */
    if (whole->mapped) unmap_file(whole->data, whole->len);
    else free((char *)whole->data);
    whole->data = NULL;
}
