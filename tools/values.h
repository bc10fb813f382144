// SPDX-License-Identifier: MIT
/* What the command prints of a value: its compact JSON, or a string's
 * decoded content. Where the value's own bytes are that already (a number,
 * literal or string in the standard reading, whose span qorj gives exactly;
 * a standard string's content when it holds no backslash) they are printed
 * from the text; anything else is written by qorj into one buffer that the
 * run keeps, grown to the largest value answered. */
#ifndef QOR_CLI_VALUES_H
#define QOR_CLI_VALUES_H

#include <stddef.h>

#include "qorj.h"

struct value_buffer {
    char *data;
    size_t capacity;
};

/* A buffer of `capacity` bytes to start with; 0 when out of memory. */
int value_buffer_open(struct value_buffer *buffer, size_t capacity);

void value_buffer_close(struct value_buffer *buffer);

/* Bytes to print, borrowed from the text or the buffer until the next call. */
struct printed {
    const char *data;
    size_t size;
};

/* The whole text's top-level value in compact form, as `reader` reads it:
 * QORJ_OK, QORJ_NOT_JSON (standard reading; the reader says where) or
 * QORJ_OUT_OF_MEMORY. */
qorj_status minified_text(struct value_buffer *buffer, const char *text, size_t len, qorj_reader *reader,
                          struct printed *out);

/* The compact form of a value that qorj_find found in `text`: QORJ_OK or
 * QORJ_OUT_OF_MEMORY. */
qorj_status compact_value(struct value_buffer *buffer, const char *text, const qorj_value *value, qorj_reader *reader,
                          struct printed *out);

/* The decoded content of a string that qorj_find found in `text`: QORJ_OK
 * or QORJ_OUT_OF_MEMORY. */
qorj_status decoded_string(struct value_buffer *buffer, const char *text, const qorj_value *value, qorj_reader *reader,
                           struct printed *out);

#endif
