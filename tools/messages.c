/* SPDX-License-Identifier: MIT */
#include "messages.h"

#include <stdio.h>
#include <string.h>

void complain(const char *subject, const char *reason) { fprintf(stderr, "qor-json: %s: %s\n", subject, reason); }

int usage_error(const char *subject, const char *reason) {
    if (subject != NULL) fprintf(stderr, "qor-json: %s: %s (see qor-json --help)\n", subject, reason);
    else fprintf(stderr, "qor-json: %s (see qor-json --help)\n", reason);
    return FAILURE_STATUS;
}

/* 1234567 as "1,234,567". */
static const char *with_separators(long long number, char *into, size_t size) {
    char digits[32];
    int len = snprintf(digits, sizeof digits, "%lld", number);
    size_t at = 0;
    for (int i = 0; i < len && at + 2 < size; i++) {
        if (i > 0 && (len - i) % 3 == 0) into[at++] = ',';
        into[at++] = digits[i];
    }
    into[at] = '\0';
    return into;
}

void report_tally(const struct tally *tally, enum json_reading reading, int validate, const char *subject) {
    if (tally->flagged == 0) return;
    int one = tally->flagged == 1;
    const char *what = reading == JSON_STANDARD ? validate ? "0" : "empty" : "lenient";
    if (subject != NULL && reading == JSON_STANDARD) {
        fprintf(stderr, "qor-json: %s: not JSON; the answer is %s\n", subject, what);
    } else if (subject != NULL) {
        fprintf(stderr,
                "qor-json: %s: may read otherwise as standard JSON (a fraction, an escape such as \\u00e9, "
                "or not JSON); the answer is lenient: --strict reads standard JSON\n",
                subject);
    } else {
        char flagged[32], texts[32];
        with_separators(tally->flagged, flagged, sizeof flagged);
        with_separators(tally->texts, texts, sizeof texts);
        const char *lines = tally->texts == 1 ? "line" : "lines";
        if (reading == JSON_STANDARD) {
            fprintf(stderr, "qor-json: %s of %s %s %s not JSON; %s %s %s\n", flagged, texts, lines,
                    one ? "is" : "are", one ? "its answer" : "their answers", one ? "is" : "are", what);
        } else {
            fprintf(stderr,
                    "qor-json: %s of %s %s may read otherwise as standard JSON (a fraction, an escape such as "
                    "\\u00e9, or not JSON); %s lenient: --strict reads standard JSON\n",
                    flagged, texts, lines, one ? "its answer is" : "their answers are");
        }
    }
}

void hint_byte_order_mark(const char *subject, const rt_string *text) {
    const unsigned char *bytes = (const unsigned char *)text->data;
    if (text->len >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        fprintf(stderr,
                "qor-json: %s: starts with a UTF-16 byte order mark, but JSON is read as UTF-8: "
                "convert it with iconv -f UTF-16 -t UTF-8\n",
                subject);
    } else if (text->len >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        fprintf(stderr,
                "qor-json: %s: starts with a UTF-8 byte order mark, which a JSON text does not have: "
                "remove it with sed '1s/^\\xEF\\xBB\\xBF//'\n",
                subject);
    }
}

static int is_space(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

static int starts_value(unsigned char byte) {
    return strchr("{[\"-0123456789tfn", byte) != NULL && byte != '\0';
}

void hint_more_values(const char *subject, const rt_string *text) {
    enum { WINDOW = 1 << 16 };
    /* A value that ends inside the window ends there in the whole text too:
     * both readings read left to right and never past its end. The end is
     * the standard reading's where the value is standard JSON (the lenient
     * one ends a record at its first fraction, short of the line's end). */
    rt_string window = {text->data, text->len < WINDOW ? text->len : WINDOW, 0};
    const unsigned char *bytes = (const unsigned char *)window.data;
    int64_t root = 0;
    while (root < window.len && is_space(bytes[root])) root++;
    if (root == window.len) return;
    struct json_reader standard = {JSON_STANDARD, 0};
    int64_t end = json_value_end(&window, &standard, root);
    if (end < 0) {
        struct json_reader lenient = {JSON_LENIENT, 0};
        end = json_value_end(&window, &lenient, root);
    }
    if (end < 0 || end >= window.len) return;
    long long line = 1;
    for (int64_t i = 0; i < end; i++) line += bytes[i] == '\n';
    int64_t next = end;
    int line_break = 0;
    for (; next < window.len && is_space(bytes[next]); next++) {
        if (bytes[next] == '\n') line++, line_break = 1;
    }
    if (next == window.len || !line_break || !starts_value(bytes[next])) return;
    fprintf(stderr,
            "qor-json: %s: another value starts on line %lld: only the first was read; "
            "for JSON Lines (one text per line) use --lines\n",
            subject, line);
}
