// SPDX-License-Identifier: MIT
//
// qorj.hpp: the C API of qorj.h for C++17, header-only. Texts are
// std::string_view (their bytes stay yours, as in C); what the library
// allocates is held by a class that releases it (paths, minified, table);
// answers that may be missing are std::optional, the reason then in the
// reader's error or the status. Nothing throws.
//
//   qorj::paths fields({"/id", "/user/name"});
//   qorj::reader reader;                       // standard reading
//   std::vector<qorj_value> values(fields.size());
//   for (qorj::line line : qorj::lines(buffer)) {
//       if (qorj::find(line.text, fields, values.data(), reader) != QORJ_OK) {
//           report(line.number, reader.error());   // where and why it is not JSON
//           continue;
//       }
//       std::optional<int64_t> id = qorj::as_int64(qorj::span(line.text, values[0]));
//   }
#ifndef QORJ_HPP
#define QORJ_HPP

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorj.h"

namespace qorj {

// A reading and what it met; converts to the qorj_reader * the calls take.
class reader {
  public:
    explicit reader(qorj_reading reading = QORJ_STANDARD) : reader_{reading, {}, 0} {}
    operator qorj_reader *() { return &reader_; }
    const qorj_error &error() const { return reader_.error; }
    bool lenient_differs() const { return reader_.lenient_differs != 0; }

  private:
    qorj_reader reader_;
};

// The bytes a value found spans in its text; empty when not found.
inline std::string_view span(std::string_view text, const qorj_value &value) {
    return value.found ? text.substr(value.offset, value.length) : std::string_view();
}

// Compiled paths, released with the object; moves, never copies.
class paths {
  public:
    paths() = default;
    // JSON Pointers: ok() tells whether they compiled, bad() which did not.
    paths(std::initializer_list<std::string_view> pointers) { compile(pointers.begin(), pointers.size()); }
    explicit paths(const std::vector<std::string_view> &pointers) { compile(pointers.data(), pointers.size()); }
    explicit paths(const std::vector<std::string> &pointers) {
        std::vector<std::string_view> views(pointers.begin(), pointers.end());
        compile(views.data(), views.size());
    }
    // Paths given as steps: steps[i] is path i.
    explicit paths(const std::vector<std::vector<qorj_step>> &steps) {
        std::vector<const qorj_step *> starts;
        std::vector<size_t> counts;
        for (const std::vector<qorj_step> &path : steps) {
            starts.push_back(path.data());
            counts.push_back(path.size());
        }
        status_ = qorj_paths_from_steps(starts.data(), counts.data(), steps.size(), &paths_);
    }
    paths(paths &&other) noexcept : paths_(other.paths_), status_(other.status_), bad_(other.bad_) {
        other.paths_ = nullptr;
    }
    paths &operator=(paths &&other) noexcept {
        if (this != &other) {
            qorj_paths_free(paths_);
            paths_ = other.paths_;
            status_ = other.status_;
            bad_ = other.bad_;
            other.paths_ = nullptr;
        }
        return *this;
    }
    paths(const paths &) = delete;
    paths &operator=(const paths &) = delete;
    ~paths() { qorj_paths_free(paths_); }

    bool ok() const { return paths_ != nullptr; }
    qorj_status status() const { return status_; }
    // The pointer that is malformed, when status() is QORJ_BAD_POINTER.
    size_t bad() const { return bad_; }
    size_t size() const { return qorj_paths_count(paths_); }
    const qorj_paths *get() const { return paths_; }

  private:
    void compile(const std::string_view *pointers, size_t count) {
        std::vector<const char *> starts;
        std::vector<size_t> lengths;
        for (size_t i = 0; i < count; i++) {
            starts.push_back(pointers[i].data());
            lengths.push_back(pointers[i].size());
        }
        status_ = qorj_paths_new(starts.data(), lengths.data(), count, &paths_, &bad_);
    }

    qorj_paths *paths_ = nullptr;
    qorj_status status_ = QORJ_NULL_ARGUMENT;
    size_t bad_ = 0;
};

// ---- Whole texts ---------------------------------------------------------------

inline qorj_status validate(std::string_view text, qorj_reader *reader = nullptr) {
    return qorj_validate(text.data(), text.size(), reader);
}

// A minified copy the library made, released with the object.
class minified {
  public:
    minified() = default;
    // Takes over what qorj_minify_alloc made.
    minified(char *bytes, size_t length) : bytes_(bytes), length_(length) {}
    minified(minified &&other) noexcept : bytes_(other.bytes_), length_(other.length_) {
        other.bytes_ = nullptr;
        other.length_ = 0;
    }
    minified &operator=(minified &&other) noexcept {
        if (this != &other) {
            qorj_free(bytes_);
            bytes_ = other.bytes_;
            length_ = other.length_;
            other.bytes_ = nullptr;
            other.length_ = 0;
        }
        return *this;
    }
    minified(const minified &) = delete;
    minified &operator=(const minified &) = delete;
    ~minified() { qorj_free(bytes_); }

    std::string_view view() const { return std::string_view(bytes_ == nullptr ? "" : bytes_, length_); }
    const char *c_str() const { return bytes_ == nullptr ? "" : bytes_; }

  private:
    char *bytes_ = nullptr;
    size_t length_ = 0;
};

// The text minified; none on any status but QORJ_OK.
inline std::optional<minified> minify(std::string_view text, qorj_reader *reader = nullptr) {
    char *bytes;
    size_t length;
    if (qorj_minify_alloc(text.data(), text.size(), reader, &bytes, &length) != QORJ_OK) return std::nullopt;
    return minified(bytes, length);
}

// ---- Paths and values ---------------------------------------------------------------

// values[i] for path i, from one read (room for p.size()).
inline qorj_status find(std::string_view text, const paths &p, qorj_value *values, qorj_reader *reader = nullptr) {
    return qorj_find(text.data(), text.size(), reader, p.get(), values);
}

// One path's value; none when it is missing, or on any status but QORJ_OK.
inline std::optional<qorj_value> find_path(std::string_view text, const std::vector<qorj_step> &steps,
                                           qorj_reader *reader = nullptr) {
    qorj_value value;
    if (qorj_find_path(text.data(), text.size(), reader, steps.data(), steps.size(), &value) != QORJ_OK ||
        !value.found) {
        return std::nullopt;
    }
    return value;
}

inline std::optional<int64_t> as_int64(std::string_view json, qorj_reader *reader = nullptr) {
    int64_t number;
    if (qorj_as_int64(json.data(), json.size(), reader, &number) != QORJ_OK) return std::nullopt;
    return number;
}

inline std::optional<double> as_double(std::string_view json, qorj_reader *reader = nullptr) {
    double number;
    if (qorj_as_double(json.data(), json.size(), reader, &number) != QORJ_OK) return std::nullopt;
    return number;
}

inline std::optional<bool> as_bool(std::string_view json, qorj_reader *reader = nullptr) {
    bool value;
    if (qorj_as_bool(json.data(), json.size(), reader, &value) != QORJ_OK) return std::nullopt;
    return value;
}

// The decoded string, into a std::string of the length it needs.
inline std::optional<std::string> as_string(std::string_view json, qorj_reader *reader = nullptr) {
    size_t length = 0;
    if (qorj_as_string(json.data(), json.size(), reader, nullptr, 0, &length) != QORJ_TOO_SMALL) return std::nullopt;
    std::string decoded(length, '\0');
    if (qorj_as_string(json.data(), json.size(), reader, decoded.data(), length + 1, &length) != QORJ_OK) {
        return std::nullopt;
    }
    return decoded;
}

inline std::optional<size_t> items(std::string_view json, qorj_reader *reader = nullptr) {
    size_t count;
    if (qorj_items(json.data(), json.size(), reader, &count) != QORJ_OK) return std::nullopt;
    return count;
}

// ---- Items of a container -------------------------------------------------------------

// An element (no key) or a member, as spans of the container's text.
struct item {
    std::optional<std::string_view> key; // the key string, quotes included
    std::string_view value;
    qorj_kind kind;
};

class cursor {
  public:
    // Check status(): QORJ_WRONG_KIND for a value that is no container.
    explicit cursor(std::string_view json, qorj_reader *reader = nullptr)
        : text_(json), status_(qorj_cursor_start(&cursor_, json.data(), json.size(), reader)) {}
    qorj_status status() const { return status_; }
    // The next item; none at the end.
    std::optional<item> next() {
        if (status_ != QORJ_OK) return std::nullopt;
        qorj_value key, value;
        status_ = qorj_cursor_next(&cursor_, &key, &value);
        if (status_ != QORJ_OK || !value.found) return std::nullopt;
        item got{std::nullopt, span(text_, value), value.kind};
        if (key.found) got.key = span(text_, key);
        return got;
    }

  private:
    std::string_view text_;
    qorj_cursor cursor_;
    qorj_status status_;
};

// ---- JSON Lines ---------------------------------------------------------------------------

struct line {
    std::string_view text;
    uint64_t number;
};

// The lines of a buffer, for a range-for loop.
class lines {
  public:
    explicit lines(std::string_view buffer) : buffer_(buffer) {}

    class iterator {
      public:
        explicit iterator(std::string_view buffer, bool at_end) : at_end_(at_end) {
            qorj_lines_start(&lines_, buffer.data(), buffer.size());
            if (!at_end_) advance();
        }
        const line &operator*() const { return line_; }
        iterator &operator++() {
            advance();
            return *this;
        }
        bool operator!=(const iterator &other) const { return at_end_ != other.at_end_; }

      private:
        void advance() {
            const char *bytes;
            size_t length;
            uint64_t number;
            at_end_ = !qorj_lines_next(&lines_, &bytes, &length, &number);
            if (!at_end_) line_ = {std::string_view(bytes, length), number};
        }
        qorj_lines lines_;
        line line_{};
        bool at_end_;
    };

    iterator begin() const { return iterator(buffer_, false); }
    iterator end() const { return iterator(buffer_, true); }

  private:
    std::string_view buffer_;
};

// Every line of a buffer answered for every path, released with the object.
class table {
  public:
    table() = default;
    table(std::string_view buffer, qorj_reading reading, const paths &p)
        : status_(qorj_table_fill(buffer.data(), buffer.size(), reading, p.get(), &table_)) {}
    table(table &&other) noexcept : table_(other.table_), status_(other.status_) { other.table_ = {}; }
    table &operator=(table &&other) noexcept {
        if (this != &other) {
            qorj_table_free(&table_);
            table_ = other.table_;
            status_ = other.status_;
            other.table_ = {};
        }
        return *this;
    }
    table(const table &) = delete;
    table &operator=(const table &) = delete;
    ~table() { qorj_table_free(&table_); }

    qorj_status status() const { return status_; }
    size_t rows() const { return table_.rows; }
    size_t columns() const { return table_.columns; }
    size_t bad_rows() const { return table_.bad_rows; }
    size_t differing_rows() const { return table_.differing_rows; }
    const qorj_value &cell(size_t row, size_t column) const { return table_.cells[row * table_.columns + column]; }
    const qorj_error &error(size_t row) const { return table_.errors[row]; }

  private:
    qorj_table table_{};
    qorj_status status_ = QORJ_NULL_ARGUMENT;
};

} // namespace qorj

#endif // QORJ_HPP
