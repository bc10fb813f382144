// SPDX-License-Identifier: MIT
// The C++ wrapper (qorj.hpp), compiled as C++17 and linked with the shared
// library: what it owns is released (the sanitizer build's leak check),
// moves leave nothing behind, and its answers are the C API's.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorj.hpp"

// Exercises the wrapper's owning types by moving them and then checking both ends: the source must
// be empty and the new owner must still work. Searches follow one path: compiled paths or inline
// steps go in with the text, offsets and lengths come out, and span cuts them from that same text
// for the as_ functions. The answers hold positions, not characters, so the text has to stay alive
// and be the one that was searched.
static_assert(__cplusplus == 201703L, "the wrapper is held to C++17");

namespace {

using namespace std::string_view_literals;

TEST(ApiCpp, PathsFindAndValues) {
    qorj::paths fields{"/id", "/user/name", "/tags", "/missing"};
    ASSERT_TRUE(fields.ok());
    ASSERT_EQ(fields.size(), 4u);
    // After the move the four compiled paths belong to moved, and fields reports itself as not ok
    // with size 0.
    qorj::paths moved = std::move(fields);
    EXPECT_FALSE(fields.ok());
    EXPECT_EQ(fields.size(), 0u);
    const std::string_view text = R"({"id":12,"user":{"name":"Ada \u00e9"},"tags":["a","b"],"ok":true})";
    // find writes one value per path, in path order, so the array needs moved.size() entries.
    std::vector<qorj_value> values(moved.size());
    qorj::reader reader;
    ASSERT_EQ(qorj::find(text, moved, values.data(), reader), QORJ_OK);
    EXPECT_EQ(qorj::as_int64(qorj::span(text, values[0])), 12);
    EXPECT_EQ(qorj::as_double(qorj::span(text, values[0])), 12.0);
    EXPECT_EQ(qorj::as_string(qorj::span(text, values[1])), "Ada \xc3\xa9");
    EXPECT_EQ(qorj::items(qorj::span(text, values[2])), 2u);
    // A path that matches nothing does not make find fail; its span is simply empty.
    EXPECT_EQ(qorj::span(text, values[3]), "");
    EXPECT_EQ(qorj::as_int64(qorj::span(text, values[1])), std::nullopt);
    // A step is a key, the key's length and an index; -1 marks a step that is not an index.
    EXPECT_EQ(qorj::find_path(text, {{"ok", 2, -1}}).has_value(), true);
    EXPECT_EQ(qorj::as_bool(qorj::span(text, *qorj::find_path(text, {{"ok", 2, -1}}))), true);
    EXPECT_EQ(qorj::find_path(text, {{"no", 2, -1}}), std::nullopt);

    qorj::paths bad{"/a", "b"};
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.status(), QORJ_BAD_POINTER);
    // "b" lacks the leading slash, and bad() gives its position in the list, 1.
    EXPECT_EQ(bad.bad(), 1u);
    qorj::paths steps(std::vector<std::vector<qorj_step>>{{{"user", 4, -1}, {"name", 4, -1}}});
    ASSERT_TRUE(steps.ok());
    qorj_value name;
    ASSERT_EQ(qorj::find(text, steps, &name), QORJ_OK);
    // Both routes to the name reach the same opening quote, at byte 24 of the text.
    EXPECT_EQ(name.offset, values[1].offset);
}

TEST(ApiCpp, ReaderMinifiedAndCursor) {
    qorj::reader reader;
    EXPECT_EQ(qorj::validate("[1, 2", reader), QORJ_NOT_JSON);
    EXPECT_EQ(reader.error().reason, QORJ_END_IN_CONTAINER);
    // The text is 5 bytes long, so a container cut off by the end is reported one past it, at
    // column 6.
    EXPECT_EQ(reader.error().column, 6u);
    std::optional<qorj::minified> compact = qorj::minify(" { \"a\" : [ 1 , 2 ] } ");
    ASSERT_TRUE(compact.has_value());
    EXPECT_EQ(compact->view(), R"({"a":[1,2]})");
    qorj::minified taken = std::move(*compact);
    // The optional still holds an object after the move; what it holds is an empty minified.
    EXPECT_EQ(compact->view(), "");
    EXPECT_STREQ(taken.c_str(), R"({"a":[1,2]})");
    EXPECT_EQ(qorj::minify("[1,]"), std::nullopt);

    qorj::reader lenient(QORJ_LENIENT);
    EXPECT_EQ(qorj::as_int64("1.5", lenient), 1);
    EXPECT_TRUE(lenient.lenient_differs());

    qorj::cursor members(R"({"a":1,"b":[true]})");
    ASSERT_EQ(members.status(), QORJ_OK);
    std::vector<std::pair<std::string, std::string>> got;
    while (std::optional<qorj::item> item = members.next()) got.emplace_back(*item->key, item->value);
    // Keys come as they are written in the text, with their quotes, not decoded.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"\"a\"", "1"}, {"\"b\"", "[true]"}}));
    qorj::cursor scalar("7");
    EXPECT_EQ(scalar.status(), QORJ_WRONG_KIND);
    EXPECT_EQ(scalar.next(), std::nullopt);
}

TEST(ApiCpp, LinesAndTable) {
    const std::string_view buffer = "{\"id\":1}\r\noops\n{\"id\":3}"sv;
    std::vector<std::pair<uint64_t, std::string>> got;
    for (qorj::line line : qorj::lines(buffer)) got.emplace_back(line.number, line.text);
    EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::string>>{{1, "{\"id\":1}"}, {2, "oops"}, {3, "{\"id\":3}"}}));
    qorj::paths id{"/id"};
    qorj::table table(buffer, QORJ_STANDARD, id);
    ASSERT_EQ(table.status(), QORJ_OK);
    EXPECT_EQ(table.rows(), 3u);
    EXPECT_EQ(table.bad_rows(), 1u);
    // Cells count from the start of the buffer, not of their line: the 3 is at byte 10 + 5 + 6 =
    // 21.
    EXPECT_EQ(qorj::span(buffer, table.cell(2, 0)), "3");
    EXPECT_EQ(table.error(1).reason, QORJ_EXPECTED_VALUE);
    qorj::table moved = std::move(table);
    EXPECT_EQ(table.rows(), 0u);
    EXPECT_EQ(moved.rows(), 3u);
}

} // namespace
