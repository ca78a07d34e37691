// The two output streams of a run: standard output through one large
// buffer, and the error stream with the staged echo of the puzzle file.
// A failed write leaves standard output ending where a report ends, a
// regular file too (a disk that fills up takes a part of a write first).
// Each run owns its `run_io`; the records that write (the scanner, the
// evaluator, the walk and its keyboard) reach it through a pointer of their
// own, so runs at once in one process never share a byte of output state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
inline constexpr std::size_t echo_buffer_size = std::size_t{1} << 16;  // a write per 64 KB of a large puzzle

struct out_buffer {
    char* pos;
    char* end;
};

// The stage of the echo: bytes are put at `pos`, short of `end`, and made
// ready in `ready`, the error stream's held end (a signal that ends the
// program's run writes the stage up to it).
struct echo_stage {
    char* pos;
    char* end;
    std::atomic<const char*>* ready;
};

// Where a stream's bytes go: a descriptor, a string (tests), or a function
// of the program that embeds KALO.  None of them: the bytes are dropped.
struct output_sink {
    int fd = -1;
    std::string* text = nullptr;
    void (*write)(void* context, const char* bytes, std::size_t n) = nullptr;
    void* context = nullptr;
};

struct held_stream;  // term/term.h

struct store_free {
    void operator()(char* p) const noexcept;
};

// One run's output state.  The buffers are made at the first io_start and
// kept for the runs after it.
struct run_io {
    out_buffer out{};
    echo_stage echo{};
    std::atomic<const char*>* out_ready = nullptr;  // where a complete report ends (held_stream::ready)
    char* out_store = nullptr;
    char* echo_store = nullptr;
    std::unique_ptr<char, store_free> stores;  // from malloc: a failed operator new throws, nothrow or not
    held_stream* held_out = nullptr;  // the program's (term's signal_output), or null: own_ready below
    held_stream* held_echo = nullptr;
    std::atomic<const char*> own_out_ready{nullptr};
    std::atomic<const char*> own_echo_ready{nullptr};
    output_sink out_sink;
    output_sink err_sink;
    bool out_tty = false;
    bool out_failed = false;
    // Standard output is a regular file: what this run has written to it
    // since the end of the last whole report (cut off again when a write
    // fails), and where its writing began (it never cuts below that).
    bool out_regular = false;
    std::size_t out_unfinished = 0;
    char out_last_byte = 0;  // the last byte written
    long long out_began = 0;
};

void out_flush_full(run_io& io);  // the buffer is full or a flush point was reached

inline void out_char(run_io& io, char c) {
    if (io.out.pos == io.out.end) {
        out_flush_full(io);
    }
    *io.out.pos++ = c;
}
// Makes sure `n` bytes (at most out_buffer_size) can be written at out.pos.
inline void out_make_room(run_io& io, std::size_t n) {
    if (static_cast<std::size_t>(io.out.end - io.out.pos) < n) {
        out_flush_full(io);
    }
}
void out_bytes(run_io& io, const char* p, std::size_t n);
// The same for a large block of whole reports that the caller keeps until
// it returns: what the buffer holds goes first, then the block as it is
// (one of out_block_least bytes or more; a smaller one through the buffer).
inline constexpr std::size_t out_block_least = out_buffer_size / 16;
void out_block(run_io& io, const char* p, std::size_t n);
void out_text(run_io& io, const char* s);
void out_flush(run_io& io);
inline bool out_is_terminal(const run_io& io) {  // flush after every report when it is
    return io.out_tty;
}

// The output buffer holds complete reports (or other whole texts) up to
// `end`; called by whatever writes a report, once it is whole.  A signal
// that ends the program writes the buffer up to there.
inline void mark_report_end(run_io& io, const char* end) {
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the report's bytes come first
    io.out_ready->store(end, std::memory_order_relaxed);
}

void echo_byte(run_io& io, uint8_t b);
void echo_bytes_staged(run_io& io, const uint8_t* p, std::size_t n);

// The same for the `n` bytes at `p`, taken at once; `readable` bytes from
// `p` on (n or more) may be read, though only `n` are echoed.  A token and
// the blanks before it are moved as one piece of fixed size whatever their
// length: cheaper than a call of memcpy or a loop.
inline void echo_bytes(run_io& io, const uint8_t* p, std::size_t n, std::size_t readable) {
    constexpr std::size_t piece = 16;
    echo_stage& echo = io.echo;
    if (n > piece || readable < piece || static_cast<std::size_t>(echo.end - echo.pos) < piece) [[unlikely]] {
        echo_bytes_staged(io, p, n);
        return;
    }
    std::memcpy(echo.pos, p, piece);
    echo.pos += n;
    echo.ready->store(echo.pos, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
void echo_flush(run_io& io);
void err_text(run_io& io, const char* s);
void err_bytes(run_io& io, const char* p, std::size_t n);

// Sets the streams up for a run, into `out` and `err`.  With `held` (the
// program's run, whose output the signal handlers write on the way out) the
// descriptors' bytes go through term's held streams.  Makes the buffers at
// the first call; false when there is not the memory, and nothing thrown:
// the exception itself may find none (the program short of memory from its
// start).  The streams then still take a message: with no buffers, the
// error stream's texts go straight to its sink.
[[nodiscard]] bool io_start(run_io& io, const output_sink& out, const output_sink& err, bool held = false);
// The same into two strings, either of which may be null (dropped): tests;
// throws std::bad_alloc when there is not the memory.
void io_start(run_io& io, std::string* out_capture, std::string* err_capture);
// Flushes the echo and standard output at the end of a run; write errors on
// standard output end the run through `fatal`.
void io_finish(run_io& io);
// Flushes what can be flushed after a fatal error, never throwing.
void io_finish_quietly(run_io& io);

}  // namespace kalo
