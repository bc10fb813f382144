// SPDX-License-Identifier: MIT
// One libFuzzer target; the build makes one executable per JSON operation
// and names the operation in QOR_FUZZ_OPERATION. A property that fails
// aborts with its description, which libFuzzer reports as a crash.
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/properties.h"
#include "json/engine.h"

namespace {

operation_check checked_operation = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    checked_operation = find_check(QOR_FUZZ_OPERATION);
    if (checked_operation == nullptr) {
        fprintf(stderr, "no check for operation %s\n", QOR_FUZZ_OPERATION);
        abort();
    }
    return 0;
}

// Every input goes through every block kernel the machine can run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    key_and_text input = split_input(data, size);
    for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
        use_block_kernel(kernel);
        if (violation failed = checked_operation(&input.text, &input.key)) {
            fprintf(stderr, "property violated (%s, %s kernel): %s\n", QOR_FUZZ_OPERATION, block_kernel_name(kernel),
                    failed);
            abort();
        }
    }
    return 0;
}
