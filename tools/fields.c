/* SPDX-License-Identifier: MIT */
#include "fields.h"

#include <string.h>

/* Gives the two-character escape, or NULL for a byte that has none. The backslash is escaped too,
   so that a literal backslash followed by t cannot be mistaken for a tab. */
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
    /* Start of the run not yet written. Each quote ends a run that includes it, and one more quote
       is added: a"b goes out as a" then " then b, which inside the outer quotes reads "a""b". */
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
        /* Without the unsigned type, bytes from 0x80 up could be negative and pass the
           control-byte test below. */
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

/* Writes the header row in the same shape as a write_fields row, so names and values line up. In
   CSV an empty pointer is written as "" and not as an empty field. */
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

/* A value found, as its field. */
static qorj_status write_value(enum field_format format, const char *text, qorj_reader *reader, const qorj_value *value,
                               struct value_buffer *buffer, struct output *out) {
    /* TSV and CSV carry the decoded text of a string; JSON output keeps it as a JSON value.
       Numbers, objects and other kinds go through compact_value in every format. */
    int decoded = format != FIELDS_JSON && value->kind == QORJ_STRING;
    struct printed field;
    qorj_status status = decoded ? decoded_string(buffer, text, value, reader, &field)
                                 : compact_value(buffer, text, value, reader, &field);
    if (status != QORJ_OK) return status;
    if (format == FIELDS_TSV) output_escaped(out, field.data, field.size, tsv_escape);
    else if (format == FIELDS_CSV) write_csv(out, field.data, field.size, decoded);
    else output_bytes(out, field.data, field.size);
    return QORJ_OK;
}

/* Writes one row with a field for each value, in order. If a value fails, its status is returned
   at once; the part of the row already sent to `out` stays there, without the closing bracket or
   newline. */
qorj_status write_fields(enum field_format format, const char *text, qorj_reader *reader, const qorj_value *values,
                         size_t count, struct value_buffer *buffer, struct output *out) {
    if (format == FIELDS_JSON) output_byte(out, '[');
    for (size_t i = 0; i < count; i++) {
        if (i > 0) output_byte(out, separator_of(format));
        /* The separator is already out, so a miss still holds its column. The values 7, a miss and
           "x" give 7,,x in CSV and [7,null,"x"] in JSON. */
        if (!values[i].found) {
            if (format == FIELDS_JSON) output_bytes(out, "null", 4);
            continue;
        }
        qorj_status status = write_value(format, text, reader, &values[i], buffer, out);
        if (status != QORJ_OK) return status;
    }
    if (format == FIELDS_JSON) output_byte(out, ']');
    output_byte(out, '\n');
    return QORJ_OK;
}
