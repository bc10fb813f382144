// SPDX-License-Identifier: MIT
// All twenty exports from eight threads at once, on shared inputs: the
// answers stay exact and each thread's guard state stays its own. The C
// API's calls likewise, with one set of compiled paths shared by all.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qorj.h"
#include "support.h"

namespace {

TEST(Threads, EveryExportFromEightThreadsAtOnce) {
    std::string big = "{";
    // Each member is an array of its number and a string with an escape, such as
    // "k150":[150,"s\t"]. With flag the object has 201 members.
    for (int i = 0; i < 200; i++) big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + ",\"s\\t\"]";
    big += ",\"flag\":true}";
    const text_record shared_text(big);
    const text_record shared_key("k150");
    const text_record flag_key("flag");
    std::atomic<int> failures{0};

    // Workers only add to an atomic counter, and the main thread asserts after the joins. The
    // shared records are read by all; own is made and freed within each round.
    auto work = [&] {
        for (int round = 0; round < 200; round++) {
            bool ok = true;
            // With &= every call runs even after a wrong answer, so a failing round still frees
            // its record and closes its guard.
            ok &= qor_ffi_begin() == 0;
            rt_string *own = qor_ffi_cstr_to_string("[1,2,{\"x\":\"y\"}]");
            ok &= qor_json_validate(shared_text.get()) == 1;
            // 403 is 1 for the object plus 201 keys and 201 values; what lies inside the nested
            // arrays is not counted.
            ok &= qor_json_count(shared_text.get()) == 403;
            ok &= qor_json_object_len(shared_text.get()) == 201;
            ok &= qor_json_array_len(own) == 3;
            ok &= qor_json_has_key(shared_text.get(), shared_key.get()) == 1;
            // k150 holds an array, so the number asked for is 0. Likewise get_string below is
            // empty because own is an array and has no keys.
            ok &= qor_json_get_number(shared_text.get(), shared_key.get()) == 0;
            ok &= qor_json_get_bool(shared_text.get(), flag_key.get()) == 1;
            ok &= take(qor_json_get(shared_text.get(), shared_key.get())) == "[150,\"s\\t\"]";
            ok &= take(qor_json_get_string(own, shared_key.get())).empty();
            ok &= take(qor_json_array_get(own, 2)) == "{\"x\":\"y\"}";
            ok &= take(qor_json_type(own)) == "array";
            ok &= take(qor_json_stringify(own)) == "[1,2,{\"x\":\"y\"}]";
            ok &= std::string(qor_ffi_string_data(own), static_cast<size_t>(qor_ffi_string_len(own))) ==
                  "[1,2,{\"x\":\"y\"}]";
            qor_ffi_free_string(own);
            ok &= qor_ffi_has_error() == 0;
            ok &= qor_ffi_error_message()[0] == '\0';
            qor_ffi_end();
            if (!ok) failures++;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) threads.emplace_back(work);
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, OneSetOfCompiledPathsFromEightThreadsAtOnce) {
    std::string lines;
    // Line numbers start at 1, so line i + 1 has id i. The stray x lands on i = 7, 57, 107, 157,
    // 207 and 257: six bad lines of 300.
    for (int i = 0; i < 300; i++) {
        lines += "{\"id\":" + std::to_string(i) + ",\"user\":{\"name\":\"n\\u00e9" + std::to_string(i) + "\"}}" +
                 (i % 50 == 7 ? "x" : "") + "\r\n";
    }
    const char *pointers[] = {"/id", "/user/name"};
    qorj_paths *paths = nullptr;
    // Compiled once, before any thread starts, and only read by the workers from then on.
    ASSERT_EQ(qorj_paths_new(pointers, nullptr, 2, &paths, nullptr), QORJ_OK);
    std::atomic<int> failures{0};
    auto work = [&] {
        for (int round = 0; round < 10; round++) {
            qorj_lines cursor;
            qorj_lines_start(&cursor, lines.data(), lines.size());
            const char *line;
            size_t len;
            uint64_t number;
            bool ok = true;
            while (qorj_lines_next(&cursor, &line, &len, &number)) {
                // A new reader for each line, so the error of a bad line cannot be taken for one
                // of the next.
                qorj_reader reader{QORJ_STANDARD, {}, 0};
                qorj_value values[2];
                int64_t id = -1;
                char name[32];
                size_t name_len = 0;
                bool bad = (number - 1) % 50 == 7;
                // Both values stand before the stray x, yet the line is refused: the find answers
                // for the whole line, not just up to the last value. The values of a bad line are
                // not used.
                ok &= qorj_find(line, len, &reader, paths, values) == (bad ? QORJ_NOT_JSON : QORJ_OK);
                if (bad) {
                    ok &= reader.error.reason == QORJ_TRAILING_CONTENT;
                    continue;
                }
                // Offsets count from the start of the line, not from the start of all the lines.
                ok &= qorj_as_int64(line + values[0].offset, values[0].length, &reader, &id) == QORJ_OK &&
                      id == static_cast<int64_t>(number - 1);
                ok &= qorj_as_string(line + values[1].offset, values[1].length, &reader, name, sizeof name, &name_len) ==
                          QORJ_OK &&
                      std::string(name, name_len) == "n\xc3\xa9" + std::to_string(number - 1);
            }
            // The same lines through the table call: bad lines still take a row, so there are 300
            // rows and 6 of them bad.
            qorj_table table;
            ok &= qorj_table_fill(lines.data(), lines.size(), QORJ_STANDARD, paths, &table) == QORJ_OK &&
                  table.rows == 300 && table.bad_rows == 6;
            qorj_table_free(&table);
            if (!ok) failures++;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) threads.emplace_back(work);
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Freed only after the joins, since the workers use the paths until they end.
    qorj_paths_free(paths);
}

TEST(Threads, ErrorMessagesArePerThread) {
    // Sized up front, so that each thread writes an element of its own and the vector never moves
    // under them.
    std::vector<const char *> pointers(8);
    std::vector<std::thread> threads;
    std::atomic<int> arrived{0};
    // All stay alive until all have asked, so no thread's storage is reused.
    for (int i = 0; i < 8; i++) {
        // i is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            pointers[i] = qor_ffi_error_message();
            arrived++;
            while (arrived.load() < 8) std::this_thread::yield();
        });
    }
    for (auto &t : threads) t.join();
    // The threads have ended by now, so the pointers are only compared and never read through.
    for (int i = 0; i < 8; i++) {
        for (int j = i + 1; j < 8; j++) EXPECT_NE(pointers[i], pointers[j]);
    }
}

} // namespace
