/* SPDX-License-Identifier: MIT */
/* The engine's entries for the hosts built with it: the qor-json command and
 * the Python extension. Beside the lenient reading of the exports they offer
 * the standard one (RFC 8259), paths (JSON Pointer, RFC 6901) and several
 * paths answered from one read of a text. None of this is exported from the
 * shared library, whose table stays the qor_* functions of qor_json.h: a host links
 * the engine itself. C linkage, so that the command, written in C, calls it.
 * The public C API of include/qorj.h gives the same answers; these entries
 * are wrappers over its internals (api/api.h) until the hosts call it.
 *
 * Positions are byte offsets into the text; the top-level value starts at
 * the first byte that is not whitespace (space, TAB, LF, CR). A text is the
 * `len` bytes at `data`: no entry reads a byte past them, so a text needs no
 * NUL after it (a mapped file will do). Kinds are those of json/kinds.h
 * (KIND_NULL ... KIND_OBJECT). Every record returned is new and
 * the caller's, released with qor_ffi_free_string. Out of memory sets the
 * calling thread's error flag ("out of memory"), as the exports do. */
#ifndef QOR_JSON_HOST_H
#define QOR_JSON_HOST_H

#include <stdint.h>

#include "json/kinds.h"
#include "qor_json.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How a text is read. */
enum json_reading {
    /* As the exports read: integers only, literals known by their first
     * letter, separators not examined, escapes other than \" \\ \n \r \t
     * standing for their letter, keys compared by their raw bytes. */
    JSON_LENIENT = 0,
    /* RFC 8259, and nothing else: a text that is not JSON has no answers.
     * Strings decode fully, keys compare by their decoded value, numbers
     * are kept as written. */
    JSON_STANDARD = 1,
};

/* What comes back in place of a position or an answer. */
enum json_outcome {
    JSON_MISS = -1,          /* no such value */
    JSON_OUT_OF_MEMORY = -2, /* the heap refused; the thread's error flag says so */
    JSON_NOT_JSON = -3,      /* standard reading: the text is not JSON */
};

/* A reading and what it met: every entry below that reads a text takes one.
 * In the lenient reading, `read_otherwise` is set to 1 (and never cleared by
 * the entries) when the part of a text that a call read holds something
 * the standard reading reads otherwise: a fraction or an exponent, a leading
 * zero, -0, a number beyond 64 bits, a misspelt literal, an escape other
 * than \" \\ \/ \n \r \t, a raw control byte or bytes that are not UTF-8 in a
 * string, a member key with escapes that a step's key matches in one reading
 * and not the other, or text that is not JSON at all. Its answers may then
 * differ from the standard ones. The standard reading leaves it 0. */
struct json_reader {
    enum json_reading reading;
    int64_t read_otherwise;
};

/* ---- Paths -------------------------------------------------------------- */

/* One step down from a container: the member with `key` (its `key_len`
 * bytes) of an object, or the element at `index` of an array. A step may be
 * both, as a JSON Pointer token in decimal form is: it then takes the member
 * of an object and the element of an array. `key` NULL: no key; `index` -1:
 * no index. */
struct json_step {
    const char *key;
    int64_t key_len;
    int64_t index;
};

/* A path from the top-level value: `count` steps; none is the value itself. */
struct json_path {
    const struct json_step *steps;
    int64_t count;
};

/* Paths compiled for json_find, with their steps copied: the caller's may
 * go. Immutable once made, so that any number of threads may use one set at
 * the same time. NULL when the heap refused. */
struct json_paths;
struct json_paths *json_paths_new(const struct json_path *paths, int64_t count);
void json_paths_free(struct json_paths *paths);

/* Parses the JSON Pointer of `len` bytes at `pointer` into steps: "" is no
 * step; "/a~1b/0" is the key "a/b", then the step that is both the key "0"
 * and the index 0. `steps` must have room for len steps and `keys` for len
 * bytes; each step's key points into `keys` (or into nothing when it is
 * empty). Gives the number of steps, or -1 when the pointer is malformed
 * (it does not start with '/', or a '~' is not followed by '0' or '1').
 * A token is an index when it is "0" or a digit 1-9 followed by digits, and
 * below 2^63; "-", leading zeros and larger numbers are keys only. */
int64_t json_pointer_steps(const char *pointer, int64_t len, struct json_step *steps, char *keys);

/* ---- Reading ------------------------------------------------------------ */

/* Reads `text` once and finds the value of every path of `paths`: found[i]
 * is where the value of path i starts, or JSON_MISS; in the lenient reading
 * a member whose key or ':' the end cuts off has the null at the text's
 * length as its value. The answer for a path
 * is the chain of single steps: in the lenient reading qor_json_get for a
 * key and qor_json_array_get for an index, each on the previous answer (so
 * keys below the top level compare with the compact form of their key);
 * in the standard reading the same with keys compared by their decoded
 * value. The first member with a key decides. Paths with a common prefix
 * are followed once; the lenient reading stops once every path is answered,
 * the standard one reads the whole text, since a text that is not JSON has
 * no answers.
 * A number or literal found is checked against the standard reading (for
 * `read_otherwise`) as it is found; a string or container when it is read.
 * Gives 0, JSON_NOT_JSON (standard reading; every found[i] is then
 * JSON_MISS) or JSON_OUT_OF_MEMORY. */
int64_t json_find(const rt_string *text, struct json_reader *reader, const struct json_paths *paths,
                  int64_t *found);

/* 1 when `text` is one value with only whitespace around it, as the reading
 * reads it, else 0; JSON_OUT_OF_MEMORY. */
int64_t json_validate(const rt_string *text, struct json_reader *reader);

/* The top-level value as compact JSON, from one read: what json_value_text
 * gives for it; in the standard reading an empty record when the text is not
 * JSON. NULL when the heap refused. */
rt_string *json_stringify(const rt_string *text, struct json_reader *reader);

/* ---- A value found ------------------------------------------------------ */
/* Each takes a position that json_find gave for the same text and reading
 * (or where json_find found the whole text, for the top-level value). A
 * position outside the text gives the entry's miss (JSON_MISS, an empty
 * record, 0 or -1) and reads nothing; the text's length is inside it in
 * the lenient reading only, whose value cut off by the end is a null there. */

/* The kind of the value at `pos`, from its first byte; JSON_MISS outside
 * the text. */
int64_t json_kind_at(const rt_string *text, int64_t pos);

/* Where the value at `pos` ends: one past its last byte; JSON_OUT_OF_MEMORY,
 * or JSON_NOT_JSON for a value the standard reading refuses.
 * In the lenient reading, as the lenient parse reads it (so the rest of a
 * text is what follows the top-level value); in the standard reading, a
 * number's text is the bytes from pos to there. */
int64_t json_value_end(const rt_string *text, struct json_reader *reader, int64_t pos);

/* The value at `pos` as compact JSON: lenient, as qor_json_get writes it;
 * standard, its bytes without the whitespace outside strings, every other
 * byte as written. NULL when the heap refused. */
rt_string *json_value_text(const rt_string *text, struct json_reader *reader, int64_t pos);

/* The decoded content of the string at `pos`: lenient, as
 * qor_json_get_string decodes it; standard, every escape decoded, a
 * surrogate pair to its one code point in UTF-8, a lone surrogate as U+FFFD.
 * NULL when the heap refused. */
rt_string *json_value_string(const rt_string *text, struct json_reader *reader, int64_t pos);

/* The number at `pos` in the lenient reading: its integer, wrapped to
 * 64 bits, as qor_json_get_number reads it. */
int64_t json_value_integer(const rt_string *text, int64_t pos);

/* Items of the array or object at `pos`: elements or members; -1 when the
 * value there is not a container; JSON_OUT_OF_MEMORY. */
int64_t json_value_items(const rt_string *text, struct json_reader *reader, int64_t pos);

#ifdef __cplusplus
}
#endif

#endif
