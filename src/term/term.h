// The edges of a run: the signals that end, stop and wake the program, the
// terminal on standard input during the search, and what of the output a
// run ended by a signal still writes.
//
// This is the one module with mutable state that signal handlers reach:
// every such variable is a volatile sig_atomic_t or is written before the
// handlers that read it go in.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace kalo {

// ---- Held output -------------------------------------------------------------
//
// A stream whose bytes are staged in a buffer: [begin, done) is written,
// [begin, ready) may be written by a handler on the way out (the echo of
// consumed bytes; the complete reports on standard output).  ready null:
// the bytes written end inside a report that is not complete.  Only the
// main flow moves done, through held_drain, with the handlers told, so a
// handler never writes a byte twice.  (Lock-free atomics: a handler may
// read them; a report pays one store.)
struct held_stream {
    const char* begin;
    std::atomic<const char*> done;
    std::atomic<const char*> ready;
};

// The program's one run: the buffer behind standard output and the staged
// echo of the puzzle file.  The program points this at its own before the
// handlers go in; a run inside another program has streams of its own that
// no handler sees.
struct held_output {
    held_stream out;
    held_stream echo;
};
extern held_output* signal_output;

// The stream's buffer is empty and starts at `begin`.
void held_start(held_stream& s, const char* begin);

// [begin, end) is ready to be written.
inline void held_ready(held_stream& s, const char* end) {
    s.ready.store(end, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Writes [begin + done, end) of one of signal_output's streams to `fd` and
// empties the buffer; returns how far it wrote: `end`, or short of it on a
// write error.  Waits for a descriptor that is not ready (EAGAIN).
const char* held_drain(held_stream& s, int fd, const char* end);

// ---- Signals -----------------------------------------------------------------
//
// The signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// others that end it by default) write the held echo and the complete
// reports, put the terminal back and end the program by their default
// action.  One that comes while the main flow writes, or while a report
// larger than the buffer is partly written, waits for the write or the
// report to end.  A signal ignored at start stays ignored.  SIGXFSZ is
// ignored: a file-size limit is a write error.

void signals_install();

// Set by the handlers whenever the search should look up from its walk: a
// key may be waiting, a timed flush is due, or a signal waits for the end
// of a report.  The search pays one load per node for it.
// (A lock-free atomic: a handler sets it, and the walk of the program's run
// reads it through the same pointer through which a run inside another
// program reads its own.)
extern std::atomic<int> key_hint;

// At a node where key_hint is set: ends the run for a signal that waited
// for the end of a report.  True when the reports held should be written
// now (they are then delivered within about a quarter of a second).
bool attend_signals();

// The ticks that set key_hint during the search: every 10 ms while the
// terminal is watched (a fallback for a lost SIGIO or SIGCONT), else every
// quarter of a second for the timed flush.
void ticker_start(bool fast);
void ticker_stop();

// ---- The terminal ------------------------------------------------------------
//
// When standard input is the controlling terminal, it is switched for the
// search to unbuffered input without echo while the program is in its
// foreground, and put back exactly on every way out.

void terminal_open();
void terminal_close();
bool terminal_watched();  // terminal_open found the terminal

// Whether a key is waiting.  Also looks again at the foreground, so a job
// brought there without SIGCONT is switched at the next check.
bool terminal_key_waiting();
// Waits for one byte; 0 when the terminal is gone.
uint8_t terminal_read_key();
// Signals off while the question waits for its answer.
void terminal_answering(bool on);

// Async-signal-safe: puts the terminal back when it is switched.
void terminal_put_back();

// The signals whose handlers change the state above; blocked around every
// change of it outside a handler, and in every handler.
sigset_t handled_signals();

}  // namespace kalo
