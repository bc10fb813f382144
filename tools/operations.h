// SPDX-License-Identifier: MIT
/* The operations of the command, each answered through qorj in either
 * reading, and how their answers are printed. */
#ifndef QOR_CLI_OPERATIONS_H
#define QOR_CLI_OPERATIONS_H

#include <stddef.h>
#include <stdio.h>

#include "fields.h"
#include "output.h"
#include "qorj.h"
#include "values.h"

/* What follows OP: nothing, a KEY (or one -p POINTER in its place), an
 * INDEX, or one or more -p POINTER. */
enum argument { NONE, KEY, INDEX, POINTERS };

struct operation;

/* An operation with its compiled paths, for any number of texts: the empty
 * path for the top-level value, the KEY or INDEX as one step, or each
 * pointer. */
struct question {
    const struct operation *operation;
    const qorj_paths *paths;
    size_t path_count;
    qorj_value *values; /* room for path_count values */
    enum field_format format;
    struct value_buffer buffer; /* values written by qorj */
};

/* How an answer is printed. */
enum layout {
    AS_RETURNED, /* the bytes qorj gives */
    ONE_LINE,    /* line breaks and backslashes of a decoded string escaped */
};

enum verdict {
    ANSWERED,
    NO_OR_MISS,    /* validate or has-key said 0, or a value was missed */
    NOT_JSON,      /* standard reading: the text is not JSON (the reader says where); its answer is empty or 0 */
    OUT_OF_MEMORY, /* qorj could not answer; the line may be incomplete */
};

/* The operation called `name`, or NULL. */
const struct operation *find_operation(const char *name);

enum argument argument_of(const struct operation *operation);

const char *name_of(const struct operation *operation);

/* Whether the operation answers whether a text reads as one value. */
int is_validate(const struct operation *operation);

/* One line per operation, for --help. */
void list_operations(FILE *to);

/* Prints the answer to the `len` bytes at `text`, read as `reader` says,
 * and a line feed. */
enum verdict answer(struct question *question, const char *text, size_t len, qorj_reader *reader, enum layout layout,
                    struct output *out);

#endif
