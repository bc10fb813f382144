// SPDX-License-Identifier: MIT
// Members whose miss answer is also a real value: the library's exports
// answer a missing member and a number member 0 both with 0, and a missing
// member and a string member "" both with an empty record. The extension is
// built with the engine, whose one-pass entries tell them apart.
//
// Both run without the GIL: they touch no Python object.
#pragma once

#include <stdint.h>

#include "qor_json.h"

enum class member_lookup { found, missing, out_of_memory };

// The integer value of the first member with `key`, when it is a number.
member_lookup member_number(const rt_string *text, const rt_string *key, int64_t *value);

// The decoded content of the first member with `key`, when it is a string;
// `*value` is then a new record, the caller's to release.
member_lookup member_string(const rt_string *text, const rt_string *key, rt_string **value);
