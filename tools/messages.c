/* SPDX-License-Identifier: MIT */
#include "messages.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns nothing, so the caller sets the exit status itself, where usage_error hands back the
   status to use. */
void complain(const char *subject, const char *reason) { fprintf(stderr, "qor-json: %s: %s\n", subject, reason); }

int usage_error(const char *subject, const char *reason) {
    if (subject != NULL) fprintf(stderr, "qor-json: %s: %s (see qor-json --help)\n", subject, reason);
    else fprintf(stderr, "qor-json: %s (see qor-json --help)\n", reason);
    /* The process goes on: leaving with this status is up to the caller. */
    return FAILURE_STATUS;
}

void report_fault(const char *file, uint64_t line, size_t column, const char *reason) {
    /* The casts make the arguments match %llu: uint64_t and size_t may be other types on another
       platform, and a mismatch in fprintf is undefined behaviour. */
    fprintf(stderr, "%s:%llu:%llu: %s\n", file, (unsigned long long)line, (unsigned long long)column, reason);
}

/* 1234567 as "1,234,567". */
static const char *with_separators(long long number, char *into, size_t size) {
    char digits[32];
    int len = snprintf(digits, sizeof digits, "%lld", number);
    size_t at = 0;
    /* Each round may add a comma and a digit, and the terminator comes after the loop; `at + 2 <
       size` keeps room for all three, so a small buffer cuts the number short but stays
       terminated. */
    for (int i = 0; i < len && at + 2 < size; i++) {
        /* A comma goes before a digit when the digits left, this one included, are a multiple of
           three: in 1234567 at i = 1 (6 left) and i = 4 (3 left). `i > 0` keeps 123456 from
           starting with one. */
        if (i > 0 && (len - i) % 3 == 0) into[at++] = ',';
        into[at++] = digits[i];
    }
    into[at] = '\0';
    return into;
}

void report_tally(const struct tally *tally, qorj_reading reading, int validate, const char *subject) {
    if (tally->flagged == 0) return;
    int one = tally->flagged == 1;
    /* Tested before `reading`: a call with a subject gets the lenient wording in either reading,
       so the standard reading has to pass NULL. */
    if (subject != NULL) {
        fprintf(stderr,
                "qor-json: %s: may read otherwise as standard JSON (a fraction, an escape such as \\u00e9, "
                "or not JSON); the answer is lenient: drop --lenient to read standard JSON\n",
                subject);
        return;
    }
    char flagged[32], texts[32];
    with_separators(tally->flagged, flagged, sizeof flagged);
    with_separators(tally->texts, texts, sizeof texts);
    /* The noun follows the texts read, the verb the texts flagged: 1 of 1200 gives "1 of 1,200
       lines is not JSON; its answer is empty". */
    const char *lines = tally->texts == 1 ? "line" : "lines";
    if (reading == QORJ_STANDARD) {
        fprintf(stderr, "qor-json: %s of %s %s %s not JSON; %s %s %s\n", flagged, texts, lines, one ? "is" : "are",
                one ? "its answer" : "their answers", one ? "is" : "are", validate ? "0" : "empty");
    } else {
        fprintf(stderr,
                "qor-json: %s of %s %s may read otherwise as standard JSON (a fraction, an escape such as "
                "\\u00e9, or not JSON); %s lenient: drop --lenient to read standard JSON\n",
                flagged, texts, lines, one ? "its answer is" : "their answers are");
    }
}

/* Whether `name` is one of the space-separated `names`. */
static int is_one_of(const char *name, const char *names) {
    size_t len = strlen(name);
    if (len == 0) return 0;
    for (const char *at = names; *at != '\0'; at += strcspn(at, " ")) {
        at += strspn(at, " ");
        /* A word must match in full: looking for "ab" in "abc ab", the first word fails because
           at[2] is 'c', the second ends at the terminator. at[len] is read only after `len` bytes
           matched, so it stays inside the string. */
        if (strncmp(at, name, len) == 0 && (at[len] == ' ' || at[len] == '\0')) return 1;
    }
    return 0;
}

void report_kernel_choice(void) {
    const char *named = getenv("QOR_JSON_KERNEL");
    const char *in_use = qorj_kernel();
    /* Silent when the variable is unset or names the kernel in use. An empty value counts as set,
       and is_one_of finds it in no list. */
    if (named == NULL || strcmp(named, in_use) == 0) return;
    if (is_one_of(named, qorj_kernels())) {
        fprintf(stderr, "qor-json: QOR_JSON_KERNEL=%s is a kernel this processor cannot run; using %s\n", named,
                in_use);
    } else {
        fprintf(stderr, "qor-json: QOR_JSON_KERNEL=%s is not a kernel of this build (%s); using %s\n", named,
                qorj_kernels(), in_use);
    }
}

void hint_byte_order_mark(const char *subject, const char *text, size_t len) {
    /* Plain char may be signed, and then a byte 0xFF would compare as -1 and never equal 0xFF. */
    const unsigned char *bytes = (const unsigned char *)text;
    if (len >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        fprintf(stderr,
                "qor-json: %s: starts with a UTF-16 byte order mark, but JSON is read as UTF-8: "
                "convert it with iconv -f UTF-16 -t UTF-8\n",
                subject);
    } else if (len >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        fprintf(stderr,
                "qor-json: %s: starts with a UTF-8 byte order mark, which a JSON text does not have: "
                "remove it with sed '1s/^\\xEF\\xBB\\xBF//'\n",
                subject);
    }
}

static int is_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

/* strchr also finds the terminator of its string, so a zero byte would pass as the start of a
   value without the first test. */
static int starts_value(char byte) { return byte != '\0' && strchr("{[\"-0123456789tfn", byte) != NULL; }

/* Where the first value of the text's first 64 KiB is followed by more:
 * 1 with that fault. A value that ends inside the window ends there in the
 * whole text too: both readings read left to right and never past its end.
 * The end is the standard reading's where the value is standard JSON (the
 * lenient one ends a record at its first fraction, short of the line's end). */
static int content_after_first_value(const char *text, size_t len, qorj_error *fault) {
    enum { WINDOW = 1 << 16 };
    size_t window = len < WINDOW ? len : WINDOW;
    qorj_reader standard = {QORJ_STANDARD, {0}, 0};
    qorj_reader lenient = {QORJ_LENIENT, {0}, 0};
    qorj_validate(text, window, &standard);
    if (standard.error.reason == QORJ_TRAILING_CONTENT) {
        *fault = standard.error;
        return 1;
    }
    qorj_validate(text, window, &lenient);
    *fault = lenient.error;
    /* `fault` is written even when the result is 0; it describes following content only when the
       result is 1. */
    return lenient.error.reason == QORJ_TRAILING_CONTENT;
}

void hint_more_values(const char *subject, const char *text, size_t len, const qorj_error *fault) {
    qorj_error found;
    if (fault != NULL) found = *fault;
    else if (!content_after_first_value(text, len, &found)) return;
    /* The reason comes first because only this one promises that the offset points at content
       after the value, and so at a byte to look at. */
    if (found.reason != QORJ_TRAILING_CONTENT || !starts_value(text[found.offset])) return;
    /* Between the value and what follows, only whitespace: a line break
     * among it puts what follows on a later line. */
    size_t at = found.offset;
    while (at > 0 && is_space(text[at - 1]) && text[at - 1] != '\n') at--;
    /* The walk back stops at a line feed or at the value's last byte. In "1\n  2" it goes from
       offset 4 to 2, where the byte before is the line feed, and the hint is given; in "1 2" it
       stops behind the 1, and nothing is said. */
    if (at == 0 || text[at - 1] != '\n') return;
    fprintf(stderr,
            "qor-json: %s: another value starts on line %llu: only the first was read; "
            "for JSON Lines (one text per line) use --lines\n",
            subject, (unsigned long long)found.line);
}
