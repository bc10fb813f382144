// SPDX-License-Identifier: MIT
// What the tests of the public C API (qorj.h) share: the two readings,
// texts in buffers of their exact size, the answers of the calls as
// strings, and the exports' answer for a JSON Pointer that the lenient
// reading is held to.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json/paths.h"
#include "qor_json.h"
#include "qorj.h"
#include "support.h"

// A reading of the C API, by name.
struct named_reading {
    qorj_reading api;
    const char *name;
};

inline const named_reading READINGS[] = {
    {QORJ_STANDARD, "standard"},
    {QORJ_LENIENT, "lenient"},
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

// A record over bytes that outlive it, for the exports and the references.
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

// A path as the engine parses a JSON Pointer (json/paths.h). The steps point
// into `keys`, whose bytes stay where they are when the path moves.
struct pointer_path {
    std::vector<path_step> steps;
    std::vector<char> keys;
    int64_t count = -1;
    explicit pointer_path(const std::string &pointer) : steps(pointer.size() + 1), keys(pointer.size() + 1) {
        count = pointer_steps(pointer.data(), static_cast<int64_t>(pointer.size()), steps.data(), keys.data());
    }
    step_path path() const { return {steps.data(), count}; }
};

// The lenient answer for a pointer by its definition: single exported
// steps, qor_json_get for a key and qor_json_array_get for an index, each on
// the previous answer; "-" when there is none.
inline std::string lenient_chain(const std::string &text, const std::string &pointer) {
    pointer_path p(pointer);
    std::string value = text;
    if (p.count == 0) return take(qor_json_stringify(text_record(value).get()));
    for (int64_t s = 0; s < p.count; s++) {
        const path_step &step = p.steps[static_cast<size_t>(s)];
        text_record current(value);
        std::string kind = take(qor_json_type(current.get()));
        if (kind == "object") {
            rt_string key{const_cast<char *>(step.key), step.key_len, step.key_len};
            value = take(qor_json_get(current.get(), &key));
        } else if (kind == "array" && step.index >= 0 && step.index <= INT32_MAX) {
            value = take(qor_json_array_get(current.get(), static_cast<int32_t>(step.index)));
        } else {
            value = "";
        }
        if (value.empty()) return "-";
    }
    return value;
}
