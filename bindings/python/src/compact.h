// SPDX-License-Identifier: MIT
// The bytes of an answer, written without the GIL: a text or a value in
// compact form, and a string's decoded content. In the standard reading a
// scalar and a string without escapes are their own bytes in the text;
// anything else is written on the stack when it is small, else into one
// block of the heap.
#pragma once

#include <stddef.h>

#include "qorj.h"

// Where an answer's bytes are: `length` bytes at `bytes`, in the text, in
// `local` or in `block`, which the holder releases.
struct answer_bytes {
    const char *bytes = "";
    size_t length = 0;
    char local[512];
    char *block = nullptr;

    answer_bytes() = default;
    answer_bytes(const answer_bytes &) = delete;
    answer_bytes &operator=(const answer_bytes &) = delete;
    ~answer_bytes();
};

// Whether the value of `kind` spanned by `len` bytes at `json` is its own
// compact form: in the standard reading a scalar, or a container with no
// whitespace byte at all.
bool is_own_compact_form(const char *json, size_t len, qorj_kind kind, const qorj_reader &reader);

// The text of `len` bytes at `json` in compact form: standard, without the
// whitespace outside strings; lenient, its top-level value re-serialised.
qorj_status minify(const char *json, size_t len, qorj_reader *reader, answer_bytes *out);

// The value of `kind` spanned by `len` bytes at `json` in compact form, as
// minify writes it: the span itself where it is its own.
qorj_status write_compact(const char *json, size_t len, qorj_kind kind, qorj_reader *reader, answer_bytes *out);

// The decoded content of the string spanned by `len` bytes at `json`.
qorj_status decode_string(const char *json, size_t len, qorj_reader *reader, answer_bytes *out);
