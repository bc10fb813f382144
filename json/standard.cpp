// SPDX-License-Identifier: MIT
// The standard reading's single values; see standard.h.
#include "json/lexical.h"
#include "json/standard.h"

namespace {

// Bytes that end a scalar run: whitespace, structurals and quotes.
bool ends_run(unsigned char c) {
    switch (c) {
    case ' ': case '\t': case '\n': case '\r': case ',': case ':': case '[': case ']': case '{': case '}': case '"':
        return true;
    default: return false;
    }
}

// Gives pos itself when the byte there already ends a run, and t.len when no such byte follows.
int64_t run_end(json_text t, int64_t pos) {
    while (pos < t.len && !ends_run(t.data[pos])) pos++;
    return pos;
}

// Whether `n` bytes are well-formed UTF-8.
bool well_formed_utf8(const unsigned char *b, int64_t n) {
    for (int64_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            i++;
            continue;
        }
        utf8_lead lead = utf8_lead_of(b[i]);
        // The length test comes before b[i + 1] is read, so a character cut off by the end is
        // refused without reading past it. The second byte has a range set by the lead: ED A0 80,
        // a surrogate, fails because A0 is above 9F.
        if (lead.length == 0 || n - i < lead.length || b[i + 1] < lead.low || b[i + 1] > lead.high) return false;
        for (int64_t k = 2; k < lead.length; k++) {
            if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
        }
        i += lead.length;
    }
    return true;
}

// A string body that both readings decode alike, and that is standard.
bool string_reads_alike(body_range body) {
    for (int64_t i = 0; i < body.len; i++) {
        unsigned char c = body.data[i];
        if (c < 0x20) return false;
        if (c == '\\') {
            if (i + 1 >= body.len) return false;
            // Steps over the letter as well, so the second backslash of a pair does not start
            // another escape.
            unsigned char letter = body.data[++i];
            if (letter != '"' && letter != '\\' && letter != '/' && letter != 'n' && letter != 'r' && letter != 't') {
                return false;
            }
        }
    }
    return well_formed_utf8(body.data, body.len);
}

} // namespace

// A literal's length follows from its first letter alone, so the text must already have been
// checked. A pos at or past the end comes back unchanged.
int64_t standard_scalar_end(json_text t, int64_t pos) {
    if (pos >= t.len) return pos;
    switch (t.data[pos]) {
    case '"': return find_string_end(t.data, t.len, pos + 1) + 1;
    case 't':
    case 'n': return pos + 4;
    case 'f': return pos + 5;
    default: return run_end(t, pos);
    }
}

void write_standard_string(string_builder *out, body_range body) {
    auto emit = [out](unsigned char byte) { put_char(out, static_cast<char>(byte)); };
    for (int64_t i = 0; i < body.len;) {
        // Plain stretches are copied whole and only escapes go byte by byte. In the six bytes
        // ab\ncd, two are copied, the escape at 2 resumes at 4, and the last two follow.
        const void *backslash = memchr(body.data + i, '\\', static_cast<size_t>(body.len - i));
        int64_t plain_end = backslash == nullptr ? body.len : static_cast<const unsigned char *>(backslash) - body.data;
        put(out, body.data + i, plain_end - i);
        if (plain_end == body.len) break;
        i = decode_escape(body.data, body.len, plain_end, emit);
    }
}

bool scalar_reads_alike(json_text t, int64_t pos) {
    if (pos >= t.len) return false;
    unsigned char c = t.data[pos];
    if (c == '[' || c == '{') return true;
    if (c == '"') {
        int64_t end = find_string_end(t.data, t.len, pos + 1);
        return end < t.len && string_reads_alike(body_of(t, pos + 1, end));
    }
    int64_t end = run_end(t, pos);
    const unsigned char *run = t.data + pos;
    // The whole run is measured, so nullx has length 5 against 4 and does not read alike.
    if (c == 't' || c == 'f' || c == 'n') return end - pos == literal_of(c).len && literal_spelt_out(run, end - pos);
    return canonical_number(run, end - pos);
}
