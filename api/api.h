// SPDX-License-Identifier: MIT
// The engine's answers behind the public C API (include/qorj.h), and behind
// the hosts' entries of json/host.h while the command and the Python
// extension still call them: a whole text, one value at a place in a text,
// paths. Each reads a text as the engine does (json_text) and gives
// positions or the engine's outcomes (MISS, OUT_OF_MEMORY, NOT_JSON). None
// touches the per-thread error state of the twenty exports: each caller
// reports as its own contract says.
//
// Files: whole_text.cpp (validate, minify), value_at.cpp (one value at a
// place), find.cpp (paths from one read), faults.cpp (where and why a text
// is not JSON); the qorj_* exports each in a file of their area
// (qorj_*.cpp), over these.
#pragma once

#include "json/engine.h"
#include "json/paths.h"
#include "qorj.h"

// How a call reads, and what it met: in the lenient reading, whether the
// part of the text it read holds something the standard reading reads
// otherwise (json/host.h lists what). Never cleared by a call.
struct api_reader {
    bool standard;
    bool differs;
};

// ---- A whole text (whole_text.cpp) -------------------------------------------------

// Where the top-level value ends as the reading reads it, what follows it
// unread: the lenient reading may end it past the text (a literal or a
// string cut by the end); the standard one gives NOT_JSON for a value that
// is not JSON, and for the empty text or whitespace alone. OUT_OF_MEMORY.
int64_t top_value_end(json_text t, api_reader *r);

// 1 when the text is one value with only whitespace around it, as the
// reading reads it, 0 when not (always for the empty text); OUT_OF_MEMORY.
// *value_end gets top_value_end's answer (0 for the empty text).
int64_t validate_text(json_text t, api_reader *r, int64_t *value_end);

// Writes the top-level value in compact form: lenient, as qor_json_stringify
// does; standard, the text without whitespace outside strings, and nothing
// when it is not JSON (NOT_JSON). Gives 0, NOT_JSON or OUT_OF_MEMORY (the
// builder is then dead).
int64_t write_minified(string_builder *out, json_text t, api_reader *r);

// ---- One value at a place (value_at.cpp) ---------------------------------------------
// Positions come from find_paths or text_root for the same text and reading.

// Whether a value may start at `pos`: within the text, or, in the lenient
// reading, at its end (where a value cut off by the end reads as a null
// that takes no byte).
bool value_place(json_text t, const api_reader *r, int64_t pos);

// Where the value at `pos` ends: lenient, as the lenient parse reads it
// (which may be past the text); standard, one past its last byte, or
// NOT_JSON for a value the standard reading refuses. OUT_OF_MEMORY.
int64_t end_of_value(json_text t, api_reader *r, int64_t pos);

// Writes the value at `pos` in compact form: lenient, as qor_json_get does;
// standard, its bytes without the whitespace outside strings (nothing for a
// container that is not JSON). Gives where it ends, NOT_JSON or
// OUT_OF_MEMORY (the builder is then dead).
int64_t write_value(string_builder *out, json_text t, api_reader *r, int64_t pos);

// Writes the decoded content of the string at `pos` (nothing for any other
// value): lenient, as qor_json_get_string decodes; standard, every escape, a
// surrogate pair to its code point in UTF-8, a lone surrogate as U+FFFD.
void write_string_value(string_builder *out, json_text t, api_reader *r, int64_t pos);

// Items of the array or object at `pos`; -1 for any other value;
// OUT_OF_MEMORY.
int64_t items_of_value(json_text t, api_reader *r, int64_t pos);

// ---- Paths (find.cpp) -----------------------------------------------------------------
// Reads the text once and sets found[i] to where the value of path i
// starts, or MISS: json_find's answers (json/host.h), never past the text's
// length. Gives 0, NOT_JSON (standard, every found[i] then MISS) or
// OUT_OF_MEMORY.
int64_t find_paths(json_text t, api_reader *r, const json_paths *paths, int64_t *found);

// ---- Faults (faults.cpp) ---------------------------------------------------------------
// The message of a reason, static; "" for QORJ_NO_FAULT, "unknown" for a
// value that is no reason.
const char *reason_message(qorj_reason reason);

// No fault: the reason QORJ_NO_FAULT, its message "", every place 0.
qorj_error no_fault(void);

// The fault `reason` at byte `offset` of the text, with its line, column
// and message.
qorj_error fault_at(json_text t, int64_t offset, qorj_reason reason);

// Where and why the standard reading refuses the text, into *error; false
// when the heap refused.
bool standard_error(json_text t, qorj_error *error);

// Why the lenient reading does not read the text as one value, its value
// ending at `value_end` (top_value_end): the empty text, something after
// the value, or the value cut off by the text's end. False when the heap
// refused.
bool lenient_error(json_text t, int64_t value_end, qorj_error *error);

// ---- The qorj_* exports' common steps (qorj_calls.cpp) -----------------------------------
// The text of a call: NULL with length 0 is the empty text; false for NULL
// with a length.
bool text_of_call(const char *text, size_t len, json_text *t);

// The reading a qorj_reader asks for (NULL: standard).
api_reader reading_of(const qorj_reader *reader);

// Ends a call that read a text: the reader gets the error (no_fault() when
// there is none) and what the reading met. Gives `status`.
qorj_status finish(qorj_reader *reader, const api_reader &r, qorj_status status, const qorj_error &error);

// Ends a call whose reading refused the text or failed: QORJ_NOT_JSON with
// the standard reading's fault when the outcome is NOT_JSON, else
// QORJ_OUT_OF_MEMORY (also when finding the fault runs out of memory).
// Any outcome but OUT_OF_MEMORY counts as the standard reading's refusal.
qorj_status refused(qorj_reader *reader, const api_reader &r, json_text t, int64_t outcome);

// Reads the `len` bytes of a span as one value for a value function: in the
// standard reading they must be one JSON value with only whitespace around
// it. Sets *root to where the value starts; QORJ_OK, or the status the call
// ends with (finish or refused already called).
qorj_status span_value(json_text t, qorj_reader *reader, api_reader *r, int64_t *root);

// A builder's bytes into the caller's buffer: QORJ_OK with them and a NUL
// when they fit in `capacity`, else QORJ_TOO_SMALL writing nothing; either
// way *length gets their number.
qorj_status copy_out(const string_builder &out, char *buffer, size_t capacity, size_t *length);

// ---- Compiled paths (qorj_paths.cpp, qorj_find.cpp) ---------------------------------------
// A qorj_paths handle is the engine's compiled paths, in their one block.
inline const json_paths *engine_paths(const qorj_paths *paths) { return reinterpret_cast<const json_paths *>(paths); }

// Answers every path of `paths` from one read of the text into values[]
// (none found on any status but QORJ_OK); ends the call (finish).
qorj_status answer_paths(json_text t, qorj_reader *reader, api_reader *r, const json_paths *paths, qorj_value *values);
