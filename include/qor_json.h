/* SPDX-License-Identifier: MIT */
/*
 * qor_json: answers about JSON text, through a C boundary.
 *
 * Every JSON operation takes the text as a string record, reads it again,
 * answers, and keeps nothing. The reading is lenient and never fails: every
 * byte string gets an answer, and only qor_json_validate judges a text as a
 * whole. What the lenient reading means, in short:
 *   - numbers are integers only, wrapped to 64 bits: 1.5 reads as 1, and in
 *     a container the '.' then closes it ([1.5] is [1]);
 *     12345678901234567890 reads as -6101065172474983726;
 *   - a literal is known by its first letter: t stands for 4 bytes (true),
 *     f for 5 (false), n for 4 (null), whatever the other letters are;
 *   - separators and closers are not examined: after a value, any byte but
 *     ',' closes the container ([1} is [1]); after a key, any byte is taken
 *     as the ':';
 *   - strings are raw bytes, decoded only for output: \" \\ \n \r \t keep
 *     their meaning, any other \x stands for x (\u00eb reads as u00eb), and
 *     NUL bytes are dropped;
 *   - whitespace is space, TAB, LF and CR only; a byte order mark is not
 *     skipped (a text that starts with one reads as null).
 * So qor_json_validate answers 1 for [1}, {"a",1} and 01, and 0 for 1.5: it
 * tells whether the text reads as one value under these rules, not whether
 * it is strict JSON. For JSON from elsewhere, the qor-json command
 * (--strict) and the Python package (strict=True) read standard JSON
 * (RFC 8259) with the same engine; this header's operations do not.
 *
 * Ownership, in one rule: records passed in stay yours and are never changed
 * or released by the library; every record the library returns is new, is
 * yours, and is released exactly once with qor_ffi_free_string.
 *
 * Threads: no locks, and no state shared between calls but two process-wide
 * settings, each set once and never changed by the exports: the block
 * kernel chosen for the processor at the first call, and the runtime's
 * arena switch, which stays off. Any number of threads may call any
 * operation at the same time; the error flag and message are per thread.
 *
 * Out of memory: a call that cannot get memory releases what it holds, sets
 * the calling thread's error flag with the message "out of memory", and
 * returns NULL (record results) or the in-band miss value stated below.
 */
#ifndef QOR_JSON_H
#define QOR_JSON_H

#include <stdint.h>

/* ---- Version -------------------------------------------------------------
 * The release this header belongs to. The build takes its version from
 * these lines, so they are the one place to change it.
 */
#define QOR_JSON_VERSION_MAJOR 2
#define QOR_JSON_VERSION_MINOR 0
#define QOR_JSON_VERSION_PATCH 0
#define QOR_JSON_VERSION_STRING "2.0.0"

/* The number in the shared libraries' SONAMEs (libqor_json.so.1,
 * libqorj.so.1). It changes only when a function's contract does: release
 * 2.0.0 changed what the command and the Python package read by default, and
 * no export. */
#define QOR_JSON_ABI_VERSION 1

/* QOR_API marks the exported functions; define it yourself to override. */
#ifndef QOR_API
#  if defined(_WIN32)
#    if defined(QOR_JSON_BUILDING)
#      define QOR_API __declspec(dllexport)
#    else
#      define QOR_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define QOR_API __attribute__((visibility("default")))
#  else
#    define QOR_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- String record ------------------------------------------------------
 * The runtime's string value. `data` is followed by one NUL byte that `len`
 * does not count; the bytes may be any octets, NUL included. Records made by
 * the library have cap == len and are never modified after they are made.
 */
typedef struct rt_string {
    char *data;
    int64_t len;
    int64_t cap;
} rt_string;

/* ---- String handles ----------------------------------------------------- */

/* New record holding a copy of the NUL-terminated `text` (NULL = ""); caller owns it. */
QOR_API rt_string *qor_ffi_cstr_to_string(const char *text);

/* The record's bytes, NUL-terminated, borrowed from `s`; "" for NULL or a NULL data. Never NULL. */
QOR_API const char *qor_ffi_string_data(const rt_string *s);

/* The record's stored length in bytes; 0 for NULL. */
QOR_API int64_t qor_ffi_string_len(const rt_string *s);

/* Releases a record returned by this library, exactly once; NULL does nothing. */
QOR_API void qor_ffi_free_string(rt_string *s);

/* ---- Validation and serialisation ---------------------------------------
 * `text` is borrowed; a NULL text is the empty text.
 */

/* 1 if text is not empty and one value with only whitespace around it, else 0. */
QOR_API int64_t qor_json_validate(const rt_string *text);

/* New record: the compact JSON of the text's top-level value; caller owns it. */
QOR_API rt_string *qor_json_stringify(const rt_string *text);

/* ---- Shape of the top-level value --------------------------------------- */

/* New record: "null", "bool", "number", "string", "array" or "object"; caller owns it. */
QOR_API rt_string *qor_json_type(const rt_string *text);

/* Object: 2 x members + 1; array: elements + 1; anything else: 1 (0 only when out of memory). */
QOR_API int64_t qor_json_count(const rt_string *text);

/* Element count of a top-level array, else -1. */
QOR_API int64_t qor_json_array_len(const rt_string *text);

/* Member count of a top-level object, else -1. */
QOR_API int64_t qor_json_object_len(const rt_string *text);

/* ---- Members of a top-level object --------------------------------------
 * `key` is borrowed and compared with the raw source bytes of each member
 * key (escapes undecoded); the first member whose key matches decides.
 * A NULL key matches nothing.
 */

/* 1 if a member has the key, else 0. */
QOR_API int64_t qor_json_has_key(const rt_string *text, const rt_string *key);

/* The member's integer value, or 0 if it is missing or not a number. */
QOR_API int64_t qor_json_get_number(const rt_string *text, const rt_string *key);

/* 1 (true) or 0 (false) for a bool member, else -1. */
QOR_API int64_t qor_json_get_bool(const rt_string *text, const rt_string *key);

/* New record: the member's value as compact JSON, or empty on a miss; caller owns it. */
QOR_API rt_string *qor_json_get(const rt_string *text, const rt_string *key);

/* New record: the decoded content of a string member, or empty otherwise; caller owns it. */
QOR_API rt_string *qor_json_get_string(const rt_string *text, const rt_string *key);

/* ---- Elements of a top-level array -------------------------------------- */

/* New record: element `index` as compact JSON, or empty when out of range; caller owns it. */
QOR_API rt_string *qor_json_array_get(const rt_string *text, int32_t index);

/* ---- Call guard and error state ------------------------------------------
 * Per thread: qor_ffi_begin, the calls, qor_ffi_end, then ask
 * qor_ffi_has_error. The state survives qor_ffi_end; the next begin clears it.
 */

/* Opens a guarded call on this thread and clears its error state; returns 0. */
QOR_API int32_t qor_ffi_begin(void);

/* Closes the guarded call on this thread; the error state stays readable. */
QOR_API void qor_ffi_end(void);

/* This thread's error flag: 0 = no error recorded. */
QOR_API int32_t qor_ffi_has_error(void);

/* This thread's error message, NUL-terminated, owned by the library; "" when none. */
QOR_API const char *qor_ffi_error_message(void);

#ifdef __cplusplus
}
#endif

#endif /* QOR_JSON_H */
