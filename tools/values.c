/* SPDX-License-Identifier: MIT */
#include "values.h"

#include <stdlib.h>
#include <string.h>

/* Room beyond a text's length that a minified form is given: the standard
 * one is never longer than its text, and with room to spare qorj writes it
 * straight into the buffer rather than through one of its own. */
enum { MINIFY_ROOM = 128 };

int value_buffer_open(struct value_buffer *buffer, size_t capacity) {
    buffer->data = malloc(capacity);
    buffer->capacity = buffer->data != NULL ? capacity : 0;
    return buffer->data != NULL;
}

void value_buffer_close(struct value_buffer *buffer) {
    free(buffer->data);
    buffer->data = NULL;
    buffer->capacity = 0;
}

/* At least `needed` bytes, what the buffer held dropped; 0 when the heap
 * refused, the buffer then empty. */
static int make_room(struct value_buffer *buffer, size_t needed) {
    if (needed <= buffer->capacity) return 1;
    size_t doubled = buffer->capacity * 2;
    size_t capacity = needed > doubled ? needed : doubled;
    free(buffer->data);
    buffer->data = malloc(capacity);
    buffer->capacity = buffer->data != NULL ? capacity : 0;
    return buffer->data != NULL;
}

qorj_status minified_text(struct value_buffer *buffer, const char *text, size_t len, qorj_reader *reader,
                          struct printed *out) {
    size_t needed = len + MINIFY_ROOM;
    for (;;) {
        if (needed < len || !make_room(buffer, needed)) return QORJ_OUT_OF_MEMORY;
        size_t size = 0;
        qorj_status status = qorj_minify(text, len, reader, buffer->data, buffer->capacity, &size);
        /* The lenient compact form may be the longer: `t` is `true`. */
        if (status == QORJ_TOO_SMALL) {
            needed = size + 1;
            continue;
        }
        *out = (struct printed){buffer->data, size};
        return status;
    }
}

static int is_container(qorj_kind kind) { return kind == QORJ_ARRAY || kind == QORJ_OBJECT; }

qorj_status compact_value(struct value_buffer *buffer, const char *text, const qorj_value *value, qorj_reader *reader,
                          struct printed *out) {
    if (reader->reading == QORJ_STANDARD && !is_container(value->kind)) {
        *out = (struct printed){text + value->offset, value->length};
        return QORJ_OK;
    }
    return minified_text(buffer, text + value->offset, value->length, reader, out);
}

qorj_status decoded_string(struct value_buffer *buffer, const char *text, const qorj_value *value, qorj_reader *reader,
                           struct printed *out) {
    /* A standard string that qorj_find found is JSON already: with no
     * backslash, its content is the bytes between its quotes, which spares
     * qorj_as_string's check of the span. */
    if (reader->reading == QORJ_STANDARD) {
        const char *body = text + value->offset + 1;
        size_t body_size = value->length - 2;
        if (memchr(body, '\\', body_size) == NULL) {
            *out = (struct printed){body, body_size};
            return QORJ_OK;
        }
    }
    /* No decoding makes a string longer than its text. */
    if (value->length + 1 == 0 || !make_room(buffer, value->length + 1)) return QORJ_OUT_OF_MEMORY;
    size_t size = 0;
    qorj_status status =
        qorj_as_string(text + value->offset, value->length, reader, buffer->data, buffer->capacity, &size);
    *out = (struct printed){buffer->data, size};
    return status;
}
