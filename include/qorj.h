/* SPDX-License-Identifier: MIT */
/*
 * qorj: the qor_json engine for JSON from elsewhere, through plain C.
 *
 * Texts: a text is `const char *` and a `size_t` length. No NUL is needed
 * after it and no byte past the length is read, so a mapped file or a slice
 * of a buffer will do. A NULL text with length 0 is the empty text; a NULL
 * text with a length, or NULL where a handle or an answer's place is
 * required, gives QORJ_NULL_ARGUMENT and touches nothing.
 *
 * Readings: QORJ_STANDARD (RFC 8259, the default and the zero value) reads
 * standard JSON and nothing else: a text that is not JSON has no answers,
 * and the reader says where and why it stops being JSON. QORJ_LENIENT reads
 * as the twenty exports of qor_json.h do (integers only, literals known by
 * their first letter, separators not examined, \" \\ \n \r \t the only
 * escapes decoded): every text gets answers.
 *
 * Answers are spans into your text: {found, kind, offset, length}, the
 * bytes text[offset, offset + length) being one JSON value, which every
 * value function below reads as a text of its own. Nothing is copied.
 *
 * Ownership: your texts and buffers stay yours; the library writes only
 * into the places you hand it, within the capacities you give. What the
 * library allocates (compiled paths, a minified copy, a table) is yours and
 * has its free function; nothing else is kept.
 *
 * Threads: no call keeps state between calls but what you hold (a reader,
 * a cursor, a lines cursor). Compiled paths are immutable: any number of
 * threads may use one set at the same time. The block kernel for the
 * processor is chosen once, at the first call.
 *
 * Out of memory: the call releases what it holds and gives
 * QORJ_OUT_OF_MEMORY; nothing is leaked and no answer is half written.
 */
#ifndef QORJ_H
#define QORJ_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* QORJ_API marks the exported functions; define it yourself to override. */
#ifndef QORJ_API
#  if defined(_WIN32)
#    if defined(QORJ_BUILDING)
#      define QORJ_API __declspec(dllexport)
#    else
#      define QORJ_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define QORJ_API __attribute__((visibility("default")))
#  else
#    define QORJ_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Outcomes ------------------------------------------------------------ */

/* What every call that can fail gives back. */
typedef enum qorj_status {
    QORJ_OK = 0,
    QORJ_NOT_JSON = 1,      /* standard reading: the text is not JSON; the reader's error says where and why */
    QORJ_WRONG_KIND = 2,    /* the value is not of the kind the call reads */
    QORJ_OUT_OF_RANGE = 3,  /* a number the asked type cannot hold (int64_t: not an integer in its range) */
    QORJ_TOO_SMALL = 4,     /* the buffer is too small: the length needed is given, nothing is written */
    QORJ_BAD_POINTER = 5,   /* a JSON Pointer is malformed */
    QORJ_NULL_ARGUMENT = 6, /* NULL where a text, handle or answer's place is required */
    QORJ_OUT_OF_MEMORY = 7  /* the heap refused; what the call held is released */
} qorj_status;

/* Why a text is not JSON: the first byte that cannot continue any JSON text
 * is a fault of one of these kinds, or the text ends too early. */
typedef enum qorj_reason {
    QORJ_NO_FAULT = 0,
    QORJ_EXPECTED_VALUE,        /* a byte no value starts with (a byte order mark is one) */
    QORJ_EXPECTED_ARRAY_COMMA,  /* after an array element, not ',' or ']' */
    QORJ_EXPECTED_OBJECT_COMMA, /* after an object member, not ',' or '}' */
    QORJ_EXPECTED_COLON,        /* after an object key, not ':' */
    QORJ_EXPECTED_KEY,          /* where a member's key must start, not a string */
    QORJ_TRAILING_CONTENT,      /* after the value, something but whitespace */
    QORJ_EMPTY_TEXT,            /* no value: the text is empty or only whitespace */
    QORJ_END_IN_STRING,         /* the text ends inside a string */
    QORJ_END_IN_NUMBER,         /* ... inside a number: after '-', '.', 'e' or its sign */
    QORJ_END_IN_LITERAL,        /* ... inside true, false or null */
    QORJ_END_IN_CONTAINER,      /* ... with an array or object open */
    QORJ_BAD_ESCAPE,            /* a backslash and a letter JSON has no escape for */
    QORJ_BAD_UNICODE_ESCAPE,    /* \u not followed by four hex digits */
    QORJ_CONTROL_IN_STRING,     /* a byte below 0x20 in a string, not escaped */
    QORJ_BAD_UTF8,              /* bytes that are not UTF-8 */
    QORJ_LEADING_ZERO,          /* a number with a leading zero */
    QORJ_NO_DIGIT,              /* no digit after '-', '.', 'e' or the exponent's sign */
    QORJ_BAD_LITERAL            /* a misspelt true, false or null */
} qorj_reason;

/* Where and why a text is not JSON. `offset` is the byte offset of the
 * first byte that cannot continue any JSON text (text[0, offset) is the
 * beginning of some JSON text, text[0, offset + 1) is not), or the text's
 * length when it ends too early. `line` and `column` are 1-based, the
 * column counted in bytes, lines ended by LF. */
typedef struct qorj_error {
    qorj_reason reason;
    const char *message; /* static, the reason's message; "" for QORJ_NO_FAULT */
    size_t offset;
    size_t line;
    size_t column;
} qorj_error;

/* How to read, and what the reading met. Zero-initialise one (standard
 * reading) and hand it to the calls; NULL reads standard JSON and reports
 * nothing. Each thread its own reader. */
typedef enum qorj_reading {
    QORJ_STANDARD = 0,
    QORJ_LENIENT = 1
} qorj_reading;

typedef struct qorj_reader {
    qorj_reading reading;
    /* Set by every call that reads a text: the fault of a text the standard
     * reading refuses (with QORJ_NOT_JSON); in the lenient reading, of a text
     * qorj_validate says does not read as one value; else QORJ_NO_FAULT. */
    qorj_error error;
    /* Lenient reading: set to 1 when the part of a text a call read holds
     * something standard JSON reads otherwise (a fraction, an escape such as
     * \u00e9, a misspelt literal, bytes that are not UTF-8...), so that its
     * answers may differ from the standard ones. Never cleared by a call. */
    int lenient_differs;
} qorj_reader;

/* The message of a status, static: "ok", "not JSON", ... */
QORJ_API const char *qorj_status_message(qorj_status status);

/* The message of a reason, static: "expected ',' or ']' after an array element", ... */
QORJ_API const char *qorj_reason_message(qorj_reason reason);

/* ---- The library --------------------------------------------------------- */

/* The release, static: "2.0.0", as QOR_JSON_VERSION_STRING in qor_json.h,
 * the header of the library of the twenty exports built from the same
 * engine. */
QORJ_API const char *qorj_version(void);

/* The block kernel in use, static: "portable", "sse2", "avx2", "avx512" or
 * "neon". The environment variable QOR_JSON_KERNEL may name another of this
 * build's kernels that the processor runs; any other value is ignored. */
QORJ_API const char *qorj_kernel(void);

/* This build's kernels, narrowest first, separated by spaces, static:
 * "portable sse2 avx2 avx512" on x86-64, "portable neon" on arm64. */
QORJ_API const char *qorj_kernels(void);

/* ---- Whole texts --------------------------------------------------------- */

/* QORJ_OK when the text is one value with only whitespace around it, as the
 * reader reads it; else QORJ_NOT_JSON with the reader's error set. Lenient:
 * QORJ_EMPTY_TEXT for the empty text (whitespace alone reads as null),
 * QORJ_TRAILING_CONTENT at the first byte after the value that is not
 * whitespace, or, for a value the end of the text cuts off (a string, a
 * literal, a member with no byte left for its ':'), QORJ_END_IN_STRING,
 * QORJ_END_IN_LITERAL or QORJ_END_IN_CONTAINER at the text's length. */
QORJ_API qorj_status qorj_validate(const char *text, size_t len, qorj_reader *reader);

/* The text without whitespace outside strings into `buffer` (`capacity`
 * bytes), then a NUL. *length gets the minified length (NUL not counted);
 * QORJ_TOO_SMALL, writing nothing, when capacity <= *length. Lenient: the
 * top-level value in compact form, as qor_json_stringify writes it. On any
 * other status *length is 0 and the buffer holds the empty string (when
 * capacity > 0). `buffer` may be NULL with capacity 0 to ask the length. */
QORJ_API qorj_status qorj_minify(const char *text, size_t len, qorj_reader *reader, char *buffer, size_t capacity,
                                 size_t *length);

/* The same into a new NUL-terminated buffer, *minified, released with
 * qorj_free; NULL on any status but QORJ_OK. */
QORJ_API qorj_status qorj_minify_alloc(const char *text, size_t len, qorj_reader *reader, char **minified,
                                       size_t *length);

/* Releases what qorj_minify_alloc made; NULL does nothing. */
QORJ_API void qorj_free(void *memory);

/* ---- Paths ----------------------------------------------------------------- */

/* Kinds of JSON values. */
typedef enum qorj_kind {
    QORJ_NULL = 0,
    QORJ_BOOL = 1,
    QORJ_NUMBER = 2,
    QORJ_STRING = 3,
    QORJ_ARRAY = 4,
    QORJ_OBJECT = 5
} qorj_kind;

/* "null", "bool", "number", "string", "array", "object"; "unknown" else. */
QORJ_API const char *qorj_kind_name(qorj_kind kind);

/* A value found: when `found`, text[offset, offset + length) is the value,
 * of `kind`; else the rest is 0. Offsets count from the text handed to the
 * call that found it. */
typedef struct qorj_value {
    bool found;
    qorj_kind kind;
    size_t offset;
    size_t length;
} qorj_value;

/* One step down: the member with the `key_len` bytes at `key` of an object
 * (key NULL: none), or the element `index` of an array (negative: none). A
 * step with both takes whichever the container is, as a JSON Pointer token
 * in decimal form does. */
typedef struct qorj_step {
    const char *key;
    size_t key_len;
    int64_t index;
} qorj_step;

/* Paths compiled once for qorj_find, immutable, shared freely between threads. */
typedef struct qorj_paths qorj_paths;

/* Compiles `count` JSON Pointers (RFC 6901): pointer i is `lengths[i]`
 * bytes at pointers[i], or NUL-terminated when `lengths` is NULL. "" is the
 * whole text, "/a~1b/0" the key "a/b" then the step that is both the key "0"
 * and the index 0; "-" and leading zeros are keys only. QORJ_BAD_POINTER
 * when one does not start with '/' or has a '~' not followed by '0' or '1',
 * its index in *bad when `bad` is not NULL. *paths is yours: qorj_paths_free. */
QORJ_API qorj_status qorj_paths_new(const char *const *pointers, const size_t *lengths, size_t count,
                                    qorj_paths **paths, size_t *bad);

/* Compiles `count` paths given as steps: path i is the step_counts[i] steps
 * at steps[i] (copied: yours may go). *paths is yours: qorj_paths_free. */
QORJ_API qorj_status qorj_paths_from_steps(const qorj_step *const *steps, const size_t *step_counts, size_t count,
                                           qorj_paths **paths);

/* Releases compiled paths; NULL does nothing. */
QORJ_API void qorj_paths_free(qorj_paths *paths);

/* The number of paths compiled. */
QORJ_API size_t qorj_paths_count(const qorj_paths *paths);

/* ---- Reading values ------------------------------------------------------ */

/* Answers every path from one read of the text: values[i] (room for
 * qorj_paths_count) for path i. The first member with a key decides; keys
 * compare by their decoded value (lenient: as qor_json_get and
 * qor_json_array_get chained do). Standard: a text that is not JSON gives
 * QORJ_NOT_JSON and no value found. Each value found is read to its end for
 * its length: a container found is read a second time. Lenient: a value
 * cut off by the end of the text ends there (a null that takes no byte has
 * length 0). */
QORJ_API qorj_status qorj_find(const char *text, size_t len, qorj_reader *reader, const qorj_paths *paths,
                               qorj_value *values);

/* One path of `step_count` steps, answered without compiling it. */
QORJ_API qorj_status qorj_find_path(const char *text, size_t len, qorj_reader *reader, const qorj_step *steps,
                                    size_t step_count, qorj_value *value);

/* Each reads the `len` bytes at `json` as one value: a span that
 * qorj_find gave (text + offset, length) or any text. */

/* The integer: standard, exactly, QORJ_OUT_OF_RANGE for a number that is
 * not an integer int64_t holds (1e3 and 1.0 are integers); lenient, as
 * qor_json_get_number reads it (wrapped to 64 bits). QORJ_WRONG_KIND for
 * any other value. */
QORJ_API qorj_status qorj_as_int64(const char *json, size_t len, qorj_reader *reader, int64_t *number);

/* The number, correctly rounded whatever the C locale; QORJ_OUT_OF_RANGE
 * with an infinity beyond double's range. Lenient: its integer. */
QORJ_API qorj_status qorj_as_double(const char *json, size_t len, qorj_reader *reader, double *number);

/* true or false. */
QORJ_API qorj_status qorj_as_bool(const char *json, size_t len, qorj_reader *reader, bool *value);

/* The decoded content of a string into `buffer`, then a NUL; *length gets
 * its length (NUL not counted), and QORJ_TOO_SMALL, writing nothing, when
 * capacity <= *length (buffer may be NULL with capacity 0 to ask). Standard:
 * every escape decoded, a surrogate pair to its code point in UTF-8, a lone
 * surrogate as U+FFFD; lenient: as qor_json_get_string decodes. */
QORJ_API qorj_status qorj_as_string(const char *json, size_t len, qorj_reader *reader, char *buffer,
                                    size_t capacity, size_t *length);

/* The number of elements of an array or members of an object. */
QORJ_API qorj_status qorj_items(const char *json, size_t len, qorj_reader *reader, size_t *count);

/* The items of an array or object, one at a time. The fields are the
 * cursor's own; it reads the caller's text, which must outlive it. */
typedef struct qorj_cursor {
    const char *text;
    size_t len;
    size_t next;
    qorj_reading reading;
    qorj_kind kind;
    bool done;
} qorj_cursor;

/* Starts a cursor on the array or object at `json` (QORJ_WRONG_KIND for
 * any other value; standard, QORJ_NOT_JSON when it is not JSON). Either
 * reading reads the whole container here: the standard one to check it,
 * the lenient one for what the reader notes. The lenient items are those
 * the twenty exports count: element i is qor_json_array_get's i. */
QORJ_API qorj_status qorj_cursor_start(qorj_cursor *cursor, const char *json, size_t len, qorj_reader *reader);

/* The next item: an element in *value (key->found false), or a member's key
 * string in *key and its value in *value, offsets counting from `json`;
 * value->found false once there is none. `key` may be NULL. Lenient: the
 * key span runs from the byte taken as its opening quote to the one taken
 * as its closing quote, cut at the end of the text. */
QORJ_API qorj_status qorj_cursor_next(qorj_cursor *cursor, qorj_value *key, qorj_value *value);

/* ---- JSON Lines ------------------------------------------------------------ */

/* The lines of a buffer, one at a time: LF ends a line and a CR before it
 * is dropped; a last line with no LF is a line, CR and all. The fields are
 * the cursor's own; the buffer must outlive it. A reader of a stream in
 * blocks keeps the last line of a block when it ends at lines->end (no LF
 * after it) and hands it over with the next block. */
typedef struct qorj_lines {
    const char *next;
    const char *end;
    uint64_t number;
} qorj_lines;

QORJ_API void qorj_lines_start(qorj_lines *lines, const char *buffer, size_t len);

/* The next line's bytes and 1-based number (`number` may be NULL); false
 * once there is none, or when `lines`, `line` or `line_len` is NULL. */
QORJ_API bool qorj_lines_next(qorj_lines *lines, const char **line, size_t *line_len, uint64_t *number);

/* Every line of a buffer answered for every path: row r is line r + 1.
 * cells[r * columns + c] is path c's value in line r + 1, its offset counted
 * from the start of the buffer; errors[r] is the line's fault (offset from
 * the buffer's start, `line` its number, `column` within it), reason
 * QORJ_NO_FAULT for a line that is JSON, and for every line in the lenient
 * reading, which answers them all. An empty line is a row. */
typedef struct qorj_table {
    size_t rows;
    size_t columns;
    qorj_value *cells;
    qorj_error *errors;
    size_t bad_rows;       /* lines that are not JSON (standard) */
    size_t differing_rows; /* lenient: lines whose reading set lenient_differs */
} qorj_table;

/* Fills *table (yours: qorj_table_free) from the lines of `buffer`. A line
 * that is not JSON does not stop the others. */
QORJ_API qorj_status qorj_table_fill(const char *buffer, size_t len, qorj_reading reading, const qorj_paths *paths,
                                     qorj_table *table);

/* Releases what qorj_table_fill made, leaving an empty table; NULL does nothing. */
QORJ_API void qorj_table_free(qorj_table *table);

#ifdef __cplusplus
}
#endif

#endif /* QORJ_H */
