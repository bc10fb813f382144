// SPDX-License-Identifier: MIT
/* The lines of `qor-json fields`: one field per pointer, in one of three
 * formats. In every format a string is its decoded content and any other
 * value its compact JSON.
 *   TSV   fields between TABs; TAB, LF, CR and backslash written as \t, \n,
 *         \r and \\ (jq's @tsv), in every field, so that one rule undoes
 *         them; a miss is an empty field.
 *   CSV   RFC 4180: a field holding a comma, a quote, CR or LF is quoted,
 *         its quotes doubled; a miss is an empty field and an empty string
 *         is "", so the two stay apart.
 *   JSON  one array per line, each value as compact JSON, a miss as null
 *         (as jq's [.a, .b] writes it); where a miss must be told from
 *         null, CSV tells them apart. */
#ifndef QOR_CLI_FIELDS_H
#define QOR_CLI_FIELDS_H

#include "output.h"
#include "qorj.h"
#include "values.h"

enum field_format { FIELDS_TSV, FIELDS_CSV, FIELDS_JSON };

/* The header line: the pointers themselves, as fields. */
void write_field_names(enum field_format format, const char *const *pointers, int count, struct output *out);

/* The line for one text: values[i] (from qorj_find) for each of the `count`
 * paths, and a line feed. QORJ_OK, or QORJ_OUT_OF_MEMORY with the line
 * incomplete. */
qorj_status write_fields(enum field_format format, const char *text, qorj_reader *reader,
                         const qorj_value *values, size_t count, struct value_buffer *buffer, struct output *out);

#endif
