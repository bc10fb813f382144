/* SPDX-License-Identifier: MIT */
/* qor-count FILE OPERATION CALLS: reads FILE and calls OPERATION (validate
 * or stringify) CALLS times, for bench/instructions/run.sh, which counts
 * the instructions of a run with CALLS = 0 and one with CALLS = 1 and takes
 * the difference: the instructions of one call, whatever the process does
 * around it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qor_json.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: qor-count FILE validate|stringify CALLS\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (f == NULL) {
        perror(argv[1]);
        return 1;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *bytes = malloc((size_t)size + 1);
    if (bytes == NULL || fread(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    rt_string text = {bytes, size, size};
    int stringify = strcmp(argv[2], "stringify") == 0;
    long calls = strtol(argv[3], NULL, 10);
    int64_t answers = 0;
    for (long i = 0; i < calls; i++) {
        if (stringify) {
            rt_string *out = qor_json_stringify(&text);
            answers += out->len;
            qor_ffi_free_string(out);
        } else {
            answers += qor_json_validate(&text);
        }
    }
    printf("%lld\n", (long long)answers);
    free(bytes);
    return 0;
}
