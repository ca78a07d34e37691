// Standard output's buffer: whatever the writes' sizes, and wherever they
// meet its end, the bytes come out whole and in order; and a regular file
// whose writes fail part of the way ends where a report ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/io.h"
#include "support/reports.h"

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

// A report of `size` bytes as the walk writes them (the tests' writer of
// reports): a heading, lines of digits of up to 69, and the empty line that
// ends it.
std::string report_text(std::size_t number, std::size_t size) {
    std::string shell = testing::report_text(number, "", "", {""});  // a line of nothing
    std::vector<std::string> lines(1);
    for (std::size_t n = shell.size(); n < size; n++) {
        if (lines.back().size() == 69 && n + 1 < size) {
            lines.emplace_back();  // its line end is this byte
            continue;
        }
        lines.back() += static_cast<char>('0' + n % 10);
    }
    std::string r = testing::report_text(number, "", "", lines);
    EXPECT_EQ(r.size(), std::max(size, shell.size()));
    return r;
}

std::string file_text(int fd) {
    std::string text;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Standard output in a regular file that takes `limit` bytes and then no
// more (a file-size limit: the write that reaches it is cut short, the
// next refused): the run ends with its message, and the file is cut back
// to the end of the last whole report, whether the reports went through
// the buffer, in a block, or were larger than the buffer (one whose empty
// line the buffer's end splits); after the bytes that were in the file
// before, where the run appends to it.
TEST(Output, AFileThatRefusesMoreEndsWhereAReportEnds) {
    enum how { buffered, block, plain };  // made room for; many at once from where they lie; larger than the buffer
    struct piece {
        std::size_t count;
        std::size_t size;
        how written;
    };
    struct row {
        const char* name;
        std::vector<piece> reports;
        std::size_t limit;     // of the run's own bytes
        std::string before;    // in the file at the start, appended to
        std::string closing;   // a whole text after the reports
    };
    const std::size_t buffer = out_buffer_size;
    const row rows[] = {
        {"reports through the buffer, the limit inside one", {{4000, 100, buffered}}, 150050, "", ""},
        {"the limit at a report's end", {{4000, 100, buffered}}, 150000, "", ""},
        {"the limit inside the first report", {{4000, 100, buffered}}, 50, "", ""},
        {"the limit inside the closing line", {{2, 100, buffered}}, 210, "", std::string(closing_found)},
        {"a block of reports, the limit inside one", {{1, 100, buffered}, {600, 100, block}}, 30050, "", ""},
        {"a report larger than the buffer, the buffer's end between its last two bytes",
         {{1, buffer + 1, plain}, {2, 100, buffered}}, buffer + 50, "", ""},
        {"appended to a file with bytes in it", {{4000, 100, buffered}}, 150050, "kept from before\n", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        char path[] = "/tmp/kalo-io-XXXXXX";
        int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::unlink(path);
        if (!r.before.empty()) {
            ASSERT_EQ(::write(fd, r.before.data(), r.before.size()), static_cast<ssize_t>(r.before.size()));
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
        }
        run_io io;
        output_sink out;
        out.fd = fd;
        std::string err;
        output_sink err_sink;
        err_sink.text = &err;
        ASSERT_TRUE(io_start(io, out, err_sink));
        rlimit before;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit capped = before;
        capped.rlim_cur = static_cast<rlim_t>(r.before.size() + r.limit);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
        std::string written;            // all that the run meant to write
        std::vector<std::size_t> ends;  // where its whole texts end
        std::string message;
        try {
            std::size_t number = 1;
            for (const piece& p : r.reports) {
                std::string many;
                for (std::size_t i = 0; i < p.count; i++) {
                    const std::string text = report_text(number++, p.size);
                    written += text;
                    ends.push_back(written.size());
                    if (p.written == block) {
                        many += text;
                        continue;
                    }
                    if (p.written == buffered) {
                        out_make_room(io, text.size());
                    }
                    out_bytes(io, text.data(), text.size());
                    mark_report_end(io, io.out.pos);
                }
                if (p.written == block) {
                    out_block(io, many.data(), many.size());
                }
            }
            written += r.closing;
            ends.push_back(written.size());
            out_text(io, r.closing.c_str());
            io_finish(io);
        } catch (const fatal_error& e) {
            message = e.message;
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(message, "File error: cannot write standard output.");
        std::size_t kept = 0;
        for (std::size_t e : ends) {
            if (e <= r.limit) {
                kept = e;
            }
        }
        const std::string file = file_text(fd);
        ::close(fd);
        EXPECT_EQ(file.size(), r.before.size() + kept);
        EXPECT_TRUE(file == r.before + written.substr(0, kept)) << "the file's bytes differ";
    }
}

}  // namespace
}  // namespace kalo
