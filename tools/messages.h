// SPDX-License-Identifier: MIT
/* What the command says on stderr: one line each, "qor-json: SUBJECT:
 * REASON", the subject being what is at fault (an argument, a FILE). Errors
 * set the exit status; the notice and the hints leave it as it is. */
#ifndef QOR_CLI_MESSAGES_H
#define QOR_CLI_MESSAGES_H

#include "json/host.h"

enum { FAILURE_STATUS = 2 }; /* usage errors, unreadable input, failed output */

void complain(const char *subject, const char *reason);

/* complain, then where to read how; gives FAILURE_STATUS. SUBJECT NULL: the
 * reason alone. */
int usage_error(const char *subject, const char *reason);

/* ---- The notice: texts whose answers another reading would change ------- */

/* Texts read, and those among them that the notice is about: in the lenient
 * reading, the ones for which the engine set read_otherwise; in the
 * standard one, those that are not JSON. */
struct tally {
    long long texts;
    long long flagged;
};

/* One line when any text was flagged, else nothing. `subject` names the
 * one input without --lines; NULL with --lines, where lines are counted.
 * `validate`: the standard reading's answers are 0, not empty. */
void report_tally(const struct tally *tally, enum json_reading reading, int validate, const char *subject);

/* ---- Hints: input that is likely not what the user meant ---------------- */

/* When `text` starts with a byte order mark: UTF-16 (which the engine does
 * not read) or UTF-8 (which JSON texts do not carry). */
void hint_byte_order_mark(const char *subject, const rt_string *text);

/* When another value follows the top-level one on a later line (JSON Lines
 * given without --lines). Looks at the text's first 64 KiB only, so that a
 * large text costs nothing. */
void hint_more_values(const char *subject, const rt_string *text);

#endif
