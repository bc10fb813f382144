// SPDX-License-Identifier: MIT
// The reference engine: the node tape, the lenient parser that fills it,
// the renderer that reads it, and the exported JSON operations answered from it,
// step by step as the definition of each operation gives them. The exports
// run the streaming engine instead (json/engine.h); this is what the tests,
// the fuzz targets and the benchmark's memory figures hold it to. It is not
// part of the shipped library.
#pragma once

#include <stdint.h>

#include "json/kinds.h"
#include "json/text.h"
#include "qor_json.h"
#include "runtime/runtime.h"

// ---- Node tape ------------------------------------------------------------
// Flat array of 64-bit slots; the root is node 0. Layouts, by kind in slot 0:
//   null   [0]
//   bool   [1, 0|1]
//   number [2, value]
//   string [3, body start, body end]
//   array  [4, count, 64 element node indices]                (66 slots)
//   object [5, count, 32 x (key start, key end, value node)]  (98 slots)
// A container with more items than its block holds keeps the first
// capacity - 1 in place; its last item position then holds the index of an
// extension block [next block or 0, items...] with room for as many items
// again, and so on. Blocks are reserved zeroed and filled in by index.
constexpr int64_t ARRAY_CAPACITY = 64;
constexpr int64_t OBJECT_CAPACITY = 32;
constexpr int64_t ARRAY_BLOCK = 2 + ARRAY_CAPACITY;
constexpr int64_t OBJECT_BLOCK = 2 + 3 * OBJECT_CAPACITY;

struct node_tape {
    int64_t cap;
    int64_t len;
    int64_t *slots;
};

node_tape *tape_new(void);
void tape_free(node_tape *tape);
// Appends one slot; false (tape unchanged) when the heap refuses.
bool tape_push(node_tape *tape, int64_t value);
// Appends n zero slots and gives the index of the first, or -1 when the heap
// refuses. Grows exactly as n single pushes would.
int64_t tape_reserve(node_tape *tape, int64_t n);

// ---- Parser -----------------------------------------------------------------
int64_t skip_ws(const unsigned char *data, int64_t len, int64_t pos);
int64_t scan_string_end(const unsigned char *data, int64_t len, int64_t pos);

// Node index of the value parsed and the first position after it; node -1
// when the heap refused.
struct parse_result {
    int64_t node;
    int64_t pos;
};

// Parses one value at `pos` onto the tape, with no recursion: any depth is
// fine.
parse_result parse_value(node_tape *tape, json_text text, int64_t pos);

// The per-call frame: a new tape holding the parse of the whole text.
struct json_doc {
    node_tape *tape;
    json_text text;
    int64_t root;
    int64_t end;
};

// False when the heap refused; nothing is then held.
bool doc_parse(json_doc *doc, const rt_string *text);
void doc_release(json_doc *doc);

// ---- Reading containers -------------------------------------------------------
// Slot holding item i of the container at `node` (the element index of an
// array, the first of a member's three slots of an object); i < count.
int64_t item_slot(const node_tape *tape, int64_t node, int64_t i);

// Walks a container's items in order, across extension blocks.
struct item_cursor {
    int64_t next;      // slot of the next item
    int64_t left;      // items left in the current block
    int64_t link;      // slot holding the index of the next block
    int64_t width;     // slots per item
    int64_t per_block; // items per extension block
};

item_cursor items_begin(const node_tape *tape, int64_t node);
int64_t items_next(const node_tape *tape, item_cursor *cursor);

// Value node of the first member of the object at `node` whose raw key bytes
// equal `key`, or -1.
int64_t member_lookup(const json_doc *doc, int64_t node, const rt_string *key);

// ---- Rendering -------------------------------------------------------------
// Each appends to `out`, which is dead (null buf) if the heap refused.
// render_node writes a whole subtree, containers' items and members included.
void render_node(string_builder *out, const node_tape *tape, int64_t node, json_text text);
void unescape_text(string_builder *out, const unsigned char *body, int64_t n);
void escape_text(string_builder *out, const unsigned char *bytes, int64_t n);
void int_to_string(string_builder *out, int64_t value);

// ---- The exported JSON operations answered from the tape ---------------------
// Same arguments and answers as the qor_json_* exports.
int64_t tape_json_validate(const rt_string *text);
rt_string *tape_json_stringify(const rt_string *text);
rt_string *tape_json_type(const rt_string *text);
int64_t tape_json_count(const rt_string *text);
int64_t tape_json_array_len(const rt_string *text);
int64_t tape_json_object_len(const rt_string *text);
int64_t tape_json_has_key(const rt_string *text, const rt_string *key);
int64_t tape_json_get_number(const rt_string *text, const rt_string *key);
int64_t tape_json_get_bool(const rt_string *text, const rt_string *key);
rt_string *tape_json_get(const rt_string *text, const rt_string *key);
rt_string *tape_json_get_string(const rt_string *text, const rt_string *key);
rt_string *tape_json_array_get(const rt_string *text, int32_t index);
