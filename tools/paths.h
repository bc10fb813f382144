// SPDX-License-Identifier: MIT
/* The paths a request asks json_find for, compiled once per run. */
#ifndef QOR_CLI_PATHS_H
#define QOR_CLI_PATHS_H

#include <stdint.h>

#include "arguments.h"
#include "json/host.h"

/* Every -p POINTER, else the KEY or the INDEX as one step, else the empty
 * path (the top-level value); *count says how many. NULL after the message
 * (one line on stderr) for a malformed pointer, before any input is read,
 * or when the heap refused. */
struct json_paths *compile_paths(const struct request *request, int64_t *count);

#endif
