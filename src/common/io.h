// The two output streams: standard output through one large buffer, and the
// error stream with the staged echo of the puzzle file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kalo {

// ---- Output streams ----------------------------------------------------
//
// The echo of the puzzle file is staged in a small buffer and flushed before
// any other write to either stream, so both streams always hold what a
// byte-by-byte echo would give.  Other error-stream texts are written at
// once.  Standard output goes through one large buffer; a failed write
// there ends the run with "File error: cannot write standard output.".

inline constexpr std::size_t out_buffer_size = std::size_t{1} << 18;

struct out_buffer {
    char* pos;
    char* end;
};
extern out_buffer out;

void out_flush_full();  // the buffer is full or a flush point was reached

inline void out_char(char c) {
    if (out.pos == out.end) {
        out_flush_full();
    }
    *out.pos++ = c;
}
// Makes sure `n` bytes (at most out_buffer_size) can be written at out.pos.
inline void out_make_room(std::size_t n) {
    if (static_cast<std::size_t>(out.end - out.pos) < n) {
        out_flush_full();
    }
}
void out_bytes(const char* p, std::size_t n);
// The same for a large block of whole reports that the caller keeps until
// it returns: what the buffer holds goes first, then the block as it is.
void out_block(const char* p, std::size_t n);
void out_text(const char* s);
void out_flush();
bool out_is_terminal();  // flush after every report when it is

void echo_byte(uint8_t b);

// The stage of the echo: bytes are put at `pos`, short of `end`, and made
// ready in `ready`, the error stream's held end (a signal that ends the run
// writes the stage up to it).
struct echo_stage {
    char* pos;
    char* end;
    std::atomic<const char*>* ready;
};
extern echo_stage echo;
void echo_bytes_staged(const uint8_t* p, std::size_t n);

// The same for the `n` bytes at `p`, taken at once; `readable` bytes from
// `p` on (n or more) may be read, though only `n` are echoed.  A token and
// the blanks before it are moved as one piece of fixed size whatever their
// length: cheaper than a call of memcpy or a loop.
inline void echo_bytes(const uint8_t* p, std::size_t n, std::size_t readable) {
    constexpr std::size_t piece = 16;
    if (n > piece || readable < piece || static_cast<std::size_t>(echo.end - echo.pos) < piece) [[unlikely]] {
        echo_bytes_staged(p, n);
        return;
    }
    std::memcpy(echo.pos, p, piece);
    echo.pos += n;
    echo.ready->store(echo.pos, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
void echo_flush();
void err_text(const char* s);
void err_bytes(const char* p, std::size_t n);

// Sets the streams up for a run: to the process's descriptors 1 and 2, or,
// when `out_capture` and `err_capture` are given, into those strings (tests).
void io_start(std::string* out_capture, std::string* err_capture);
// Flushes the echo and standard output at the end of a run; write errors on
// standard output end the run through `fatal`.
void io_finish();
// Flushes what can be flushed after a fatal error, never throwing.
void io_finish_quietly();

}  // namespace kalo
