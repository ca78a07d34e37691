// The two output streams of a run: standard output through one large
// buffer, and the error stream, written at once except for the echo, which
// is staged.  In the program's run both buffers are held streams
// (term/term.h), so that a run ended by a signal still writes the echo and
// the complete reports they hold; any other run's are its own, and no
// handler sees them.
#include "common/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/fatal.h"
#include "term/term.h"

namespace kalo {
namespace {

// Writes all of p[0..n) to fd; returns how many bytes it wrote: n, or
// fewer on any error but an interruption.
std::size_t write_all(int fd, const char* p, std::size_t n) {
    std::size_t written = 0;
    while (written < n) {
        ssize_t done = ::write(fd, p + written, n - written);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {  // a descriptor someone made non-blocking
                pollfd ready{fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            break;
        }
        written += static_cast<std::size_t>(done);
    }
    return written;
}

// Whether the sink's bytes go to its descriptor (neither a string nor a
// function takes them first).
bool to_descriptor(const output_sink& s) {
    return s.text == nullptr && s.write == nullptr && s.fd >= 0;
}

// False when the sink refused the bytes.
bool sink_write(const output_sink& s, const char* p, std::size_t n) {
    if (s.text != nullptr) {
        s.text->append(p, n);
    } else if (s.write != nullptr) {
        s.write(s.context, p, n);
    } else if (s.fd >= 0) {
        return write_all(s.fd, p, n) == n;
    }
    return true;
}

// The buffer is empty and starts at `begin`: through term for the
// program's held streams (the handlers are told), else plain stores.
void held_reset(held_stream* held, std::atomic<const char*>& own_ready, const char* begin) {
    if (held != nullptr) {
        held_start(*held, begin);
    } else {
        own_ready.store(begin, std::memory_order_relaxed);
    }
}

void err_raw(run_io& io, const char* p, std::size_t n) {
    sink_write(io.err_sink, p, n);  // the error stream has nowhere to report its own failure
}

// ---- A write to a regular file that fails part of the way ---------------
//
// A disk that fills up, or a file-size limit, takes a part of a write and
// refuses the rest, which would leave the file ending in the middle of a
// report.  The run counts what it has written since the end of the last
// whole report and on the failure cuts the file back by that, so that it
// ends where a report ends, as after any other failure; the message says
// the rest.  It cuts only bytes of its own at the file's end: where the
// file has grown past them (another writer), or the cut would reach below
// where this run began to write, it leaves the file as it is.
//
// A write that fails part of the way may stop inside a block of many
// reports, of which the run knows only where the last one ends: the end
// of the last report before the stop is found in the bytes, where the
// empty line that ends every report is the only one (solve/report.cc: a
// printout holds no line end, and none is empty).

// Where the last whole report in [begin, reached) ends, looking at its
// bytes; null when none does.  The byte before `begin` is the last one
// written before it.
const char* last_report_end(const run_io& io, const char* begin, const char* reached) {
    for (const char* q = reached; q > begin; q--) {
        const char before = q - 1 > begin ? q[-2] : io.out_last_byte;
        if (q[-1] == '\n' && before == '\n' && (q - 1 > begin || io.out_unfinished > 0)) {
            return q;
        }
    }
    return nullptr;
}

// After a write of [begin, reached) of standard output's bytes, whose last
// whole report ends at `ready` (null, or begin when the bytes go on with a
// report begun before them, where none ends among them): what has been
// written since the end of the last whole report.
void count_unfinished(run_io& io, const char* begin, const char* reached, const char* end, const char* ready) {
    const bool ends_among = ready != nullptr && !(ready == begin && io.out_unfinished > 0);
    const char* last = ends_among && ready <= reached ? ready
                       : reached != end               ? last_report_end(io, begin, reached)
                                                      : nullptr;
    if (last != nullptr) {
        io.out_unfinished = static_cast<std::size_t>(reached - last);
    } else {
        io.out_unfinished += static_cast<std::size_t>(reached - begin);
    }
    if (reached != begin) {
        io.out_last_byte = reached[-1];
    }
}

void cut_unfinished(run_io& io) {
    const auto unfinished = static_cast<long long>(io.out_unfinished);
    io.out_unfinished = 0;
    if (unfinished == 0) {
        return;
    }
    const int fd = io.out_sink.fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (at < 0 || ::fstat(fd, &st) != 0 || st.st_size != at || at - unfinished < io.out_began) {
        return;
    }
    const auto cut = static_cast<off_t>(at - unfinished);
    if (::ftruncate(fd, cut) == 0) {
        ::lseek(fd, cut, SEEK_SET);  // a write after it (the error stream in the same file) follows on
    }
}

// Writes [begin, end) of standard output, whose last whole report ends at
// `ready` (see count_unfinished); false when the sink refused them.
bool out_write(run_io& io, const char* begin, const char* end, const char* ready) {
    const char* reached = end;
    if (io.held_out != nullptr && io.out_sink.fd >= 0) {
        reached = held_drain(*io.held_out, io.out_sink.fd, end);  // from the held stream's start, `begin`
    } else if (to_descriptor(io.out_sink)) {
        reached = begin + write_all(io.out_sink.fd, begin, static_cast<std::size_t>(end - begin));
    } else {
        return sink_write(io.out_sink, begin, static_cast<std::size_t>(end - begin));
    }
    if (io.out_regular) {
        count_unfinished(io, begin, reached, end, ready);
        if (reached != end) {
            cut_unfinished(io);
        }
    }
    return reached == end;
}

// Empties the buffer; false when standard output refused the bytes.
bool out_drain(run_io& io) {
    char* end = io.out.pos;
    io.out.pos = io.out_store;
    const bool writes = end != io.out_store && !io.out_failed;
    if (writes && !out_write(io, io.out_store, end, io.out_ready->load(std::memory_order_relaxed))) {
        io.out_failed = true;
    }
    if (!writes || io.held_out == nullptr || io.out_sink.fd < 0) {
        held_reset(io.held_out, io.own_out_ready, io.out_store);  // a held stream's drain does it itself
    }
    return !io.out_failed;
}

}  // namespace

void store_free::operator()(char* p) const noexcept {
    std::free(p);
}

void out_flush_full(run_io& io) {
    if (!out_drain(io)) {
        fatal("File error: cannot write standard output.", 1);
    }
}

void out_bytes(run_io& io, const char* p, std::size_t n) {
    while (n > 0) {
        if (io.out.pos == io.out.end) {
            out_flush_full(io);
        }
        std::size_t room = static_cast<std::size_t>(io.out.end - io.out.pos);
        std::size_t take = n < room ? n : room;
        std::memcpy(io.out.pos, p, take);
        io.out.pos += take;
        p += take;
        n -= take;
    }
}

// A large block is written from where it lies, as a held stream of its
// own for the time of the write: a signal then still writes the whole
// reports that are left of it, and nothing twice.
void out_block(run_io& io, const char* p, std::size_t n) {
    if (n < out_block_least) {
        out_make_room(io, n);  // whole in one write: a failed write after it leaves whole reports
        out_bytes(io, p, n);
        mark_report_end(io, io.out.pos);
        return;
    }
    out_flush_full(io);
    const bool held = io.held_out != nullptr && io.out_sink.fd >= 0;
    if (held) {
        held_start(*io.held_out, p);
        mark_report_end(io, p + n);
    }
    const bool written = out_write(io, p, p + n, p + n);
    if (held) {
        held_start(*io.held_out, io.out_store);
    }
    if (!written) {
        io.out_failed = true;
        fatal("File error: cannot write standard output.", 1);
    }
}

void out_text(run_io& io, const char* s) {
    out_bytes(io, s, std::strlen(s));
}

// Everything before an explicit flush is whole.
void out_flush(run_io& io) {
    mark_report_end(io, io.out.pos);
    out_flush_full(io);
}

void echo_byte(run_io& io, uint8_t b) {
    if (io.echo.pos == io.echo.end) {
        echo_flush(io);
    }
    *io.echo.pos++ = static_cast<char>(b);
    io.echo.ready->store(io.echo.pos, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Through the end of the stage, flushing it as it fills.
void echo_bytes_staged(run_io& io, const uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (io.echo.pos == io.echo.end) {
            echo_flush(io);
        }
        std::size_t room = static_cast<std::size_t>(io.echo.end - io.echo.pos);
        std::size_t take = n < room ? n : room;
        std::memcpy(io.echo.pos, p, take);
        io.echo.pos += take;
        p += take;
        n -= take;
        io.echo.ready->store(io.echo.pos, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

void echo_flush(run_io& io) {
    auto fill = static_cast<std::size_t>(io.echo.pos - io.echo_store);
    if (fill > 0) {
        if (io.held_echo == nullptr || io.err_sink.fd < 0) {
            err_raw(io, io.echo_store, fill);
            held_reset(io.held_echo, io.own_echo_ready, io.echo_store);
        } else {
            held_drain(*io.held_echo, io.err_sink.fd, io.echo.pos);  // nowhere to report its own failure
        }
        io.echo.pos = io.echo_store;
    }
}

void err_bytes(run_io& io, const char* p, std::size_t n) {
    echo_flush(io);
    err_raw(io, p, n);
}

void err_text(run_io& io, const char* s) {
    err_bytes(io, s, std::strlen(s));
}

bool io_start(run_io& io, const output_sink& out, const output_sink& err, bool held) {
    io.out_sink = out;
    io.err_sink = err;
    io.out_failed = false;
    io.out_tty = out.fd >= 0 && ::isatty(out.fd) == 1;
    io.out_unfinished = 0;
    io.out_last_byte = 0;
    io.out_regular = false;
    struct stat st;
    if (to_descriptor(out) && ::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Appended bytes go at the file's end, others where its offset is.
        const int flags = ::fcntl(out.fd, F_GETFL);
        const off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : ::lseek(out.fd, 0, SEEK_CUR);
        io.out_regular = flags >= 0 && at >= 0;
        io.out_began = at;
    }
    if (held && signal_output != nullptr) {
        io.held_out = &signal_output->out;
        io.held_echo = &signal_output->echo;
        io.out_ready = &signal_output->out.ready;
        io.echo.ready = &signal_output->echo.ready;
    } else {
        io.held_out = nullptr;
        io.held_echo = nullptr;
        io.out_ready = &io.own_out_ready;
        io.echo.ready = &io.own_echo_ready;
    }
    if (io.stores == nullptr) {
        io.out_store = nullptr;
        io.echo_store = nullptr;
        io.out = out_buffer{nullptr, nullptr};
        io.echo.pos = io.echo.end = nullptr;
        io.stores.reset(static_cast<char*>(std::malloc(out_buffer_size + echo_buffer_size)));  // written before it is read
        if (io.stores == nullptr) {  // no buffers: both empty, the error stream unstaged
            held_reset(io.held_out, io.own_out_ready, nullptr);
            held_reset(io.held_echo, io.own_echo_ready, nullptr);
            return false;
        }
        io.out_store = io.stores.get();
        io.echo_store = io.out_store + out_buffer_size;
    }
    io.out = out_buffer{io.out_store, io.out_store + out_buffer_size};
    io.echo.pos = io.echo_store;
    io.echo.end = io.echo_store + echo_buffer_size;
    held_reset(io.held_out, io.own_out_ready, io.out_store);
    held_reset(io.held_echo, io.own_echo_ready, io.echo_store);
    return true;
}

void io_start(run_io& io, std::string* out_capture, std::string* err_capture) {
    output_sink out;
    output_sink err;
    out.text = out_capture;
    err.text = err_capture;
    if (!io_start(io, out, err)) {
        throw std::bad_alloc();
    }
}

void io_finish(run_io& io) {
    echo_flush(io);
    out_flush(io);
}

void io_finish_quietly(run_io& io) {
    echo_flush(io);
    out_drain(io);
}

}  // namespace kalo
