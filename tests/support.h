// SPDX-License-Identifier: MIT
// Small helpers shared by the tests: records made from std::string bytes
// (NUL bytes included) and results taken back as std::string.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qor_json.h"

// A host-assembled record over a copy of `bytes`; lives as long as the
// object, like a host's own input.
class text_record {
public:
    explicit text_record(const std::string &bytes) : bytes_(bytes) {
        record_.data = bytes_.data();
        record_.len = static_cast<int64_t>(bytes_.size());
        record_.cap = record_.len;
    }
    text_record(const text_record &) = delete;
    text_record &operator=(const text_record &) = delete;
    const rt_string *get() const { return &record_; }

private:
    std::string bytes_;
    rt_string record_{};
};

// A record over a heap copy of exactly `bytes`' size, so that the sanitizer
// build catches a read past the end.
class exact_text {
public:
    explicit exact_text(const std::string &bytes) : bytes_(new char[bytes.empty() ? 1 : bytes.size()]) {
        memcpy(bytes_.get(), bytes.data(), bytes.size());
        record_ = rt_string{bytes_.get(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size())};
    }
    const rt_string *get() const { return &record_; }

private:
    std::unique_ptr<char[]> bytes_;
    rt_string record_{};
};

// The bytes with every one outside printable ASCII as \xHH, for messages.
inline std::string printable(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

// The bytes of a record the library returned, which is then released.
// Checks the shape every returned record must have.
inline std::string take(rt_string *r) {
    if (r == nullptr) return "<null record>";
    std::string bytes(r->data, static_cast<size_t>(r->len));
    bool well_formed = r->cap == r->len && r->data[r->len] == '\0';
    qor_ffi_free_string(r);
    return well_formed ? bytes : "<malformed record>";
}
