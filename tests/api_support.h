// SPDX-License-Identifier: MIT
// What the tests of the public C API (qorj.h) share: the two readings side
// by side with the hosts' entries they are held to, texts in buffers of
// their exact size, and the answers of the calls as strings.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json/host.h"
#include "qorj.h"

// A reading of the C API and the same reading of the hosts' entries.
struct reading_pair {
    qorj_reading api;
    json_reading host;
    const char *name;
};

inline const reading_pair READINGS[] = {
    {QORJ_STANDARD, JSON_STANDARD, "standard"},
    {QORJ_LENIENT, JSON_LENIENT, "lenient"},
};

// Bytes in a heap block of exactly their size, so that the sanitizer build
// catches a read past them; lives as long as the object.
class exact_bytes {
  public:
    explicit exact_bytes(const std::string &bytes)
        : bytes_(new char[bytes.empty() ? 1 : bytes.size()]), size_(bytes.size()) {
        if (size_ != 0) memcpy(bytes_.get(), bytes.data(), size_);
    }
    const char *data() const { return bytes_.get(); }
    size_t size() const { return size_; }

  private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// A record over bytes that outlive it, for the hosts' entries.
inline rt_string record_over(const char *bytes, size_t size) {
    return {const_cast<char *>(bytes), static_cast<int64_t>(size), static_cast<int64_t>(size)};
}

// The span of a value found, as its own string.
inline std::string span_of(const std::string &text, const qorj_value &v) {
    return v.found ? text.substr(v.offset, v.length) : std::string();
}

// qorj_minify_alloc's answer, "<status N>" on any status but QORJ_OK.
inline std::string minified(const char *json, size_t len, qorj_reader *reader) {
    char *bytes = nullptr;
    size_t length = 0;
    qorj_status status = qorj_minify_alloc(json, len, reader, &bytes, &length);
    if (status != QORJ_OK) return "<status " + std::to_string(status) + ">";
    std::string got(bytes, length);
    qorj_free(bytes);
    return got;
}

// qorj_as_string's answer, "<status N>" on any status but QORJ_OK.
inline std::string decoded(const char *json, size_t len, qorj_reader *reader) {
    size_t length = 0;
    qorj_status status = qorj_as_string(json, len, reader, nullptr, 0, &length);
    if (status != QORJ_TOO_SMALL) return "<status " + std::to_string(status) + ">";
    std::string got(length + 1, '\0');
    status = qorj_as_string(json, len, reader, got.data(), got.size(), &length);
    if (status != QORJ_OK) return "<status " + std::to_string(status) + ">";
    got.resize(length);
    return got;
}

// Compiled JSON Pointers, released with the object.
class compiled_pointers {
  public:
    explicit compiled_pointers(const std::vector<std::string> &pointers) {
        std::vector<const char *> starts;
        std::vector<size_t> lengths;
        for (const std::string &p : pointers) {
            starts.push_back(p.data());
            lengths.push_back(p.size());
        }
        status_ = qorj_paths_new(starts.data(), lengths.data(), pointers.size(), &paths_, nullptr);
    }
    compiled_pointers(const compiled_pointers &) = delete;
    compiled_pointers &operator=(const compiled_pointers &) = delete;
    ~compiled_pointers() { qorj_paths_free(paths_); }
    const qorj_paths *get() const { return paths_; }
    qorj_status status() const { return status_; }

  private:
    qorj_paths *paths_ = nullptr;
    qorj_status status_;
};
