// SPDX-License-Identifier: MIT
/* What the command says on stderr: one line each. Errors name what is at
 * fault ("qor-json: SUBJECT: REASON", the subject an argument or a FILE)
 * and set the exit status; the fault of a text that is not JSON is given
 * where it lies, as compilers give theirs; the notice and the hints leave
 * the status as it is. */
#ifndef QOR_CLI_MESSAGES_H
#define QOR_CLI_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

#include "qorj.h"

enum { FAILURE_STATUS = 2 }; /* usage errors, unreadable input, failed output */

void complain(const char *subject, const char *reason);

/* complain, then where to read how; gives FAILURE_STATUS. SUBJECT NULL: the
 * reason alone. */
int usage_error(const char *subject, const char *reason);

/* ---- Faults: where and why a text is not JSON ----------------------------- */

/* "FILE:LINE:COLUMN: reason", which editors jump to: `file` as given on the
 * command line, <stdin> for standard input; LINE and COLUMN 1-based, the
 * column in bytes. */
void report_fault(const char *file, uint64_t line, size_t column, const char *reason);

/* ---- The notice: texts whose answers another reading would change ------- */

/* Texts read, and those among them that the notice is about: in the lenient
 * reading, the ones whose reading set lenient_differs; in the standard
 * one, those that are not JSON. */
struct tally {
    long long texts;
    long long flagged;
};

/* One line when any text was flagged, else nothing. Lenient: `subject`
 * names the one input without --lines, NULL with --lines, where lines are
 * counted. Standard: lines are counted, each fault having had its own line.
 * `validate`: the standard reading's answers are 0, not empty. */
void report_tally(const struct tally *tally, qorj_reading reading, int validate, const char *subject);

/* ---- The kernel ------------------------------------------------------------ */

/* One line when QOR_JSON_KERNEL names a kernel that is not in use: one this
 * build does not have, or one the processor cannot run. */
void report_kernel_choice(void);

/* ---- Hints: input that is likely not what the user meant ---------------- */

/* When `text` starts with a byte order mark: UTF-16 (which the engine does
 * not read) or UTF-8 (which JSON texts do not carry). */
void hint_byte_order_mark(const char *subject, const char *text, size_t len);

/* When another value follows the top-level one on a later line (JSON Lines
 * given without --lines). `fault`: where the standard reading found the
 * text not to be JSON (its reason QORJ_NO_FAULT for a JSON text); NULL in
 * the lenient reading, which looks at the text's first 64 KiB only, so that
 * a large text costs nothing. */
void hint_more_values(const char *subject, const char *text, size_t len, const qorj_error *fault);

#endif
