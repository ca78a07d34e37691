// The terminal on standard input during the search.
//
// When standard input is the controlling terminal, it is switched for the
// search to unbuffered input without echo; signals stay on, so Ctrl-C ends
// the program (see signals.cc).  Only while the question waits for its
// answer are signals off, so that Ctrl-C is an ordinary byte.  The terminal
// raises SIGIO when input arrives, and the handler sets key_hint.
//
// A program that is not in the terminal's foreground leaves the terminal
// alone, since a background process may neither set nor read it; nor does
// one whose foreground group cannot be read (a terminal that is not its
// controlling one).  It learns that it is in the foreground from SIGCONT,
// and, since a shell's `fg` of a running job sends none, from a look at the
// terminal at every check of the keyboard, which the ticks and the walk's
// count of nodes bring about however the signals are set.
//
// The terminal is put back exactly as it was on every way out: on the
// normal end and after any exception, and from the handlers of the signals
// that end or stop the program.  O_ASYNC and the owner belong to the open
// file, which the shell shares: O_ASYNC is cleared on every way out.
//
// Everything a handler touches is a sig_atomic_t flag or a record written
// before the handlers go in, and every change of state outside a handler
// runs with those signals blocked.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "term/term.h"

namespace kalo {
namespace {

constexpr int terminal_fd = 0;

// The signals handled while the terminal is watched.
constexpr int watched_signals[] = {SIGTSTP, SIGCONT, SIGIO};
constexpr int watched_count = sizeof watched_signals / sizeof watched_signals[0];

struct sigaction previous_action[watched_count];  // indexed as watched_signals
sigset_t previous_mask;

termios saved_mode;   // as the terminal was before the search
termios search_mode;  // unbuffered, no echo, signals on
termios answer_mode;  // the same with signals off, while the answer is awaited
int saved_flags;      // the file status flags of standard input, O_ASYNC clear
f_owner_ex saved_owner;

volatile std::sig_atomic_t watching = 0;   // terminal_open found a terminal
volatile std::sig_atomic_t switched = 0;   // the terminal is in our mode
volatile std::sig_atomic_t answering = 0;  // the question awaits its answer
volatile std::sig_atomic_t lost = 0;       // the terminal hung up or failed

struct blocked_signals {
    sigset_t old;
    blocked_signals() {
        sigset_t set = handled_signals();
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~blocked_signals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    blocked_signals(const blocked_signals&) = delete;
    blocked_signals& operator=(const blocked_signals&) = delete;
};

// From here to the handlers, all is async-signal-safe: handlers call it.

bool in_foreground() {
    return tcgetpgrp(terminal_fd) == getpgrp();  // -1: not our controlling terminal
}

// Switches the terminal when the program is in its foreground, puts it back
// when not.  A switch asks at the next node whether a key is waiting, which
// catches keys typed before it.
void fit_terminal() {
    if (watching == 0 || lost != 0) {
        return;
    }
    if (!in_foreground()) {
        terminal_put_back();
        return;
    }
    tcsetattr(terminal_fd, TCSANOW, answering != 0 ? &answer_mode : &search_mode);
    if (switched == 0) {
        switched = 1;
        f_owner_ex self{F_OWNER_PID, getpid()};
        fcntl(terminal_fd, F_SETOWN_EX, &self);
        fcntl(terminal_fd, F_SETFL, saved_flags | O_ASYNC);
    }
    key_hint = 1;
}

int watched_index(int sig) {
    for (int i = 0; i < watched_count; i++) {
        if (watched_signals[i] == sig) {
            return i;
        }
    }
    return -1;
}

void on_input(int) {
    key_hint = 1;
}

void on_continue(int) {
    int e = errno;
    fit_terminal();
    errno = e;
}

void on_stop(int sig);

struct sigaction action_for(int sig) {
    struct sigaction act = {};
    switch (sig) {
    case SIGTSTP: act.sa_handler = on_stop; break;
    case SIGCONT: act.sa_handler = on_continue; break;
    default: act.sa_handler = on_input; break;
    }
    act.sa_mask = handled_signals();
    act.sa_flags = SA_RESTART;
    return act;
}

void on_stop(int sig) {
    int e = errno;
    terminal_put_back();
    int i = watched_index(sig);
    sigaction(sig, &previous_action[i], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);  // stops here; goes on when continued
    if (watching != 0) {
        struct sigaction again = action_for(sig);
        sigaction(sig, &again, nullptr);
    }
    fit_terminal();
    errno = e;
}

// Gives up on a terminal that hung up or failed: no key is waiting from now
// on, and a key read is no answer.
void lose_terminal() {
    blocked_signals guard;
    terminal_put_back();
    lost = 1;
}

}  // namespace

void terminal_put_back() {
    if (switched == 0) {
        return;
    }
    switched = 0;
    tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    fcntl(terminal_fd, F_SETFL, saved_flags);
    fcntl(terminal_fd, F_SETOWN_EX, &saved_owner);
}

bool terminal_watched() {
    return watching != 0;
}

bool terminal_key_waiting() {
    key_hint = 0;  // cleared first: input arriving from now on sets it again
    if (watching == 0 || lost != 0) {
        return false;
    }
    if (in_foreground() != (switched != 0)) {
        blocked_signals guard;
        fit_terminal();
    }
    if (switched == 0) {
        return false;
    }
    pollfd p{terminal_fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        lose_terminal();
        return false;
    }
    return (p.revents & POLLIN) != 0;
}

void terminal_answering(bool on) {
    blocked_signals guard;
    answering = on ? 1 : 0;
    if (switched != 0) {
        tcsetattr(terminal_fd, TCSANOW, on ? &answer_mode : &search_mode);
    }
}

// Waits for one byte.  In the background the read stops the program until
// it is brought to the foreground; a byte then arrives as usual.
uint8_t terminal_read_key() {
    if (watching == 0 || lost != 0) {
        return 0;
    }
    uint8_t byte = 0;
    for (;;) {
        ssize_t n = read(terminal_fd, &byte, 1);
        if (n == 1) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {  // someone left the terminal non-blocking
            pollfd p{terminal_fd, POLLIN, -1};
            poll(&p, 1, -1);
            continue;
        }
        byte = 0;
        lose_terminal();
        break;
    }
    return byte;
}

void terminal_open() {
    if (watching != 0 || isatty(terminal_fd) != 1 || tcgetattr(terminal_fd, &saved_mode) != 0) {
        return;
    }
    saved_flags = fcntl(terminal_fd, F_GETFL);
    if (saved_flags == -1 || fcntl(terminal_fd, F_GETOWN_EX, &saved_owner) == -1) {
        return;
    }
    // An O_ASYNC left by a program that ended without clearing it is not
    // the terminal's own state.
    saved_flags &= ~O_ASYNC;
    search_mode = saved_mode;
    search_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    search_mode.c_lflag |= ISIG;
    search_mode.c_cc[VMIN] = 1;
    search_mode.c_cc[VTIME] = 0;
    answer_mode = search_mode;
    answer_mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);

    blocked_signals guard;
    watching = 1;
    answering = 0;
    lost = 0;
    for (int i = 0; i < watched_count; i++) {
        int sig = watched_signals[i];
        struct sigaction act = action_for(sig);
        sigaction(sig, &act, &previous_action[i]);
        if (sig == SIGTSTP && previous_action[i].sa_handler == SIG_IGN) {
            sigaction(sig, &previous_action[i], nullptr);  // an ignored stop stays ignored
        }
    }
    // What the keyboard needs may have come blocked from the parent; the
    // guard's saved mask is the one in force after it.
    previous_mask = guard.old;
    sigdelset(&guard.old, SIGIO);
    sigdelset(&guard.old, SIGCONT);
    fit_terminal();
}

void terminal_close() {
    if (watching == 0) {
        return;
    }
    blocked_signals guard;
    terminal_put_back();
    watching = 0;
    answering = 0;
    for (int i = 0; i < watched_count; i++) {
        if (watched_signals[i] == SIGIO) {
            // Ignoring it drops a SIGIO still pending, whose default action
            // would end the program; then its old action.
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGIO, &ignore, nullptr);
        }
        sigaction(watched_signals[i], &previous_action[i], nullptr);
    }
    guard.old = previous_mask;
    key_hint = 0;
}

}  // namespace kalo
