// The streaming engine the operations run: the lenient reading of the
// parser, straight from the text, with no tape, byte by byte. Skipping a
// value finds where it ends; rendering writes its compact JSON on the way.
// structure.cpp reads well-formed stretches faster and hands over here. Open containers are
// one bit each (object or array) on an explicit stack, so depth costs no
// call stack. tests/test_agreement.cpp holds it to the tape's answers.
#include <string.h>

#include "json/json.h"

bool open_kinds::grow() {
    int64_t grown_capacity = capacity * 2;
    size_t bytes = static_cast<size_t>(grown_capacity / 64) * sizeof(uint64_t);
    uint64_t *grown;
    if (words == inline_words) {
        grown = static_cast<uint64_t *>(heap_alloc(bytes));
        if (grown != nullptr) memcpy(grown, inline_words, sizeof inline_words);
    } else {
        grown = static_cast<uint64_t *>(heap_resize(words, bytes));
    }
    if (grown == nullptr) return false;
    words = grown;
    capacity = grown_capacity;
    return true;
}

namespace {

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// End of the digit run of a number starting at `pos` (a '-' or a digit).
inline int64_t number_end(json_text t, int64_t pos) {
    int64_t q = t.data[pos] == '-' ? pos + 1 : pos;
    while (q < t.len && is_digit(t.data[q])) q++;
    return q;
}

// A member key whose opening quote is taken to be at `pos`, and the byte
// taken as ':' after it; gives the position where the value starts.
inline int64_t read_member_key(json_text t, int64_t pos, int64_t *key_start, int64_t *key_end) {
    *key_start = pos + 1;
    *key_end = find_string_end(t.data, t.len, pos + 1);
    int64_t q = find_non_ws(t.data, t.len, *key_end + 1);
    return find_non_ws(t.data, t.len, q + 1);
}

} // namespace

int64_t number_value(json_text t, int64_t pos, int64_t end) {
    bool negative = t.data[pos] == '-';
    uint64_t value = 0;
    for (int64_t q = negative ? pos + 1 : pos; q < end; q++) value = value * 10 + (t.data[q] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

int64_t skip_from(json_text t, skip_step step, int64_t pos, open_kinds *open, int64_t floor) {
    const unsigned char *d = t.data;
    const int64_t len = t.len;
    int64_t p = pos;
    for (;;) {
        if (step == skip_step::at_key) {
            int64_t ks, ke;
            p = read_member_key(t, p, &ks, &ke);
            step = skip_step::at_value;
        }
        if (step == skip_step::at_value && p < len) {
            unsigned char c = d[p];
            if (c == '"') {
                p = find_string_end(d, len, p + 1) + 1;
            } else if (c == '[' || c == '{') {
                int64_t q = find_non_ws(d, len, p + 1);
                if (q < len && d[q] == (c == '[' ? ']' : '}')) {
                    p = q + 1;
                } else {
                    if (!open->push(c == '{')) return -1;
                    p = q;
                    step = c == '[' ? skip_step::at_value : skip_step::at_key;
                    continue;
                }
            } else if (c == '-' || is_digit(c)) {
                p = number_end(t, p);
            } else if (c == 't' || c == 'n') {
                p += 4;
            } else if (c == 'f') {
                p += 5;
            }
        }
        // The value is complete: close the containers it completes.
        step = skip_step::after_value;
        for (;;) {
            if (open->depth == floor) return p;
            int64_t q = find_non_ws(d, len, p);
            if (q < len && d[q] == ',') {
                p = find_non_ws(d, len, q + 1);
                step = open->top_is_object() ? skip_step::at_key : skip_step::at_value;
                break;
            }
            p = q < len ? q + 1 : q;
            open->pop();
        }
    }
}

// ---- Rendering ----------------------------------------------------------------

namespace {

// A number's canonical text is its token when there is no leading zero, no
// "-0", and too few digits to wrap.
inline bool canonical_number(json_text t, int64_t pos, int64_t end) {
    int64_t first = t.data[pos] == '-' ? pos + 1 : pos;
    int64_t digits = end - first;
    if (digits == 0 || digits > 18) return false;
    if (t.data[first] == '0') return digits == 1 && first == pos;
    return true;
}

} // namespace

void write_number(string_builder *out, json_text t, int64_t pos, int64_t end) {
    if (canonical_number(t, pos, end)) {
        put_source(out, t, pos, end - pos);
    } else {
        int_to_string(out, number_value(t, pos, end));
    }
}

void write_string(string_builder *out, body_range body) {
    if (!sb_reserve(out, body.len + 2)) return;
    put_char(out, '"');
    int64_t i = 0;
    for (;;) {
        int64_t run = i + find_care(body.data + i, body.len - i);
        put(out, body.data + i, run - i);
        if (run == body.len) break;
        unsigned char byte = body.data[run];
        i = run + 1;
        if (byte == '\\' && i < body.len) {
            byte = body.data[i++];
            if (byte == 'n') byte = '\n';
            else if (byte == 'r') byte = '\r';
            else if (byte == 't') byte = '\t';
        }
        escape_text(out, &byte, 1);
    }
    put_char(out, '"');
}

namespace {

// Writes the key of a member whose opening quote is taken to be at `pos`,
// and the ':'; gives the position where the value starts.
int64_t write_member_key(string_builder *out, json_text t, int64_t pos) {
    int64_t ks, ke;
    int64_t value = read_member_key(t, pos, &ks, &ke);
    write_string(out, body_of(t, ks, ke));
    put_char(out, ':');
    return value;
}

} // namespace

int64_t render_from(string_builder *out, json_text t, skip_step step, int64_t pos, open_kinds *open,
                    int64_t floor) {
    const unsigned char *d = t.data;
    const int64_t len = t.len;
    int64_t p = pos;
    for (;;) {
        if (out->buf == nullptr) return -1;
        if (step == skip_step::at_key) {
            p = write_member_key(out, t, p);
            step = skip_step::at_value;
        }
        if (step == skip_step::at_value) {
            if (p >= len) {
                put(out, "null", 4);
            } else {
                unsigned char c = d[p];
                if (c == '"') {
                    int64_t end = find_string_end(d, len, p + 1);
                    write_string(out, body_of(t, p + 1, end));
                    p = end + 1;
                } else if (c == '[' || c == '{') {
                    bool is_object = c == '{';
                    int64_t q = find_non_ws(d, len, p + 1);
                    if (q < len && d[q] == (is_object ? '}' : ']')) {
                        put(out, is_object ? "{}" : "[]", 2);
                        p = q + 1;
                    } else {
                        if (!open->push(is_object)) return -1;
                        put_char(out, static_cast<char>(c));
                        p = q;
                        step = is_object ? skip_step::at_key : skip_step::at_value;
                        continue;
                    }
                } else if (c == '-' || is_digit(c)) {
                    int64_t end = number_end(t, p);
                    write_number(out, t, p, end);
                    p = end;
                } else if (c == 't') {
                    put(out, "true", 4);
                    p += 4;
                } else if (c == 'f') {
                    put(out, "false", 5);
                    p += 5;
                } else {
                    put(out, "null", 4);
                    if (c == 'n') p += 4;
                }
            }
        }
        step = skip_step::after_value;
        for (;;) {
            if (open->depth == floor) return out->buf == nullptr ? -1 : p;
            int64_t q = find_non_ws(d, len, p);
            if (q < len && d[q] == ',') {
                put_char(out, ',');
                p = find_non_ws(d, len, q + 1);
                step = open->top_is_object() ? skip_step::at_key : skip_step::at_value;
                break;
            }
            put_char(out, open->top_is_object() ? '}' : ']');
            p = q < len ? q + 1 : q;
            open->pop();
        }
    }
}

// ---- Items of the top-level container ------------------------------------------

item_walk walk_begin(json_text t, int64_t open_pos) {
    item_walk w{t, 0, t.data[open_pos] == '{', false, 0, 0};
    int64_t q = find_non_ws(t.data, t.len, open_pos + 1);
    if (q < t.len && t.data[q] == (w.is_object ? '}' : ']')) return w;
    w.more = true;
    w.pos = w.is_object ? read_member_key(t, q, &w.key_start, &w.key_end) : q;
    return w;
}

void walk_advance(item_walk *w, int64_t value_end) {
    json_text t = w->text;
    int64_t q = find_non_ws(t.data, t.len, value_end);
    w->more = q < t.len && t.data[q] == ',';
    if (!w->more) return;
    int64_t p = find_non_ws(t.data, t.len, q + 1);
    w->pos = w->is_object ? read_member_key(t, p, &w->key_start, &w->key_end) : p;
}

int64_t kind_at(json_text t, int64_t pos) {
    if (pos >= t.len) return KIND_NULL;
    unsigned char c = t.data[pos];
    if (c == '[') return KIND_ARRAY;
    if (c == '{') return KIND_OBJECT;
    if (c == '"') return KIND_STRING;
    if (c == '-' || is_digit(c)) return KIND_NUMBER;
    if (c == 't' || c == 'f') return KIND_BOOL;
    return KIND_NULL;
}

int64_t find_member(json_text t, const rt_string *key) {
    if (key == nullptr || key->len < 0 || (key->data == nullptr && key->len > 0)) return -1;
    int64_t root = find_non_ws(t.data, t.len, 0);
    if (kind_at(t, root) != KIND_OBJECT) return -1;
    open_kinds open;
    // The first match decides, so nothing after it needs reading.
    for (item_walk w = walk_begin(t, root); w.more;) {
        body_range body = body_of(t, w.key_start, w.key_end);
        if (body.len == key->len &&
            (body.len == 0 || memcmp(body.data, key->data, static_cast<size_t>(body.len)) == 0)) {
            return w.pos;
        }
        int64_t end = skip_value(t, w.pos, &open);
        if (end < 0) return -2;
        walk_advance(&w, end);
    }
    return -1;
}
