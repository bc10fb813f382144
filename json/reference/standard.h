// SPDX-License-Identifier: MIT
// The standard reading (RFC 8259) as a plain parser: a text becomes a tree
// of values, or is not JSON. What the engine's standard reading is tested
// against, written from the grammar alone, byte by byte, with no shared
// code; part of the reference library, never of the shipped one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "json/kinds.h"
#include "json/path_steps.h"
#include "json/text.h"

struct standard_value {
    int64_t kind;                  // KIND_*
    int64_t start, end;            // its bytes in the text
    std::vector<int64_t> items;    // an array's elements, an object's member values
    std::vector<std::string> keys; // an object's decoded keys, in order
};

struct standard_document {
    bool json = false;                 // the text is one value with only whitespace around it
    std::vector<standard_value> values; // values[0] is the top-level value
};

// Parses a whole text; nesting costs no call stack.
standard_document standard_parse(json_text text);

// A value's bytes without the whitespace outside strings.
std::string standard_compact(json_text text, const standard_value &value);

// A string value's decoded content: every escape, a surrogate pair to its
// code point, a lone surrogate as U+FFFD, in UTF-8.
std::string standard_decoded(json_text text, const standard_value &value);

// The value a path reaches, step by step (the first member with a key
// decides; a step with both a key and an index takes the one the container
// asks for), or -1.
int64_t standard_follow(const standard_document &doc, const path_step *steps, int64_t count);
