/* SPDX-License-Identifier: MIT */
#include "fields.h"

#include <string.h>

static const char *tsv_escape(char byte) {
    switch (byte) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: return NULL;
    }
}

static int needs_csv_quotes(const char *bytes, size_t size) {
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] == ',' || bytes[i] == '"' || bytes[i] == '\r' || bytes[i] == '\n') return 1;
    }
    return 0;
}

/* `quote_empty`: an empty string is written "", so that it differs from a
 * miss. */
static void write_csv(struct output *out, const char *bytes, size_t size, int quote_empty) {
    if (!needs_csv_quotes(bytes, size) && !(quote_empty && size == 0)) {
        output_bytes(out, bytes, size);
        return;
    }
    output_byte(out, '"');
    size_t plain_from = 0;
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] != '"') continue;
        output_bytes(out, bytes + plain_from, i + 1 - plain_from);
        output_byte(out, '"');
        plain_from = i + 1;
    }
    output_bytes(out, bytes + plain_from, size - plain_from);
    output_byte(out, '"');
}

/* Bytes from the command line as a JSON string: quote, backslash and
 * control bytes escaped, the rest as given. */
static void write_json_string(struct output *out, const char *bytes, size_t size) {
    static const char hex[] = "0123456789abcdef";
    output_byte(out, '"');
    for (size_t i = 0; i < size; i++) {
        unsigned char byte = (unsigned char)bytes[i];
        if (byte == '"' || byte == '\\') {
            output_byte(out, '\\');
            output_byte(out, (char)byte);
        } else if (byte < 0x20) {
            char escape[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15]};
            output_bytes(out, escape, sizeof escape);
        } else {
            output_byte(out, (char)byte);
        }
    }
    output_byte(out, '"');
}

static char separator_of(enum field_format format) { return format == FIELDS_TSV ? '\t' : ','; }

void write_field_names(enum field_format format, const char *const *pointers, int count, struct output *out) {
    if (format == FIELDS_JSON) output_byte(out, '[');
    for (int i = 0; i < count; i++) {
        if (i > 0) output_byte(out, separator_of(format));
        size_t size = strlen(pointers[i]);
        if (format == FIELDS_TSV) output_escaped(out, pointers[i], size, tsv_escape);
        else if (format == FIELDS_CSV) write_csv(out, pointers[i], size, 1);
        else write_json_string(out, pointers[i], size);
    }
    if (format == FIELDS_JSON) output_byte(out, ']');
    output_byte(out, '\n');
}

/* The value at `pos` as its field; 0 when the heap refused. */
static int write_value(enum field_format format, const rt_string *text, struct json_reader *reader, int64_t pos,
                       struct output *out) {
    int decoded = format != FIELDS_JSON && json_kind_at(text, pos) == KIND_STRING;
    rt_string *value = decoded ? json_value_string(text, reader, pos) : json_value_text(text, reader, pos);
    if (value == NULL) return 0;
    const char *bytes = qor_ffi_string_data(value);
    size_t size = (size_t)qor_ffi_string_len(value);
    if (format == FIELDS_TSV) output_escaped(out, bytes, size, tsv_escape);
    else if (format == FIELDS_CSV) write_csv(out, bytes, size, decoded);
    else output_bytes(out, bytes, size);
    qor_ffi_free_string(value);
    return 1;
}

int write_fields(enum field_format format, const rt_string *text, struct json_reader *reader,
                 const int64_t *found, int64_t count, struct output *out) {
    if (format == FIELDS_JSON) output_byte(out, '[');
    for (int64_t i = 0; i < count; i++) {
        if (i > 0) output_byte(out, separator_of(format));
        if (found[i] == JSON_MISS) {
            if (format == FIELDS_JSON) output_bytes(out, "null", 4);
        } else if (!write_value(format, text, reader, found[i], out)) {
            return 0;
        }
    }
    if (format == FIELDS_JSON) output_byte(out, ']');
    output_byte(out, '\n');
    return 1;
}
