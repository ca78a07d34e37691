// The two output streams: standard output through one large buffer, and the
// error stream, written at once except for the echo, which is staged.  Both
// buffers are held streams (term/term.h), so that a run ended by a signal
// still writes the echo and the complete reports they hold.
#include "common/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "term/term.h"

namespace kalo {
namespace {

constexpr std::size_t out_size = out_buffer_size;
constexpr std::size_t echo_size = std::size_t{1} << 16;  // a write per 64 KB of a large puzzle

char out_store[out_size];
char echo_store[echo_size];

std::string* out_sink = nullptr;
std::string* err_sink = nullptr;
bool out_tty = false;
bool out_failed = false;

// Writes all of p[0..n) to fd; false on any error but an interruption.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {  // a descriptor someone made non-blocking
                pollfd ready{fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

void err_raw(const char* p, std::size_t n) {
    if (err_sink != nullptr) {
        err_sink->append(p, n);
    } else {
        write_all(2, p, n);  // the error stream has nowhere to report its own failure
    }
}

// Empties the buffer; false when standard output refused the bytes.
bool out_drain() {
    std::size_t n = static_cast<std::size_t>(out.pos - out_store);
    char* end = out.pos;
    out.pos = out_store;
    if (n == 0 || out_failed || out_sink != nullptr) {
        if (out_sink != nullptr) {
            out_sink->append(out_store, n);
        }
        held_start(held_out, out_store);
        return !out_failed;
    }
    if (!held_drain(held_out, 1, end)) {
        out_failed = true;
    }
    return !out_failed;
}

}  // namespace

out_buffer out = {out_store, out_store + out_size};

void out_flush_full() {
    if (!out_drain()) {
        fatal("File error: cannot write standard output.", 1);
    }
}

void out_bytes(const char* p, std::size_t n) {
    while (n > 0) {
        if (out.pos == out.end) {
            out_flush_full();
        }
        std::size_t room = static_cast<std::size_t>(out.end - out.pos);
        std::size_t take = n < room ? n : room;
        std::memcpy(out.pos, p, take);
        out.pos += take;
        p += take;
        n -= take;
    }
}

// A large block is written from where it lies, as a held stream of its
// own for the time of the write: a signal then still writes the whole
// reports that are left of it, and nothing twice.
void out_block(const char* p, std::size_t n) {
    if (n < out_size / 16) {
        out_make_room(n);  // whole in one write: a failed write after it leaves whole reports
        out_bytes(p, n);
        mark_report_end(out.pos);
        return;
    }
    out_flush_full();
    if (out_sink != nullptr) {
        out_sink->append(p, n);
        return;
    }
    held_start(held_out, p);
    mark_report_end(p + n);
    bool written = held_drain(held_out, 1, p + n);
    held_start(held_out, out_store);
    if (!written) {
        out_failed = true;
        fatal("File error: cannot write standard output.", 1);
    }
}

void out_text(const char* s) {
    out_bytes(s, std::strlen(s));
}

// Everything before an explicit flush is whole.
void out_flush() {
    mark_report_end(out.pos);
    out_flush_full();
}

bool out_is_terminal() {
    return out_tty;
}

echo_stage echo = {echo_store, echo_store + echo_size, &held_echo.ready};

void echo_byte(uint8_t b) {
    if (echo.pos == echo.end) {
        echo_flush();
    }
    *echo.pos++ = static_cast<char>(b);
    held_ready(held_echo, echo.pos);
}

// Through the end of the stage, flushing it as it fills.
void echo_bytes_staged(const uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (echo.pos == echo.end) {
            echo_flush();
        }
        std::size_t room = static_cast<std::size_t>(echo.end - echo.pos);
        std::size_t take = n < room ? n : room;
        std::memcpy(echo.pos, p, take);
        echo.pos += take;
        p += take;
        n -= take;
        held_ready(held_echo, echo.pos);
    }
}

void echo_flush() {
    auto fill = static_cast<std::size_t>(echo.pos - echo_store);
    if (fill > 0) {
        if (err_sink != nullptr) {
            err_sink->append(echo_store, fill);
            held_start(held_echo, echo_store);
        } else {
            held_drain(held_echo, 2, echo.pos);  // nowhere to report its own failure
        }
        echo.pos = echo_store;
    }
}

void err_bytes(const char* p, std::size_t n) {
    echo_flush();
    err_raw(p, n);
}

void err_text(const char* s) {
    err_bytes(s, std::strlen(s));
}

void io_start(std::string* out_capture, std::string* err_capture) {
    out_sink = out_capture;
    err_sink = err_capture;
    out.pos = out_store;
    out.end = out_store + out_size;
    echo.pos = echo_store;
    held_start(held_out, out_store);
    held_start(held_echo, echo_store);
    out_failed = false;
    out_tty = out_sink == nullptr && ::isatty(1) == 1;
}

void io_finish() {
    echo_flush();
    out_flush();
}

void io_finish_quietly() {
    echo_flush();
    out_drain();
}

}  // namespace kalo
