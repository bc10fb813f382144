// SPDX-License-Identifier: MIT
// The library: its release, its kernels, and the names of its codes.
#include "api/api.h"

// The cursor and answer_paths cast what kind_at gives straight to qorj_kind, so numberings that
// drift apart would report wrong kinds without any error. A kind added to or renumbered in one
// must change in the other, and here.
static_assert(int{QORJ_NULL} == KIND_NULL && int{QORJ_BOOL} == KIND_BOOL && int{QORJ_NUMBER} == KIND_NUMBER &&
                  int{QORJ_STRING} == KIND_STRING && int{QORJ_ARRAY} == KIND_ARRAY && int{QORJ_OBJECT} == KIND_OBJECT,
              "qorj_kind and the engine's kinds are one numbering");

const char *qorj_status_message(qorj_status status) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // status left without a message. A number that is no status falls through to "unknown".
    switch (status) {
    case QORJ_OK: return "ok";
    case QORJ_NOT_JSON: return "not JSON";
    case QORJ_WRONG_KIND: return "not a value of the kind asked for";
    case QORJ_OUT_OF_RANGE: return "a number out of the range asked for";
    case QORJ_TOO_SMALL: return "the buffer is too small";
    case QORJ_BAD_POINTER: return "a malformed JSON Pointer";
    case QORJ_NULL_ARGUMENT: return "NULL where a value is required";
    case QORJ_OUT_OF_MEMORY: return "out of memory";
    }
    return "unknown";
}

// Shares its strings with the message fault_at puts in a qorj_error, so both give the same words
// for a reason.
const char *qorj_reason_message(qorj_reason reason) { return reason_message(reason); }

const char *qorj_version(void) { return QOR_JSON_VERSION_STRING; }

const char *qorj_kernel(void) { return block_kernel_in_use(); }

const char *qorj_kernels(void) { return block_kernels_built(); }

const char *qorj_kind_name(qorj_kind kind) { return kind_name(kind); }
