// SPDX-License-Identifier: MIT
// Texts that end where an unreadable page begins. The sanitizers do not see
// the kernels' masked loads, which the processor keeps from reading where
// the mask is clear; a read past such a text faults.
#pragma once
#if defined(__linux__)

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "qor_json.h"

// Calls check(text, bytes) for every start and every end of `document` (a
// few KB at most), each copied to end at an unreadable page: the text then
// ends at every offset of a block, inside every kind of token.
template <typename Check> void at_an_unreadable_page(const std::string &document, Check check) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_LE(document.size(), page);
    void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    char *unreadable = static_cast<char *>(pages) + page;
    ASSERT_EQ(mprotect(unreadable, page, PROT_NONE), 0);
    for (size_t len = 0; len <= document.size(); len++) {
        for (const std::string &bytes : {document.substr(0, len), document.substr(document.size() - len)}) {
            char *start = unreadable - bytes.size();
            memcpy(start, bytes.data(), bytes.size());
            rt_string text{start, static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size())};
            check(&text, bytes);
        }
    }
    munmap(pages, 2 * page);
}

#endif
