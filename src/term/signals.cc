// The signals that end the program, what of the output they still write,
// and the ticks that wake the search.
//
// A run ended by a signal keeps what it found: the handler writes the echo
// staged so far and every complete report still in the output buffer, and
// nothing of a report not yet complete.  The main flow says where the last
// complete report ends (mark_report_end) and how far the buffer is written
// (held_drain); while it is in a write, the handler cannot know how far the
// write got, so it leaves a note instead, and the main flow ends the run as
// soon as the write returns (the handlers go in without SA_RESTART, so a
// blocked write returns at once).  So does a signal that comes while a
// report larger than the buffer is partly written: it waits for the end of
// that report.  A second signal ends the run at once.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "term/term.h"

namespace kalo {

held_output* signal_output = nullptr;
std::atomic<int> key_hint{0};

namespace {

// A handler touches only lock-free atomics, each a word.  The compiler
// knows them to be lock-free on every Debian architecture but armel:
// ARMv5 has no atomic instructions, so GCC calls libgcc's __sync functions
// for an atomic word, and those take the kernel's cmpxchg helper, which
// the kernel keeps atomic against signals and preemption.  Lock-free, then,
// but to the compiler only "sometimes" so (ATOMIC_INT_LOCK_FREE is 1);
// wider atomics there go to libatomic, which takes locks.
#if defined(__arm__) && defined(__linux__) && defined(__ARM_ARCH) && __ARM_ARCH < 6
constexpr bool kernel_word_atomics = true;
#else
constexpr bool kernel_word_atomics = false;
#endif
template <class T>
constexpr bool lock_free_in_handlers =
    std::atomic<T>::is_always_lock_free || (kernel_word_atomics && sizeof(T) == 4);
static_assert(lock_free_in_handlers<const char*>);
static_assert(lock_free_in_handlers<int>);

// Ended by their default action once the handler has written what is held.
constexpr int ending_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
};
// Ended at once: the output is gone (SIGPIPE) or the program is failing.
constexpr int failing_signals[] = {SIGPIPE, SIGABRT};
// Faults: the terminal is put back, and the signal ends the program.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct sigaction previous_action[NSIG];  // as each signal was before signals_install
bool installed = false;

volatile std::sig_atomic_t writing = 0;         // the main flow is in held_drain (set_writing)
volatile std::sig_atomic_t waiting_signal = 0;  // an ending signal waits for it
volatile std::sig_atomic_t flush_due = 0;
volatile std::sig_atomic_t ticks_per_flush = 1;
volatile std::sig_atomic_t ticks = 0;

// The handlers see `writing` change on the far side of every access to
// the held streams.
void set_writing(int on) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing = on;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool in(const int* first, const int* last, int sig) {
    for (; first != last; first++) {
        if (*first == sig) {
            return true;
        }
    }
    return false;
}

bool writes_output(int sig) {
    return in(std::begin(ending_signals), std::end(ending_signals), sig);
}

// From here to signals_install, all is async-signal-safe.

// The bytes written to standard output end where a complete report ends.
bool out_at_boundary() {
    if (signal_output == nullptr) {
        return true;
    }
    const held_stream& out = signal_output->out;
    const char* ready = out.ready.load(std::memory_order_relaxed);
    return ready != nullptr && out.done.load(std::memory_order_relaxed) <= ready;
}

// Writes what is ready of `s` on the way out.  A reader that takes nothing
// for a while (a paused pager) is given up on: the run must end.
void write_ready(const held_stream& s, int fd) {
    const char* at = s.done.load(std::memory_order_relaxed);
    const char* end = s.ready.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (at == nullptr || end == nullptr) {
        return;
    }
    while (at < end) {
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, 500);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;
        }
        auto left = static_cast<std::size_t>(end - at);
        ssize_t n = write(fd, at, left < 4096 ? left : 4096);
        if (n > 0) {
            at += n;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

#ifdef KALO_COVERAGE
extern "C" void __gcov_dump();  // the coverage build only: a process that a signal ends writes no counts
#endif

// Lets `sig` act as it would have without us.
void pass_on(int sig) {
#ifdef KALO_COVERAGE
    __gcov_dump();
#endif
    sigaction(sig, &previous_action[sig], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// Ends the run for `sig`, from a handler or from the main flow.
void end_run(int sig) {
    sigset_t all = handled_signals();
    sigprocmask(SIG_BLOCK, &all, nullptr);
    if (writes_output(sig) && writing == 0 && signal_output != nullptr) {
        write_ready(signal_output->echo, 2);
        if (out_at_boundary()) {
            write_ready(signal_output->out, 1);
        }
    }
    terminal_put_back();
    pass_on(sig);
}

void on_end(int sig) {
    int e = errno;
    if (waiting_signal != 0 || (writing == 0 && out_at_boundary())) {
        end_run(sig);
    } else {
        waiting_signal = sig;
        key_hint = 1;
    }
    errno = e;
}

void on_failing(int sig) {
    int e = errno;
    sigset_t all = handled_signals();
    sigprocmask(SIG_BLOCK, &all, nullptr);
    terminal_put_back();
    pass_on(sig);
    errno = e;
}

void on_tick(int) {
    key_hint = 1;
    ticks = ticks + 1;
    if (ticks >= ticks_per_flush) {
        ticks = 0;
        flush_due = 1;
    }
}

int tick_signal() {
    return SIGRTMIN;
}

void install(int sig, void (*handler)(int), int flags) {
    sigaction(sig, nullptr, &previous_action[sig]);
    if (previous_action[sig].sa_handler == SIG_IGN) {
        return;  // a job started with nohup or in the background of a script
    }
    struct sigaction act = {};
    act.sa_handler = handler;
    act.sa_mask = handled_signals();
    act.sa_flags = flags;
    sigaction(sig, &act, nullptr);
}

timer_t ticker;
bool ticker_made = false;
bool ticking = false;
struct sigaction tick_previous;

}  // namespace

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) {
        sigaddset(&set, sig);
    }
    for (int sig : failing_signals) {
        sigaddset(&set, sig);
    }
    for (int sig : {SIGTSTP, SIGCONT, SIGIO, SIGTTOU}) {
        sigaddset(&set, sig);
    }
    sigaddset(&set, tick_signal());
    return set;
}

void held_start(held_stream& s, const char* begin) {
    set_writing(1);
    s.begin = begin;
    s.done.store(begin, std::memory_order_relaxed);
    s.ready.store(begin, std::memory_order_relaxed);
    set_writing(0);
}

const char* held_drain(held_stream& s, int fd, const char* end) {
    set_writing(1);
    const char* at = s.done.load(std::memory_order_relaxed);
    while (at < end) {
        ssize_t n = write(fd, at, static_cast<std::size_t>(end - at));
        if (n > 0) {
            at += n;
            s.done.store(at, std::memory_order_relaxed);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);  // a descriptor someone made non-blocking
        } else if (n == 0 || errno != EINTR) {
            break;
        }
        if (waiting_signal != 0 && (&s == &signal_output->echo || out_at_boundary())) {
            set_writing(0);
            end_run(waiting_signal);
        }
    }
    // Emptied; the bytes written end inside a report unless all were ready.
    s.ready.store(s.ready.load(std::memory_order_relaxed) == end ? s.begin : nullptr,
                  std::memory_order_relaxed);
    s.done.store(s.begin, std::memory_order_relaxed);
    set_writing(0);
    if (waiting_signal != 0 && out_at_boundary()) {
        end_run(waiting_signal);
    }
    return at;
}

bool attend_signals() {
    if (waiting_signal != 0 && out_at_boundary()) {
        end_run(waiting_signal);
    }
    if (flush_due != 0) {
        flush_due = 0;
        return true;
    }
    return false;
}

void signals_install() {
    if (installed) {
        return;
    }
    installed = true;
    signal(SIGXFSZ, SIG_IGN);  // a file-size limit is then a write error
    for (int sig : ending_signals) {
        install(sig, on_end, 0);  // no SA_RESTART: a blocked write returns for a waiting signal
    }
    for (int sig : failing_signals) {
        install(sig, on_failing, SA_RESTART);
    }
    for (int sig : fault_signals) {
        install(sig, on_failing, SA_RESETHAND);  // a fault in the handler ends it at once
    }
}

void ticker_start(bool fast) {
    if (!installed || ticking) {
        return;
    }
    if (!ticker_made) {
        sigevent ev = {};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = tick_signal();
        if (timer_create(CLOCK_MONOTONIC, &ev, &ticker) != 0) {
            return;  // the walk's own count of nodes still looks at the keyboard
        }
        ticker_made = true;
    }
    struct sigaction act = {};
    act.sa_handler = on_tick;
    act.sa_mask = handled_signals();
    act.sa_flags = SA_RESTART;
    sigaction(tick_signal(), &act, &tick_previous);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, tick_signal());
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    long period_ns = fast ? 10'000'000L : 250'000'000L;
    ticks_per_flush = fast ? 25 : 1;
    ticks = 0;
    itimerspec every = {{0, period_ns}, {0, period_ns}};
    timer_settime(ticker, 0, &every, nullptr);
    ticking = true;
}

void ticker_stop() {
    if (!ticking) {
        return;
    }
    ticking = false;
    itimerspec off = {};
    timer_settime(ticker, 0, &off, nullptr);
    // Ignoring the signal drops a tick still pending; then its old action.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(tick_signal(), &ignore, nullptr);
    sigaction(tick_signal(), &tick_previous, nullptr);
    flush_due = 0;
}

}  // namespace kalo
