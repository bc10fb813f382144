// SPDX-License-Identifier: MIT
/* The few system calls the command makes, the same on POSIX and Windows:
 * files by descriptor, so that a read returns what a pipe holds now and a
 * write reports a closed pipe at once. */
#ifndef QOR_CLI_PLATFORM_H
#define QOR_CLI_PLATFORM_H

#include <stddef.h>

enum { STANDARD_INPUT = 0, STANDARD_OUTPUT = 1 };

/* Texts come in and answers go out byte for byte, and a closed output is a
 * write error (EPIPE) rather than a signal. */
void prepare_standard_streams(void);

/* A descriptor for reading the file at `path`, "-" being standard input;
 * -1 with errno set when it cannot be opened. */
int open_input(const char *path);

/* Closes a descriptor from open_input; standard input stays open. */
void close_input(int fd);

/* Maps the whole of the regular file open on `fd`, read only: 1 with its
 * bytes and size, or 0 when it is not a regular file, is empty, or cannot be
 * mapped (read it instead). The mapping outlives the descriptor. One
 * mapping at a time.
 *
 * A file that another process truncates while it is mapped would end the
 * process with SIGBUS at the first read past its new end (Windows refuses to
 * truncate a mapped file). Instead, the mapping then reads as zero bytes
 * from the page that read fell on to its end, so that the read goes on to
 * its end, and mapping_shrank says so. */
int map_file(int fd, const char **bytes, size_t *size);

/* Whether the file of the mapping in use shrank while it was mapped: what
 * was read of it may then not be the file's. 0 once it is unmapped. */
int mapping_shrank(void);

void unmap_file(const char *bytes, size_t size);

/* Up to `size` bytes into `into`: the count, 0 at the end, -1 with errno. */
ptrdiff_t read_some(int fd, char *into, size_t size);

/* All `size` bytes of `from`: 1, or 0 with errno set. */
int write_all(int fd, const char *from, size_t size);

#endif
