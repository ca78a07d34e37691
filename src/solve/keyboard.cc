// The keyboard during the search: the progress text and the abort question
// on a key press, over either the terminal or a device the tests script.
//
// The terminal side.  When standard input is a terminal, it is switched for
// the search to unbuffered input without echo; signals stay on, so Ctrl-C
// ends the program by the system's default action.  Only while the question
// waits for its answer are signals off, so that Ctrl-C is an ordinary byte.
// The terminal raises SIGIO when input arrives, and the handler sets
// key_hint: the search pays one load per node and asks the terminal (poll)
// only then.
//
// The terminal is put back exactly as it was on every way out: keyboard_close
// on the normal end and after any exception (a fatal error, the abort), and
// from a handler for the signals that end or stop the program, which then
// lets the signal take its own course.  A program that is not in the
// terminal's foreground leaves the terminal alone until it is brought there
// (SIGCONT), since a background process may neither set nor read it.
//
// Everything a handler touches is a sig_atomic_t flag or a termios record
// written before the handlers go in, and every change of state outside a
// handler runs with those signals blocked.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "common/fatal.h"
#include "common/io.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"

namespace kalo {

volatile std::sig_atomic_t key_hint = 0;

namespace {

const keyboard_device* scripted = nullptr;
const int16_t* asking_slots = nullptr;  // the digit slots of the walk that asks (a scripted keyboard reads them)
bool terminal_allowed = true;  // off for runs inside another program (tests, fuzzing)

constexpr int terminal_fd = 0;

// The signals handled while the terminal is watched.
constexpr int watched_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT,  // end the program
    SIGTSTP,                                              // stops it
    SIGCONT,                                              // goes on after a stop
    SIGIO,                                                // input has arrived
};
constexpr int watched_count = sizeof watched_signals / sizeof watched_signals[0];

struct sigaction previous_action[watched_count];  // indexed as watched_signals
bool installed[watched_count];

termios saved_mode;   // as the terminal was before the search
termios search_mode;  // unbuffered, no echo, signals on
termios answer_mode;  // the same with signals off, while the answer is awaited
int saved_flags;      // the file status flags of standard input
f_owner_ex saved_owner;

volatile std::sig_atomic_t watching = 0;   // keyboard_open found a terminal
volatile std::sig_atomic_t switched = 0;   // the terminal is in our mode
volatile std::sig_atomic_t answering = 0;  // the question awaits its answer
volatile std::sig_atomic_t lost = 0;       // the terminal hung up or failed

// The set blocked around every change of state outside a handler, and in
// every handler: the watched signals, and SIGTTOU so that the terminal can
// be put back even from the background.
sigset_t state_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : watched_signals) {
        sigaddset(&set, sig);
    }
    sigaddset(&set, SIGTTOU);
    return set;
}

struct blocked_signals {
    sigset_t old;
    blocked_signals() {
        sigset_t set = state_signals();
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~blocked_signals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    blocked_signals(const blocked_signals&) = delete;
    blocked_signals& operator=(const blocked_signals&) = delete;
};

// From here to the handlers, all is async-signal-safe: handlers call it.

void put_back_terminal() {
    if (switched == 0) {
        return;
    }
    switched = 0;
    tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    int flags = fcntl(terminal_fd, F_GETFL);
    if (flags != -1 && (saved_flags & O_ASYNC) == 0) {
        fcntl(terminal_fd, F_SETFL, flags & ~O_ASYNC);
    }
    fcntl(terminal_fd, F_SETOWN_EX, &saved_owner);
}

bool in_foreground() {
    pid_t group = tcgetpgrp(terminal_fd);
    return group == -1 || group == getpgrp();  // -1: not our controlling terminal
}

// Switches the terminal when the program is in its foreground, puts it back
// when not.  A switch asks at the next node whether a key is waiting, which
// catches keys typed before it.
void fit_terminal() {
    if (watching == 0 || lost != 0) {
        return;
    }
    if (!in_foreground()) {
        put_back_terminal();
        return;
    }
    tcsetattr(terminal_fd, TCSANOW, answering != 0 ? &answer_mode : &search_mode);
    if (switched == 0) {
        switched = 1;
        f_owner_ex self{F_OWNER_PID, getpid()};
        fcntl(terminal_fd, F_SETOWN_EX, &self);
        int flags = fcntl(terminal_fd, F_GETFL);
        if (flags != -1) {
            fcntl(terminal_fd, F_SETFL, flags | O_ASYNC);
        }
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

// Lets `sig` act as it would have without us: for the signals we handle
// that is the default action, which ends or stops the program.
void pass_on(int sig) {
    sigaction(sig, &previous_action[watched_index(sig)], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_input(int) {
    key_hint = 1;
}

void on_end(int sig) {
    int e = errno;
    put_back_terminal();
    pass_on(sig);
    errno = e;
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
    case SIGIO: act.sa_handler = on_input; break;
    default: act.sa_handler = on_end; break;
    }
    act.sa_mask = state_signals();
    act.sa_flags = SA_RESTART;
    return act;
}

void on_stop(int sig) {
    int e = errno;
    put_back_terminal();
    pass_on(sig);  // stops here; goes on when continued
    if (watching != 0) {
        struct sigaction again = action_for(sig);
        sigaction(sig, &again, nullptr);
    }
    fit_terminal();
    errno = e;
}

// ---- The terminal as a keyboard -----------------------------------------

// Gives up on a terminal that hung up or failed: no key is waiting from now
// on, and a key read is no answer.
void lose_terminal() {
    blocked_signals guard;
    put_back_terminal();
    lost = 1;
}

bool terminal_key_waiting() {
    key_hint = 0;  // cleared first: input arriving from now on sets it again
    if (switched == 0 || lost != 0) {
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

// Signals off while the question waits for its answer, on again after it.
// Off before the question shows, so that no Ctrl-C typed at it can come too
// early to be a byte.
void set_answering(int on) {
    if (scripted != nullptr) {
        return;
    }
    blocked_signals guard;
    answering = on;
    if (switched != 0) {
        tcsetattr(terminal_fd, TCSANOW, on != 0 ? &answer_mode : &search_mode);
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

void open_terminal() {
    if (watching != 0 || isatty(terminal_fd) != 1 || tcgetattr(terminal_fd, &saved_mode) != 0) {
        return;
    }
    saved_flags = fcntl(terminal_fd, F_GETFL);
    if (saved_flags == -1 || fcntl(terminal_fd, F_GETOWN_EX, &saved_owner) == -1) {
        return;
    }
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
        sigaction(sig, nullptr, &previous_action[i]);
        // An ignored signal stays ignored (a job started with nohup or in
        // the background of a script); SIGCONT and SIGIO are ours anyway.
        installed[i] = sig == SIGCONT || sig == SIGIO || previous_action[i].sa_handler != SIG_IGN;
        if (installed[i]) {
            struct sigaction act = action_for(sig);
            sigaction(sig, &act, nullptr);
        }
    }
    fit_terminal();
}

void close_terminal() {
    if (watching == 0) {
        return;
    }
    {
        blocked_signals guard;
        put_back_terminal();
        watching = 0;
        answering = 0;
        for (int i = 0; i < watched_count; i++) {
            if (installed[i] && watched_signals[i] != SIGIO) {
                sigaction(watched_signals[i], &previous_action[i], nullptr);
                installed[i] = false;
            }
        }
    }
    // A SIGIO that came in while blocked is delivered to our handler as the
    // guard goes; only then may its default action, which ends the
    // program, come back.
    int io = watched_index(SIGIO);
    sigaction(SIGIO, &previous_action[io], nullptr);
    installed[io] = false;
    key_hint = 0;
}

void err_digit(int d) {
    char c = static_cast<char>('0' + d);
    err_bytes(&c, 1);
}

}  // namespace

void keyboard_use(const keyboard_device* device) {
    scripted = device;
    key_hint = device != nullptr ? 1 : 0;
}

void keyboard_use_terminal(bool on) {
    terminal_allowed = on;
}

void keyboard_open() {
    if (scripted != nullptr) {
        key_hint = 1;
        return;
    }
    if (terminal_allowed) {
        open_terminal();
    }
}

void keyboard_close() {
    if (scripted == nullptr) {
        close_terminal();
    }
}

bool key_waiting() {
    return scripted != nullptr ? scripted->key_waiting() : terminal_key_waiting();
}

uint8_t read_key() {
    return scripted != nullptr ? scripted->read_key() : terminal_read_key();
}

void drain_keys() {
    while (key_waiting()) {
        read_key();
    }
}

const int16_t* keyboard_asking_slots() {
    return asking_slots;
}

void check_keyboard(const int16_t* digit_slots, int var_count) {
    asking_slots = digit_slots;
    if (key_waiting()) {
        ask_about_key(digit_slots, var_count);
    }
}

void ask_about_key(const int16_t* digit_slots, int var_count) {
    err_text("Progress: ");
    for (int k = 0; k < var_count; k++) {
        err_digit(digit_slots[k]);
    }
    err_text("/");
    for (int k = 0; k < var_count; k++) {
        err_digit(9 - k);
    }
    drain_keys();
    set_answering(1);
    out_text(". Abort? [y/N] ");
    out_flush();
    uint8_t answer = read_key();
    set_answering(0);
    if (answer == 'Y' || answer == 'y') {
        fatal("Yes.", 2);
    }
    err_text("No.\n");
    drain_keys();
}

}  // namespace kalo
