// SPDX-License-Identifier: MIT
/* The paths a request asks qorj_find for, compiled once per run. */
#ifndef QOR_CLI_PATHS_H
#define QOR_CLI_PATHS_H

#include "arguments.h"
#include "qorj.h"

/* Every -p POINTER, else the KEY or the INDEX as one step, else the empty
 * path (the top-level value); yours to release with qorj_paths_free. NULL
 * after the message (one line on stderr) for a malformed pointer, before
 * any input is read, or when the heap refused. */
qorj_paths *compile_paths(const struct request *request);

#endif
