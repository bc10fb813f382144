/* SPDX-License-Identifier: MIT */
#include "output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"

int output_open(struct output *out, int fd, size_t capacity) {
    out->fd = fd;
    out->data = malloc(capacity);
    out->len = 0;
    out->capacity = capacity;
    out->sent = 0;
    out->error = 0;
    return out->data != NULL;
}

/* Hands bytes to the descriptor, unless a write has failed before, or they
 * may hold zeros copied from a mapped text that shrank (answers are printed
 * from the text where they stand in it): they count as sent, so that
 * retracting the answer ends what went out of it with a line feed. */
static void send_bytes(struct output *out, const char *bytes, size_t size) {
    if (out->error == 0 && !mapping_shrank() && !write_all(out->fd, bytes, size)) out->error = errno;
    out->sent += size;
}

int output_flush(struct output *out) {
    if (out->len > 0) send_bytes(out, out->data, out->len);
    out->len = 0;
    return out->error == 0;
}

uint64_t output_mark(const struct output *out) { return out->sent + out->len; }

void output_retract(struct output *out, uint64_t mark, int keep_line) {
    int went_out = mark < out->sent;
    out->len = went_out ? 0 : (size_t)(mark - out->sent);
    if (went_out || keep_line) output_byte(out, '\n');
}

void output_close(struct output *out) {
    free(out->data);
    out->data = NULL;
}

/* Bytes larger than the buffer go through it too, a buffer at a time: a
 * write straight from a mapped text that shrank meanwhile would fail as a bad
 * address, where a copy faults in the SIGBUS guard, which mends it. */
void output_bytes(struct output *out, const char *bytes, size_t size) {
    for (;;) {
        size_t room = out->capacity - out->len;
        size_t part = size < room ? size : room;
        memcpy(out->data + out->len, bytes, part);
        out->len += part;
        if (part == size) return;
        bytes += part;
        size -= part;
        output_flush(out);
    }
}

void output_byte(struct output *out, char byte) {
    if (out->len == out->capacity) output_flush(out);
    out->data[out->len++] = byte;
}

void output_number(struct output *out, int64_t number) {
    /* Written from the end; snprintf would cost more than most answers. */
    char digits[24];
    char *first = digits + sizeof digits;
    uint64_t magnitude = number < 0 ? 0 - (uint64_t)number : (uint64_t)number;
    do {
        *--first = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) *--first = '-';
    output_bytes(out, first, (size_t)(digits + sizeof digits - first));
}

void output_escaped(struct output *out, const char *bytes, size_t size, const char *(*escape_for)(char byte)) {
    size_t plain_from = 0;
    for (size_t i = 0; i < size; i++) {
        const char *escape = escape_for(bytes[i]);
        if (escape == NULL) continue;
        output_bytes(out, bytes + plain_from, i - plain_from);
        output_bytes(out, escape, 2);
        plain_from = i + 1;
    }
    output_bytes(out, bytes + plain_from, size - plain_from);
}

static const char *one_line_escape(char byte) {
    switch (byte) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: return NULL;
    }
}

void output_one_line(struct output *out, const char *bytes, size_t size) {
    output_escaped(out, bytes, size, one_line_escape);
}
