// SPDX-License-Identifier: MIT
// Where and why a text is not JSON: a careful second read, byte by byte, of
// a text the block walk refused, so that valid texts cost nothing more. It
// reads as the standard reading does (RFC 8259) and stops at the first byte
// that cannot continue any JSON text.
#pragma once

#include <stdint.h>

#include "json/text.h"
#include "qorj.h"

// Where a text stops being the beginning of any JSON text, and why.
struct json_fault {
    // The first byte that cannot continue any JSON text: text[0, offset) is
    // the beginning of some JSON text and text[0, offset + 1) is not. The
    // length when the text ends too early, or is JSON.
    int64_t offset;
    qorj_reason reason; // QORJ_NO_FAULT (offset = length) when the text is JSON
};

// Reads the text as standard JSON to where it stops being the beginning of
// any JSON text, into *fault; reads no byte past `text.len`, in time linear
// in it, at any depth. False, *fault untouched, when the heap refused (the
// open containers past the first 1024 levels are kept on the heap).
bool standard_fault(json_text text, json_fault *fault);
