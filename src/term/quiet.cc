// term.h for a host that gives the program neither a terminal nor signals
// of its own (the WebAssembly core, built in place of signals.cc and
// terminal.cc): no handler is ever installed, so only the main flow writes
// the held streams; no terminal is watched and no key is read; no ticks.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "term/term.h"

namespace kalo {

held_output* signal_output = nullptr;
std::atomic<int> key_hint{0};

void held_start(held_stream& s, const char* begin) {
    s.begin = begin;
    s.done.store(begin, std::memory_order_relaxed);
    s.ready.store(begin, std::memory_order_relaxed);
}

const char* held_drain(held_stream& s, int fd, const char* end) {
    const char* at = s.done.load(std::memory_order_relaxed);
    while (at < end) {
        ssize_t n = write(fd, at, static_cast<std::size_t>(end - at));
        if (n > 0) {
            at += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    s.ready.store(s.ready.load(std::memory_order_relaxed) == end ? s.begin : nullptr,
                  std::memory_order_relaxed);
    s.done.store(s.begin, std::memory_order_relaxed);
    return at;
}

bool attend_signals() {
    return false;  // no signal waits, and no tick makes a flush due
}

void signals_install() {}
void ticker_start(bool) {}
void ticker_stop() {}

void terminal_open() {}
void terminal_close() {}
bool terminal_watched() {
    return false;
}
bool terminal_key_waiting() {
    return false;
}
uint8_t terminal_read_key() {
    return 0;
}
void terminal_answering(bool) {}
void terminal_put_back() {}

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    return set;
}

}  // namespace kalo
