// SPDX-License-Identifier: MIT
// The standard reading as a plain parser; see standard.h.
#include "json/reference/standard.h"

#include <string.h>

namespace {

bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cursor over the text. `peek` does no bounds check, so callers test `at_end` first. The grammar
// methods leave p just past what they accepted; after a false p may stand midway, and the parse is
// given up.
struct parser {
    json_text t;
    int64_t p = 0;

    bool at_end() const { return p >= t.len; }
    unsigned char peek() const { return t.data[p]; }
    void skip_ws() {
        while (!at_end() && is_ws(peek())) p++;
    }

    // One UTF-8 character at p, of two bytes or more, well-formed.
    bool utf8_character() {
        unsigned char c = peek();
        int length;
        // Bounds for the second byte, narrowed for four lead bytes: E0 and F0 to refuse overlong
        // forms, ED to refuse surrogates, F4 to stay within U+10FFFF. ED A0 80, which would be
        // U+D800, fails because A0 is above 9F. Leads C0 and C1 could only begin overlong forms,
        // so they match no branch.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (t.len - p < length) return false;
        for (int i = 1; i < length; i++) {
            unsigned char b = t.data[p + i];
            unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
            if (b < lo || b > hi) return false;
        }
        p += length;
        return true;
    }

    // Checks the string without decoding it; p goes from the opening quote to just past the
    // closing one.
    bool string() {
        p++; // the opening quote
        for (;;) {
            if (at_end()) return false;
            unsigned char c = peek();
            if (c == '"') {
                p++;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (t.len - p < 2) return false;
                unsigned char e = t.data[p + 1];
                if (e == 'u') {
                    if (t.len - p < 6) return false;
                    for (int i = 2; i < 6; i++) {
                        if (hex_value(t.data[p + i]) < 0) return false;
                    }
                    p += 6;
                } else if (strchr("\"\\/bfnrt", e) != nullptr && e != 0) {
                    // strchr also finds the terminator of its set, so a zero byte needs the
                    // separate test to be refused.
                    p += 2;
                } else {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!utf8_character()) return false;
            } else {
                p++;
            }
        }
    }

    bool digits() {
        if (at_end() || !is_digit(peek())) return false;
        while (!at_end() && is_digit(peek())) p++;
        return true;
    }

    // Expects a minus or a digit at p, as the caller has checked.
    bool number() {
        if (peek() == '-') p++;
        if (at_end()) return false;
        // A leading zero stands alone. For 012 this accepts the 0 and stops at the 1, which the
        // caller then refuses, being neither separator, closer nor end of text.
        if (peek() == '0') {
            p++;
        } else if (!digits()) {
            return false;
        }
        if (!at_end() && peek() == '.') {
            p++;
            if (!digits()) return false;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            p++;
            if (!at_end() && (peek() == '+' || peek() == '-')) p++;
            if (!digits()) return false;
        }
        return true;
    }

    bool literal(const char *word) {
        size_t n = strlen(word);
        // The length test comes first so that memcmp stays inside the text. What follows the word
        // is left to the caller: truex fails there, at the x.
        if (t.len - p < static_cast<int64_t>(n) || memcmp(t.data + p, word, n) != 0) return false;
        p += static_cast<int64_t>(n);
        return true;
    }
};

// Expects no surrogates, which `decode` replaces beforehand. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void append_utf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The decoded content of a well-formed string whose opening quote is at `start`.
std::string decode(json_text t, int64_t start, int64_t end) {
    // `end` is one past the closing quote, so the loop stops at end - 1 and leaves both quotes
    // out.
    std::string out;
    for (int64_t i = start + 1; i < end - 1; i++) {
        unsigned char c = t.data[i];
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        unsigned char e = t.data[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            uint32_t code = 0;
            for (int k = 1; k <= 4; k++) code = code * 16 + static_cast<uint32_t>(hex_value(t.data[i + k]));
            // Moves i onto the last hex digit. The byte after it is at worst the closing quote, so
            // looking ahead for a second escape stays in range.
            i += 4;
            bool high = code >= 0xD800 && code <= 0xDBFF;
            // A well-formed string holds a whole escape after a backslash.
            if (high && t.data[i + 1] == '\\' && t.data[i + 2] == 'u') {
                uint32_t low = 0;
                for (int k = 3; k <= 6; k++) low = low * 16 + static_cast<uint32_t>(hex_value(t.data[i + k]));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. When the second
                    // escape is no low surrogate, i stays put and that escape is decoded on its
                    // own in the next round.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            // A surrogate left without its partner becomes the replacement character.
            if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
            append_utf8(out, code);
            break;
        }
        default: out += static_cast<char>(e); break;
        }
    }
    return out;
}

// A member's key, its colon and the space around them, from in.p; false
// where they break the grammar.
bool member_key(json_text t, parser &in, std::string *key) {
    if (in.at_end() || in.peek() != '"') return false;
    int64_t key_start = in.p;
    if (!in.string()) return false;
    *key = decode(t, key_start, in.p);
    in.skip_ws();
    if (in.at_end() || in.peek() != ':') return false;
    in.p++;
    in.skip_ws();
    return true;
}

} // namespace

// Values are appended in the order they start, so the root is index 0 and a container precedes its
// items. The early returns leave before `doc.json` is assigned.
standard_document standard_parse(json_text t) {
    standard_document doc;
    parser in{t};
    std::vector<int64_t> open; // containers being filled
    std::string pending_key;   // of the member whose value comes next
    in.skip_ws();
    for (;;) {
        // A value at in.p.
        if (in.at_end()) return doc;
        int64_t start = in.p;
        unsigned char c = in.peek();
        standard_value value{};
        value.start = start;
        bool ok;
        if (c == '{' || c == '[') {
            in.p++;
            value.kind = c == '{' ? KIND_OBJECT : KIND_ARRAY;
            ok = true;
        } else if (c == '"') {
            value.kind = KIND_STRING;
            ok = in.string();
        } else if (c == '-' || is_digit(c)) {
            value.kind = KIND_NUMBER;
            ok = in.number();
        } else if (c == 't' || c == 'f') {
            value.kind = KIND_BOOL;
            ok = in.literal(c == 't' ? "true" : "false");
        } else if (c == 'n') {
            value.kind = KIND_NULL;
            ok = in.literal("null");
        } else {
            ok = false;
        }
        if (!ok) return doc;
        // For a container this is just past the opening bracket; the real end is set when it
        // closes.
        value.end = in.p;
        auto index = static_cast<int64_t>(doc.values.size());
        doc.values.push_back(value);
        // Parents are held by index, since push_back may move the values. `pending_key` is copied
        // here, before a nested object's first key overwrites it, and items and keys grow together
        // so that keys[i] names items[i].
        if (!open.empty()) {
            standard_value &parent = doc.values[static_cast<size_t>(open.back())];
            parent.items.push_back(index);
            if (parent.kind == KIND_OBJECT) parent.keys.push_back(pending_key);
        }
        bool empty_container = false;
        if (value.kind == KIND_OBJECT || value.kind == KIND_ARRAY) {
            open.push_back(index);
            in.skip_ws();
            if (!in.at_end() && in.peek() == (value.kind == KIND_OBJECT ? '}' : ']')) {
                // Goes on to the loop below, so an empty container is closed by the same code as a
                // filled one.
                empty_container = true;
            } else if (value.kind == KIND_OBJECT) {
                // The first key.
                if (!member_key(t, in, &pending_key)) return doc;
                continue;
            } else {
                continue;
            }
        }
        // After a value: separators and closers.
        for (;;) {
            in.skip_ws();
            if (open.empty()) {
                // The root is complete; anything but whitespace after it means the text is not
                // JSON.
                doc.json = in.at_end();
                return doc;
            }
            standard_value &parent = doc.values[static_cast<size_t>(open.back())];
            unsigned char closer = parent.kind == KIND_OBJECT ? '}' : ']';
            if (in.at_end()) return doc;
            if (!empty_container && in.peek() == ',') {
                in.p++;
                in.skip_ws();
                if (parent.kind == KIND_OBJECT && !member_key(t, in, &pending_key)) return doc;
                // A value must follow the comma: in [1,] the bracket starts no value, so the parse
                // ends there.
                break;
            }
            if (in.peek() != closer) return doc;
            in.p++;
            parent.end = in.p;
            // The closed container is now itself a finished value, so the loop goes round to look
            // for what follows it in its own parent.
            open.pop_back();
            empty_container = false;
        }
    }
}

// Drops whitespace outside strings and copies all else as written, so escapes and number spellings
// are kept.
std::string standard_compact(json_text t, const standard_value &value) {
    std::string out;
    bool in_string = false;
    for (int64_t i = value.start; i < value.end; i++) {
        unsigned char c = t.data[i];
        if (in_string) {
            out += static_cast<char>(c);
            // The escaped byte is copied along with its backslash, so that \" does not end the
            // string.
            if (c == '\\') out += static_cast<char>(t.data[++i]);
            else if (c == '"') in_string = false;
        } else if (!is_ws(c)) {
            out += static_cast<char>(c);
            in_string = c == '"';
        }
    }
    return out;
}

std::string standard_decoded(json_text t, const standard_value &value) { return decode(t, value.start, value.end); }

// Gives the index of the value reached, or -1 when the text is not JSON or a step finds nothing;
// with no steps it gives the root.
int64_t standard_follow(const standard_document &doc, const path_step *steps, int64_t count) {
    if (!doc.json) return -1;
    int64_t at = 0;
    for (int64_t s = 0; s < count; s++) {
        const standard_value &v = doc.values[static_cast<size_t>(at)];
        const path_step &step = steps[s];
        int64_t next = -1;
        if (v.kind == KIND_OBJECT && step.key != nullptr) {
            std::string key(step.key, static_cast<size_t>(step.key_len));
            // Stops at the first match, so for {"a":1,"a":2} the key a leads to 1.
            for (size_t i = 0; i < v.keys.size() && next < 0; i++) {
                if (v.keys[i] == key) next = v.items[i];
            }
        } else if (v.kind == KIND_ARRAY && step.index >= 0 && step.index < static_cast<int64_t>(v.items.size())) {
            next = v.items[static_cast<size_t>(step.index)];
        }
        if (next < 0) return -1;
        at = next;
    }
    return at;
}
