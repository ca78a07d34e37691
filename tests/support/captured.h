// Test support for the C interface: a solve's two streams, its status and
// count, and what its solution callback was told, caught by callbacks.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalo::testing {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct captured {
    std::string out;
    std::string err;
    int status = -1;
    unsigned long count = 0;             // kalo_count after the solve, where the test takes it
    std::vector<std::string> solutions;  // "number letters=digits..." as told
};

// The callbacks of kalo_set_output and kalo_set_solution, with a captured
// as their context.
inline void append_out(void* ctx, const char* bytes, size_t n) {
    static_cast<captured*>(ctx)->out.append(bytes, n);
}
inline void append_err(void* ctx, const char* bytes, size_t n) {
    static_cast<captured*>(ctx)->err.append(bytes, n);
}
inline void record(void* ctx, unsigned long number, const char* letters, const unsigned char* digits, int count) {
    std::string s = std::to_string(number);
    for (int i = 0; i < count; i++) {
        s += ' ';
        s += letters[i];
        s += static_cast<char>('0' + digits[i]);
    }
    EXPECT_EQ(letters[count], '\0');
    static_cast<captured*>(ctx)->solutions.push_back(s);
}

}  // namespace kalo::testing
