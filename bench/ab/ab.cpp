// SPDX-License-Identifier: MIT
// The two engines of bench/ab/ab.sh, call for call: rounds alternate between
// them, and each side's fastest round counts.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qor_json.h"

// The two engines' exports, renamed.
#define ENGINE_EXPORTS(prefix)                                                                                  \
    extern "C" int64_t prefix##qor_json_validate(const rt_string *);                                           \
    extern "C" rt_string *prefix##qor_json_stringify(const rt_string *);                                       \
    extern "C" rt_string *prefix##qor_json_get(const rt_string *, const rt_string *);                          \
    extern "C" void prefix##qor_ffi_free_string(rt_string *);
ENGINE_EXPORTS(base_)
ENGINE_EXPORTS(work_)

namespace {

struct engine {
    int64_t (*validate)(const rt_string *);
    rt_string *(*stringify)(const rt_string *);
    rt_string *(*get)(const rt_string *, const rt_string *);
    void (*release)(rt_string *);
};

const engine BASE = {base_qor_json_validate, base_qor_json_stringify, base_qor_json_get, base_qor_ffi_free_string};
const engine WORK = {work_qor_json_validate, work_qor_json_stringify, work_qor_json_get, work_qor_ffi_free_string};

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text with every fraction and exponent cut off its number, outside strings.
std::string integers_only(const std::string &text) {
    std::string out;
    bool in_string = false, in_number = false, cutting = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\') out += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        bool number_byte = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        if (!number_byte) in_number = cutting = false;
        if (in_number && (c == '.' || c == 'e' || c == 'E')) cutting = true;
        if ((c >= '0' && c <= '9') || c == '-') in_number = true;
        if (!cutting) out += c;
        if (c == '"') in_string = true;
    }
    return out;
}

// The last top-level key of an object text: the last "key": at depth 1.
std::string last_key(const std::string &text) {
    int depth = 0;
    std::string key;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '"') {
            size_t end = i + 1;
            while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            size_t after = text.find_first_not_of(" \t\r\n", end + 1);
            if (depth == 1 && text[after] == ':') key = text.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '{' || c == '[') {
            depth++;
        } else if (c == '}' || c == ']') {
            depth--;
        }
    }
    return key;
}

rt_string record_of(const std::string &bytes) {
    auto n = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), n, n};
}

} // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    std::printf("| document | operation | base | work | base / work |\n|---|---|---:|---:|---:|\n");
    for (int f = 2; f < argc; f++) {
        std::string name = argv[f];
        name = name.substr(name.rfind('/') + 1);
        name = name.substr(0, name.rfind('.'));
        std::string original = read_file(argv[f]);
        std::vector<std::pair<std::string, std::string>> documents = {{name, original}};
        if (integers_only(original) != original) documents.push_back({name + "-int", integers_only(original)});
        for (auto &[label, bytes] : documents) {
            rt_string text = record_of(bytes);
            std::string key_bytes = last_key(bytes);
            rt_string key = record_of(key_bytes);
            int calls = static_cast<int>(20000000 / bytes.size()) + 1;
            const char *operations[] = {"validate", "get", "stringify"};
            for (int op = 0; op < 3; op++) {
                double best[2] = {1e300, 1e300};
                for (int round = 0; round < rounds; round++) {
                    for (int side = 0; side < 2; side++) {
                        const engine &e = side == 0 ? BASE : WORK;
                        double start = now_ns();
                        for (int i = 0; i < calls; i++) {
                            if (op == 0) e.validate(&text);
                            else if (op == 1) e.release(e.get(&text, &key));
                            else e.release(e.stringify(&text));
                        }
                        double per_call = (now_ns() - start) / calls;
                        if (per_call < best[side]) best[side] = per_call;
                    }
                }
                std::printf("| %s | %s | %.1f µs | %.1f µs | %.3f |\n", label.c_str(), operations[op], best[0] / 1e3,
                            best[1] / 1e3, best[0] / best[1]);
            }
        }
    }
    return 0;
}
