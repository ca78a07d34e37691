// Standard output's buffer: whatever the writes' sizes, and wherever they
// meet its end, the bytes come out whole and in order.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "common/io.h"

namespace kalo {
namespace {

// Bytes that differ from their neighbours, so that a byte lost, doubled or
// moved shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; i++) {
        s[i] = static_cast<char>('!' + (i * 7) % 89);
    }
    return s;
}

TEST(Output, WritesThatMeetTheBuffersEndComeOutWhole) {
    struct row {
        const char* name;
        std::size_t first;  // bytes written first
        bool chars;         // then single characters, else a few bytes at once
    };
    const row rows[] = {
        {"a character into a full buffer", out_buffer_size, true},
        {"bytes into a full buffer", out_buffer_size, false},
        {"characters that fill it", out_buffer_size - 1, true},
        {"bytes across its end", out_buffer_size - 3, false},
        {"a character after two buffers", 2 * out_buffer_size, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_io io;
        std::string out;
        std::string err;
        io_start(io, &out, &err);
        // The next store (the echo's) lies right after the buffer, where a
        // write past its end would go unseen in the bytes.
        auto inside = [&] { EXPECT_LE(io.out.pos, io.out.end) << "written past the buffer's end"; };
        std::string want = pattern(r.first);
        out_bytes(io, want.data(), want.size());
        inside();
        if (r.chars) {
            out_char(io, 'x');
            inside();
            out_char(io, 'y');
            want += "xy";
        } else {
            out_bytes(io, "tail", 4);
            want += "tail";
        }
        inside();
        out_text(io, "end\n");
        want += "end\n";
        inside();
        io_finish(io);
        EXPECT_EQ(out.size(), want.size());
        EXPECT_TRUE(out == want) << "the bytes differ";
        EXPECT_EQ(err, "");
    }
}

}  // namespace
}  // namespace kalo
