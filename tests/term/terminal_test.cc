// The keyboard on a real terminal: the built program runs on a
// pseudo-terminal under a small job-control shell of the test's own, and
// the test types keys, sends signals and reads the terminal's settings
// before, during and after the run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/reports.h"

namespace {

using kalo::testing::digits_in_order;
using kalo::testing::heading_text;
using kalo::testing::read_reports;
using kalo::testing::report_text;
using kalo::testing::reports_read;

// Only a guard against a hang: no case waits for time to pass.
constexpr auto hang_guard = std::chrono::seconds(180);
// How long a case waits for what the program should do at once or within
// a quarter of a second (the question after a key, a timed flush): far more
// than it takes on a loaded machine, far less than the program takes when
// it leaves the matter to the end of a long walk.
constexpr auto soon = std::chrono::seconds(10);

const std::string question = ". Abort? [y/N] ";

// The tests are built with the program: under AddressSanitizer, whose
// handler a fault reaches after the program's own.
#ifdef __SANITIZE_ADDRESS__
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// A search that runs far longer than any case lets it: every leaf of ten
// letters evaluates a hundred products, the last one false.
std::string long_search() {
    std::string p;
    for (int i = 0; i < 99; i++) {
        p += "A*B*C*D*E*F*G*H*I*J>=0\n";
    }
    return p + "A*B*C*D*E*F*G*H*I*J<0\n";
}

// 3,628,800 solutions: output without end, for a case that reads it.
const std::string all_assignments = "ABCDEFGHIJ=ABCDEFGHIJ\n";

// What a run changes on the terminal: its settings, and the signal-driven
// input flag and owner of the file it shares with the program.
struct terminal_state {
    termios mode;
    int flags;  // the file status flags, O_ASYNC among them
    int owner;
};

terminal_state state_of(int fd) {
    terminal_state s;
    std::memset(&s, 0, sizeof s);
    tcgetattr(fd, &s.mode);
    s.flags = fcntl(fd, F_GETFL);
    s.owner = fcntl(fd, F_GETOWN);
    return s;
}

bool same_state(const terminal_state& a, const terminal_state& b) {
    const termios& x = a.mode;
    const termios& y = b.mode;
    return x.c_iflag == y.c_iflag && x.c_oflag == y.c_oflag && x.c_cflag == y.c_cflag &&
           x.c_lflag == y.c_lflag && x.c_line == y.c_line &&
           std::memcmp(x.c_cc, y.c_cc, sizeof x.c_cc) == 0 && cfgetispeed(&x) == cfgetispeed(&y) &&
           cfgetospeed(&x) == cfgetospeed(&y) && a.flags == b.flags && a.owner == b.owner;
}

std::string describe(const terminal_state& s) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag %x oflag %x cflag %x lflag %x vmin %d vtime %d flags %x owner %d",
                  s.mode.c_iflag, s.mode.c_oflag, s.mode.c_cflag, s.mode.c_lflag, s.mode.c_cc[VMIN],
                  s.mode.c_cc[VTIME], s.flags, s.owner);
    return text;
}

enum class input { terminal, null_device, pipe_with_keys, file_with_keys, closed };
enum class output { pipe, nonblocking_pipe, null_device, file, terminal };

struct launch {
    std::string puzzle;
    input in = input::terminal;
    std::string typed = {};       // typed on the terminal before the program starts
    output out = output::pipe;
    bool foreground = true;       // the program is the terminal's foreground job
    bool puzzle_fifo = false;     // the puzzle is a FIFO the test writes (fifo_fd)
    std::vector<int> blocked = {};  // signals blocked when the program starts
    std::vector<int> ignored = {};  // and ignored
    bool leaked_async = false;      // the terminal's file has an O_ASYNC someone left behind
    bool nonblocking_terminal = false;  // and an O_NONBLOCK
    std::string threads = {};       // KALO_THREADS, when not empty
    bool err_on_terminal = false;   // the error stream too, as at a console
    bool full_err = false;          // the error stream a non-blocking pipe, full at the start
};

// One run of the program.  The shell is a child that takes the terminal as
// its controlling terminal, starts the program as a job of its own (so that
// a stop signal really stops it) and reports every wait status on a pipe.
struct terminal_run {
    int master = -1;
    int slave = -1;
    int out_fd = -1;
    int err_fd = -1;
    int events_fd = -1;
    int keys_fd = -1;  // what the program's standard input holds when it is not the terminal
    int fifo_fd = -1;  // the puzzle FIFO, open for writing
    int foreground_fd = -1;  // a byte here makes the shell hand the terminal to the job
    pid_t shell = -1;
    pid_t kalo = -1;
    std::string dir;
    std::string out, err, screen;
    std::string events;
    std::vector<int> statuses;
    std::size_t stops_expected = 0;  // a further stop ends the wait in finish
    bool read_out = true;
    bool read_err = true;
    std::size_t err_filled = 0;  // bytes put in the error stream's pipe before the start (full_err)
    // When not 0, the terminal's reader is slow: it takes this many bytes
    // at a time and pauses after each, as a terminal emulator that draws
    // every byte keeps a program that writes fast waiting.
    std::size_t screen_step = 0;
    terminal_state before;

    explicit terminal_run(const launch& how);
    ~terminal_run();
    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    bool ended() const {
        return !statuses.empty() && !WIFSTOPPED(statuses.back());
    }
    bool stopped() const { return !statuses.empty() && WIFSTOPPED(statuses.back()); }
    std::size_t stops() const {
        return static_cast<std::size_t>(std::count_if(statuses.begin(), statuses.end(),
                                                       [](int s) { return WIFSTOPPED(s); }));
    }
    bool switched() const { return (state_of(slave).mode.c_lflag & ICANON) == 0; }
    bool out_ends_with_question() const { return out.ends_with(question); }
    std::string out_file() const;  // what the program wrote to its file
    // The shell hands the terminal to the job with tcsetpgrp alone, as
    // bash's `fg` of a running job does: no SIGCONT.
    void bring_to_foreground() const {
        ASSERT_EQ(write(foreground_fd, "f", 1), 1);
    }

    void type(const std::string& keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    bool wait_for(const std::function<bool()>& done, const char* what,
                  std::chrono::steady_clock::duration limit = hang_guard);
    int finish();
    void pump(int timeout_ms);
};

std::string read_file(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return text;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(f);
    return text;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

terminal_run::terminal_run(const launch& how) {
    char dir_template[] = "/tmp/kalo_terminal_XXXXXX";
    dir = mkdtemp(dir_template);
    std::string puzzle_path = dir + "/puzzle";
    if (how.puzzle_fifo) {
        EXPECT_EQ(mkfifo(puzzle_path.c_str(), 0600), 0);
        fifo_fd = open(puzzle_path.c_str(), O_RDWR | O_CLOEXEC);  // a writer from the start
        EXPECT_GE(fifo_fd, 0);
    } else {
        write_file(puzzle_path, how.puzzle);
    }

    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Settings unlike the usual ones, so that only an exact put-back passes.
    termios mode;
    tcgetattr(slave, &mode);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
    mode.c_cc[VMIN] = 5;
    mode.c_cc[VTIME] = 3;
    tcsetattr(slave, TCSANOW, &mode);
    if (how.leaked_async) {
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_ASYNC);
    }
    if (how.nonblocking_terminal) {
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    }
    before = state_of(slave);
    before.flags &= ~O_ASYNC;  // a run ends with it clear
    if (!how.typed.empty()) {
        type(how.typed);
    }

    int out_pipe[2];
    int err_pipe[2];
    int events_pipe[2];
    int sync_pipe[2];
    int foreground_pipe[2];
    EXPECT_EQ(pipe2(foreground_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(events_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(sync_pipe, O_CLOEXEC), 0);
    if (how.full_err) {
        read_err = false;
        fcntl(err_pipe[1], F_SETFL, fcntl(err_pipe[1], F_GETFL) | O_NONBLOCK);
        const std::string block(4096, 'z');
        for (ssize_t n; (n = write(err_pipe[1], block.data(), block.size())) > 0;) {
            err_filled += static_cast<std::size_t>(n);
        }
    }
    int in = slave;
    switch (how.in) {
    case input::terminal: break;
    case input::null_device: in = open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    case input::pipe_with_keys: {
        int keys[2];
        EXPECT_EQ(pipe2(keys, O_CLOEXEC), 0);
        EXPECT_EQ(write(keys[1], "y\n", 2), 2);
        in = keys[0];
        keys_fd = keys[1];  // kept open: a read would wait, not see an end
        break;
    }
    case input::file_with_keys:
        write_file(dir + "/keys", "y\n");
        in = open((dir + "/keys").c_str(), O_RDONLY | O_CLOEXEC);
        keys_fd = dup(in);
        break;
    case input::closed: in = -1; break;
    }
    int out_target = out_pipe[1];
    switch (how.out) {
    case output::pipe: break;
    case output::nonblocking_pipe: fcntl(out_target, F_SETFL, fcntl(out_target, F_GETFL) | O_NONBLOCK); break;
    case output::null_device: out_target = open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    case output::file:
        out_target = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        break;
    case output::terminal: out_target = slave; break;
    }
    std::string binary = KALO_BINARY;
    char* argv[] = {binary.data(), puzzle_path.data(), nullptr};

    shell = fork();
    if (shell == 0) {
        // The shell keeps only the terminal and its report: a read end held
        // here would keep a pipe from breaking.
        for (int fd : {master, out_pipe[0], err_pipe[0], events_pipe[0], keys_fd, fifo_fd,
                       foreground_pipe[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        // A case that hangs the terminal up still wants the job's status;
        // the job itself starts with every signal at its default.
        signal(SIGHUP, SIG_IGN);
        pid_t child = fork();
        if (child == 0) {
            char go;
            while (read(sync_pipe[0], &go, 1) < 0 && errno == EINTR) {
            }
            if (in >= 0) {
                dup2(in, 0);
            } else {
                close(0);
            }
            dup2(out_target, 1);
            dup2(how.err_on_terminal ? slave : err_pipe[1], 2);
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; sig++) {
                sigaction(sig, &dfl, nullptr);
            }
            struct sigaction ign = {};
            ign.sa_handler = SIG_IGN;
            for (int sig : how.ignored) {
                sigaction(sig, &ign, nullptr);
            }
            sigset_t mask;
            sigemptyset(&mask);
            for (int sig : how.blocked) {
                sigaddset(&mask, sig);
            }
            sigprocmask(SIG_SETMASK, &mask, nullptr);
            rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (!how.threads.empty()) {
                setenv("KALO_THREADS", how.threads.c_str(), 1);
            }
            execv(argv[0], argv);
            _exit(127);
        }
        setpgid(child, child);
        if (how.foreground) {
            tcsetpgrp(slave, child);
        }
        if (fork() == 0) {
            // The hand-over from the background, when the test asks for it;
            // it holds nothing else open, so the streams end with the run.
            for (int fd = 0; fd < 1024; fd++) {
                if (fd != slave && fd != foreground_pipe[0]) {
                    close(fd);
                }
            }
            char go;
            if (read(foreground_pipe[0], &go, 1) == 1) {
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(slave, child);
            }
            _exit(0);
        }
        ssize_t ignored = write(sync_pipe[1], "g", 1);
        ignored = write(events_pipe[1], &child, sizeof child);
        for (;;) {
            int status;
            pid_t got = waitpid(child, &status, WUNTRACED);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                _exit(1);
            }
            ignored = write(events_pipe[1], &status, sizeof status);
            if (!WIFSTOPPED(status)) {
                _exit(0);
            }
        }
        (void)ignored;
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(events_pipe[1]);
    close(sync_pipe[0]);
    close(sync_pipe[1]);
    close(foreground_pipe[0]);
    foreground_fd = foreground_pipe[1];
    if (out_target != out_pipe[1] && out_target != slave) {
        close(out_target);
    }
    if (in >= 0 && in != slave) {
        close(in);
    }
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    events_fd = events_pipe[0];
    wait_for([this] { return kalo > 0; }, "the program to start");
}

terminal_run::~terminal_run() {
    if (kalo > 0 && !ended()) {
        kill(kalo, SIGKILL);
    }
    if (shell > 0) {
        int status;
        waitpid(shell, &status, 0);
    }
    for (int fd : {master, slave, out_fd, err_fd, events_fd, keys_fd, fifo_fd, foreground_fd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::string rm = "rm -rf " + dir;
    if (std::system(rm.c_str()) != 0) {
        ADD_FAILURE() << "cannot remove " << dir;
    }
}

std::string terminal_run::out_file() const {
    return read_file(dir + "/out");
}

// Reads what has arrived on the program's streams, the terminal and the
// shell's report, waiting at most `timeout_ms` for the first of it.
void terminal_run::pump(int timeout_ms) {
    pollfd fds[4];
    std::string* sinks[4];
    int* owners[4];
    int n = 0;
    auto add = [&](int& fd, std::string& sink) {
        if (fd >= 0) {
            fds[n] = pollfd{fd, POLLIN, 0};
            sinks[n] = &sink;
            owners[n] = &fd;
            n++;
        }
    };
    if (read_out) {
        add(out_fd, out);
    }
    if (read_err) {
        add(err_fd, err);
    }
    add(events_fd, events);
    add(master, screen);
    if (poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) {
        return;
    }
    bool paused = false;
    for (int i = 0; i < n; i++) {
        if (fds[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        std::size_t want = sizeof buffer;
        if (owners[i] == &master && screen_step > 0) {
            want = std::min(want, screen_step);
            paused = true;
        }
        ssize_t got = read(fds[i].fd, buffer, want);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (owners[i] != &master) {
            close(*owners[i]);
            *owners[i] = -1;
        }
    }
    if (paused) {
        poll(nullptr, 0, 2);
    }
    while (events.size() >= sizeof(int)) {
        int value;
        std::memcpy(&value, events.data(), sizeof value);
        events.erase(0, sizeof value);
        if (kalo <= 0) {
            kalo = value;
        } else {
            statuses.push_back(value);
        }
    }
}

bool terminal_run::wait_for(const std::function<bool()>& done, const char* what,
                            std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "gave up waiting for " << what << "\nstdout: " << out.substr(0, 2000)
                          << "\nstderr: " << err << "\nterminal: " << describe(state_of(slave));
            return false;
        }
        pump(5);
    }
    return true;
}

// Waits for the end of the run and of both streams, or for a stop nobody
// asked for; the wait status.
int terminal_run::finish() {
    read_out = true;
    read_err = true;
    auto done = [this] { return (ended() && out_fd < 0 && err_fd < 0) || stops() > stops_expected; };
    if (!wait_for(done, "the end of the run")) {
        return -1;
    }
    return statuses.back();
}

void expect_put_back(const terminal_run& run) {
    terminal_state after = state_of(run.slave);
    EXPECT_TRUE(same_state(run.before, after))
        << "before: " << describe(run.before) << "\nafter:  " << describe(after);
}

// The same puzzle run with standard input from /dev/null.
std::string quiet_out(const std::string& puzzle, std::string* err = nullptr) {
    terminal_run run({.puzzle = puzzle, .in = input::null_device});
    EXPECT_EQ(run.finish(), 0);
    if (err != nullptr) {
        *err = run.err;
    }
    return run.out;
}

// A key typed while the file is parsed is noticed at the root node; the
// answer decides, and only the first byte of an arrow key answers.
TEST(Terminal, KeyTypedBeforeTheSearch) {
    const std::string puzzle = "A+B=C\n";
    std::string err;
    std::string out = quiet_out(puzzle, &err);
    struct row {
        const char* name;
        std::string answer;
    };
    const row rows[] = {
        {"n", "n"},
        {"arrow key", "\x1b[A"},
        {"Ctrl-C", "\x03"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        terminal_run run({.puzzle = puzzle, .typed = "x"});
        ASSERT_TRUE(run.wait_for([&] { return run.out_ends_with_question(); }, "the question"));
        EXPECT_TRUE(run.switched());
        run.type(c.answer);
        EXPECT_EQ(run.finish(), 0);
        EXPECT_EQ(run.out, question + out);
        EXPECT_EQ(run.err, err + "Progress: 012/987No.\n");
        expect_put_back(run);
    }
}

// A text as the terminal shows it: every line end comes as "\r\n".
std::string on_screen(const std::string& text) {
    std::string shown;
    for (char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

// The text that the terminal shows as `shown`.
std::string off_screen(const std::string& shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); i++) {
        if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')) {
            text += shown[i];
        }
    }
    return text;
}

// The first `count` reports of ABCDEFGHIJ=ABCDEFGHIJ.
std::string first_reports(std::size_t count) {
    std::string text;
    std::string digits = "0123456789";
    for (std::size_t n = 1; n <= count; n++) {
        text += report_text(n, "ABCDEFGHIJ", digits, {digits + " = " + digits});
        std::next_permutation(digits.begin(), digits.end());
    }
    return text;
}

// Types a key while the program waits on a full pipe, so that the walk
// cannot end before the key is noticed, then waits for the question.
bool ask_during_walk(terminal_run& run) {
    if (!run.wait_for([&] { return !run.out.empty(); }, "the first reports")) {
        return false;
    }
    run.read_out = false;
    run.type("k");
    // Once the key waits on the terminal (or was already taken), SIGIO has
    // told the program.
    auto arrived = [&] {
        int queued = 0;
        return (ioctl(run.slave, FIONREAD, &queued) == 0 && queued > 0) ||
               run.err.find("Progress: ") != std::string::npos;
    };
    if (!run.wait_for(arrived, "the key to reach the terminal")) {
        return false;
    }
    run.read_out = true;
    return run.wait_for([&] { return run.out_ends_with_question(); }, "the question");
}

// "y" after some solutions: the reports so far, in full, then the question.
TEST(Terminal, AbortAfterSomeSolutions) {
    terminal_run run({.puzzle = all_assignments});
    ASSERT_TRUE(ask_during_walk(run));
    run.type("y");
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    std::string reports = run.out.substr(0, run.out.size() - question.size());
    reports_read got = read_reports(reports);
    EXPECT_EQ(got.error, "");
    EXPECT_GT(got.reports.size(), 0u);
    EXPECT_TRUE(reports == first_reports(got.reports.size())) << "the reports before the question differ";
    EXPECT_TRUE(run.err.ends_with("/9876543210\nYes.\n")) << run.err.substr(run.err.size() - 100);
    EXPECT_NE(run.err.find("Thinking...\nProgress: "), std::string::npos);
    expect_put_back(run);
}

// A key during the walk on four threads, answered "n" and "y": the
// question stands where one report ends and the next begins, and with "n"
// the rest is the rest of the quiet run.  The output is larger than the
// pipe, so the walk waits for the test and cannot end before the key.
TEST(Terminal, KeyDuringParallelWalk) {
    std::string puzzle;
    for (int i = 0; i < 3; i++) {
        puzzle += "A*B*C*D*E*F*G*H>=0\n";
    }
    puzzle += "ABCDEFGH%997=5\n";
    terminal_run quiet({.puzzle = puzzle, .in = input::null_device, .threads = "4"});
    ASSERT_EQ(quiet.finish(), 0);
    ASSERT_GT(quiet.out.size(), std::size_t{200000});
    reports_read all = read_reports(quiet.out);
    ASSERT_EQ(all.error, "");
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        terminal_run run({.puzzle = puzzle, .threads = "4"});
        ASSERT_TRUE(ask_during_walk(run));
        std::size_t at = run.out.size() - question.size();
        EXPECT_EQ(run.out.substr(0, at), quiet.out.substr(0, at));
        // The question stands where a report begins: the next report is
        // the first that starts there or after.
        auto next = std::find_if(all.reports.begin(), all.reports.end(),
                                 [&](const kalo::testing::report& r) { return r.at >= at; });
        ASSERT_NE(next, all.reports.end());
        EXPECT_EQ(next->at, at) << "not at a report boundary";
        // The progress shows the node where the key was noticed: the last
        // report before the question comes before it in the walk, the next
        // one after (the letters A to H are the walk's order).
        std::size_t p = run.err.find("Progress: ");
        ASSERT_NE(p, std::string::npos);
        std::string node = run.err.substr(p + 10, 8);
        EXPECT_GE(digits_in_order(*next, "ABCDEFGH"), node);
        if (next != all.reports.begin()) {
            EXPECT_LT(digits_in_order(*(next - 1), "ABCDEFGH"), node);
        }
        run.type(answer);
        int status = run.finish();
        if (answer[0] == 'y') {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
            EXPECT_EQ(run.out.size(), at + question.size());
            EXPECT_TRUE(run.err.ends_with("/98765432\nYes.\n"));
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(run.out.substr(at + question.size()), quiet.out.substr(at));
            EXPECT_TRUE(run.err.ends_with("/98765432No.\n"));
        }
        expect_put_back(run);
    }
}

// Reports stream to a slow terminal, both streams on it as at a console
// (every assignment of ten letters is a solution, each report some 8 KB),
// when a key comes: on any thread count the question shows soon after it,
// in one line with the progress, where a report ends, with every report
// before it on the screen first and the progress one thread shows there,
// the assignment of the next report; and between the key and the question
// the screen shows what the terminal held when the key came and a few
// reports more (what the kernel holds behind what a read sees, the report
// being written, the next), as the walk on one thread writes them: no
// block of many reports goes out first.  The
// walk on several threads is handed out after its first part, 5040
// reports, which the terminal takes at full speed; it slows down only
// then.
TEST(Terminal, KeyHeardWhileReportsStreamToASlowTerminal) {
    std::string puzzle;
    for (int i = 0; i < 99; i++) {
        puzzle += "ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ=ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ\n";
    }
    for (const char* threads : {"1", "4", ""}) {
        SCOPED_TRACE(std::string("threads ") + (*threads != 0 ? threads : "of every CPU"));
        terminal_run run({.puzzle = puzzle, .out = output::terminal, .threads = threads, .err_on_terminal = true});
        std::size_t looked = 0;  // the screen before it holds no such report
        auto past_first_part = [&] {
            std::size_t found = run.screen.find(on_screen(heading_text(5100)), looked);
            looked = run.screen.size() > 20 ? run.screen.size() - 20 : 0;
            return found != std::string::npos || run.ended();
        };
        ASSERT_TRUE(run.wait_for(past_first_part, "the reports past the first part"));
        ASSERT_FALSE(run.ended());
        run.screen_step = 1024;
        run.pump(0);
        int held = 0;  // what the terminal holds that the screen has not shown
        ASSERT_EQ(ioctl(run.master, FIONREAD, &held), 0);
        const std::size_t typed_at = run.screen.size();
        run.type("k");
        ASSERT_TRUE(run.wait_for([&] { return run.screen.ends_with(question) || run.ended(); }, "the question", soon));
        std::size_t progress = run.screen.rfind("Progress: ");
        ASSERT_NE(progress, std::string::npos);
        std::string asked = run.screen.substr(progress);
        // The digits of the last report's assignment in the letters' order,
        // and those of the next assignment of the walk.
        std::size_t last = run.screen.rfind(kalo::report_heading, progress);
        ASSERT_NE(last, std::string::npos);
        std::string text = off_screen(run.screen.substr(last, progress - last));
        kalo::testing::report shown;
        ASSERT_EQ(kalo::testing::read_report(text, 0, shown), "");
        ASSERT_EQ(shown.end, text.size()) << "the progress does not follow a whole report";
        std::string digits = digits_in_order(shown, "ABCDEFGHIJ");
        ASSERT_TRUE(std::next_permutation(digits.begin(), digits.end()));
        EXPECT_EQ(asked, "Progress: " + digits + "/9876543210" + question)
            << "after the report of " << run.screen.substr(last, 20);
        const std::size_t report = last - run.screen.rfind(kalo::report_heading, last - 1);  // as the screen shows one
        const std::size_t after_key = progress - typed_at;
        EXPECT_LE(after_key, static_cast<std::size_t>(held) + 4 * report)
            << "between the key and the question: " << after_key << " bytes, with " << held
            << " held by the terminal and reports of " << report;
        run.screen_step = 0;
        run.type("y");
        int status = run.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_TRUE(run.screen.ends_with(question + "\r\nYes.\r\n")) << run.screen.substr(progress);
        expect_put_back(run);
    }
}

// Ctrl-C during the search ends the program by the signal; so do the other
// signals that end it, those a program seldom handles among them.  The
// terminal is put back first every time.
TEST(Terminal, SignalsEndTheSearch) {
    struct row {
        const char* name;
        int signal;
        bool by_key;
    };
    const row rows[] = {
        {"Ctrl-C", SIGINT, true},
        {"Ctrl-\\", SIGQUIT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGUSR1", SIGUSR1, false},
        {"SIGALRM", SIGALRM, false},
        {"SIGXCPU", SIGXCPU, false},
        {"SIGSEGV", SIGSEGV, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        terminal_run run({.puzzle = long_search(), .out = output::null_device});
        ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
        if (c.by_key) {
            run.type(c.signal == SIGINT ? "\x03" : "\x1c");
        } else {
            kill(run.kalo, c.signal);
        }
        int status = run.finish();
        if (c.signal == SIGSEGV && sanitized) {
            EXPECT_TRUE(run.ended());  // the sanitizer's own handler reports the fault
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        }
        expect_put_back(run);
    }
}

// `kalo big.txt | head`: the reader goes away while the terminal is switched.
TEST(Terminal, BrokenPipeEndsTheSearch) {
    terminal_run run({.puzzle = all_assignments});
    run.read_out = false;
    ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
    close(run.out_fd);
    run.out_fd = -1;
    int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    expect_put_back(run);
}

// Ctrl-Z puts the terminal back while the program is stopped; going on
// switches it again, and the keyboard works as before.
TEST(Terminal, StopAndContinue) {
    terminal_run run({.puzzle = long_search()});
    ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
    run.type("\x1a");
    ASSERT_TRUE(run.wait_for([&] { return run.stopped() || run.ended(); }, "the stop"));
    ASSERT_TRUE(run.stopped());
    EXPECT_EQ(WSTOPSIG(run.statuses.back()), SIGTSTP);
    expect_put_back(run);
    run.stops_expected = 1;
    kill(run.kalo, SIGCONT);
    ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the switch after going on"));
    run.type("k");
    ASSERT_TRUE(run.wait_for([&] { return run.out_ends_with_question(); }, "the question"));
    run.type("y");
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(run.out, question);
    expect_put_back(run);
}

// A job in the background leaves the terminal alone: it neither stops on
// it nor sets it nor takes the keys typed there for the shell, and runs to
// its end.
TEST(Terminal, BackgroundJob) {
    const std::string puzzle = "A+B=C\n";
    std::string out = quiet_out(puzzle);
    terminal_run run({.puzzle = puzzle, .typed = "x", .foreground = false});
    int status = run.finish();
    EXPECT_EQ(status, 0) << (WIFSTOPPED(status) ? "stopped" : "");
    EXPECT_EQ(run.statuses.size(), 1u);
    EXPECT_EQ(run.out, out);
    expect_put_back(run);
}

// An O_ASYNC left on the terminal's file by a program that ended without
// clearing it is not taken for the terminal's own state: the run clears it.
TEST(Terminal, LeakedAsyncIsCleared) {
    terminal_run run({.puzzle = long_search(), .leaked_async = true});
    ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
    run.type("\x03");
    int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    expect_put_back(run);
}

// The terminal hangs up while the question waits (its window closed with
// the program kept alive, as under nohup): the answer is no, and the walk
// goes on to its end with no keyboard, its reports complete.
TEST(Terminal, HangUpAtTheQuestion) {
    const std::string puzzle = "ABCDEF=ABCDEF\n";  // more than a pipe holds
    std::string out = quiet_out(puzzle);
    terminal_run run({.puzzle = puzzle});
    ASSERT_TRUE(ask_during_walk(run));
    close(run.master);
    run.master = -1;
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t at = run.out.find(question);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(run.out.find(question, at + 1), std::string::npos) << "asked twice";
    EXPECT_TRUE(run.out.substr(0, at) + run.out.substr(at + question.size()) == out)
        << "the reports around the question differ from the quiet run's";
    EXPECT_TRUE(run.err.ends_with("No.\n")) << run.err.substr(run.err.size() > 100 ? run.err.size() - 100 : 0);
}

// Whether the program (started: its name is the binary's) is asleep in the
// kernel: "PID (NAME) S ..." in /proc/PID/stat.
bool asleep(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::string binary = KALO_BINARY;
    std::string name = binary.substr(binary.rfind('/') + 1).substr(0, 15);  // the kernel keeps 15 bytes
    return stat.find("(" + name + ") S ") != std::string::npos;
}

// A terminal left non-blocking by someone else: the question waits for its
// answer as on any terminal, and the terminal's flags come back as they were.
TEST(Terminal, NonBlockingTerminalWaitsForTheAnswer) {
    terminal_run run({.puzzle = all_assignments, .nonblocking_terminal = true, .threads = "1"});
    ASSERT_TRUE(ask_during_walk(run));
    // The answer comes once the program waits for it, not before.
    ASSERT_TRUE(run.wait_for([&] { return asleep(run.kalo); }, "the wait for the answer"));
    run.type("y");
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_TRUE(run.err.ends_with("\nYes.\n")) << run.err.substr(run.err.size() > 100 ? run.err.size() - 100 : 0);
    expect_put_back(run);
}

// Standard input that is not a terminal is never read, even when it holds
// a "y", and no terminal setting changes.
TEST(Terminal, InputNotATerminal) {
    struct row {
        const char* name;
        input in;
    };
    const row rows[] = {
        {"/dev/null", input::null_device},
        {"a pipe holding a key", input::pipe_with_keys},
        {"a file holding a key", input::file_with_keys},
        {"closed", input::closed},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        terminal_run run({.puzzle = "A*B*C*D*E*F*G*H*I*J<0\n", .in = c.in});
        EXPECT_EQ(run.finish(), 0);
        EXPECT_EQ(run.out, kalo::closing_none);
        EXPECT_EQ(run.err.find("Progress"), std::string::npos);
        expect_put_back(run);
        if (c.in == input::pipe_with_keys) {
            int left = 0;
            EXPECT_EQ(ioctl(run.keys_fd, FIONREAD, &left), 0);
            EXPECT_EQ(left, 2) << "the program read its input";
        }
        if (c.in == input::file_with_keys) {
            EXPECT_EQ(lseek(run.keys_fd, 0, SEEK_CUR), 0) << "the program read its input";
        }
    }
}

// ---- What a run ended by a signal keeps, and when output shows -------------

// The first `n` bytes of a whole run's standard output, or all of it.
std::string output_prefix(const std::string& puzzle, std::size_t n) {
    terminal_run run({.puzzle = puzzle, .in = input::null_device});
    run.wait_for([&] { return run.out.size() >= n || (run.ended() && run.out_fd < 0); }, "the output");
    return run.out.substr(0, n);
}

std::size_t size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// A puzzle whose only solution is the first assignment tried, then a walk
// far longer than any case waits, and the report of that solution.  (The
// last condition divides, so no look-ahead shortens the walk: as an
// equation of linear sides it would follow the trie of its one solution.)
std::string first_then_long_walk() {
    std::string p;
    for (int i = 0; i < 99; i++) {
        p += "A*B*C*D*E*F*G*H*I*J>=0\n";
    }
    return p + "ABCDEFGHIJ/1=123456789\n";
}

std::string first_report() {
    std::vector<std::string> conditions(99, "(((((((((0*1)*2)*3)*4)*5)*6)*7)*8)*9) >= 0");
    conditions.push_back("(0123456789/1) = 123456789");
    return report_text(1, "ABCDEFGHIJ", "0123456789", conditions);
}

// Whether `kept`, the output a run ended by a signal left, is whole reports
// and nothing of the next, which `whole`, the whole run's output, begins.
::testing::AssertionResult ends_where_a_report_does(const std::string& kept, const std::string& whole) {
    reports_read got = read_reports(kept);
    if (!got.error.empty() || !got.closing.empty()) {
        return ::testing::AssertionFailure() << "ends inside a report: " << got.error;
    }
    if (!whole.starts_with(kept) || !std::string_view(whole).substr(kept.size()).starts_with(kalo::report_heading)) {
        return ::testing::AssertionFailure() << "not a prefix of the whole run's output up to a report";
    }
    return ::testing::AssertionSuccess();
}

// Killed while it writes reports to a file, the program leaves every
// report it found whole and nothing of the next: the file is a prefix of
// the whole run's output that ends where a report ends.  The reports come
// faster than the buffer is written, so the signal lands with reports held
// and, often, in a write; one report larger than the buffer is written in
// several pieces, and the signal lands between them.  On one thread and on
// four, where the parts' reports are written as blocks of their own.
TEST(Signals, EndedRunKeepsItsCompleteReports) {
    std::string big_sum = "A";
    for (int i = 0; i < 30000; i++) {
        big_sum += "+A";
    }
    big_sum += ">=0\n";
    struct row {
        const char* name;
        std::string puzzle;
    };
    const row puzzles[] = {
        {"small reports", all_assignments},
        {"reports larger than the buffer", all_assignments + big_sum + big_sum + big_sum},
    };
    for (const row& p : puzzles) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            for (const char* threads : {"1", "4"}) {
                SCOPED_TRACE(std::string(p.name) + ", signal " + std::to_string(sig) + ", threads " + threads);
                terminal_run run({.puzzle = p.puzzle, .in = input::null_device, .out = output::file,
                                  .threads = threads});
                std::string path = run.dir + "/out";
                ASSERT_TRUE(run.wait_for([&] { return size_of(path) > 0 || run.ended(); }, "the first output"));
                kill(run.kalo, sig);
                int status = run.finish();
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
                std::string kept = run.out_file();
                ASSERT_FALSE(kept.empty());
                std::string whole = output_prefix(p.puzzle, kept.size() + kalo::report_heading.size());
                EXPECT_TRUE(ends_where_a_report_does(kept, whole));
            }
        }
    }
}

// A report reaches its file long before the walk ends, with no signal to
// flush it; a kill then keeps exactly it.  On one thread, where the walk
// flushes at its timed checks, and on every CPU, where the writer does.
TEST(Signals, ReportReachesItsFileInGoodTime) {
    for (const char* threads : {"1", ""}) {
        SCOPED_TRACE(std::string("threads ") + (*threads != 0 ? threads : "of every CPU"));
        terminal_run run({.puzzle = first_then_long_walk(), .in = input::null_device, .out = output::file,
                          .threads = threads});
        std::string path = run.dir + "/out";
        ASSERT_TRUE(run.wait_for([&] { return size_of(path) >= first_report().size() || run.ended(); },
                                 "the first report", soon));
        EXPECT_FALSE(run.ended());
        EXPECT_EQ(run.out_file(), first_report());
        kill(run.kalo, SIGTERM);
        int status = run.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(run.out_file(), first_report());
    }
}

// With both streams on the terminal, the report shows at once: a key typed
// right after it is found, long before a timed flush, brings the progress
// after the report, not before it.  The report stays after Ctrl-C.  On one
// thread and on every CPU.
TEST(Signals, ReportShowsOnTheTerminal) {
    for (const char* threads : {"1", ""}) {
        SCOPED_TRACE(std::string("threads ") + (*threads != 0 ? threads : "of every CPU"));
        terminal_run run(
            {.puzzle = first_then_long_walk(), .out = output::terminal, .threads = threads, .err_on_terminal = true});
        ASSERT_TRUE(run.wait_for([&] { return run.switched() || run.ended(); }, "the search"));
        run.type("k");
        ASSERT_TRUE(run.wait_for([&] { return run.screen.ends_with(question) || run.ended(); }, "the question", soon));
        std::string shown = "Thinking...\r\n" + on_screen(first_report());
        EXPECT_NE(run.screen.find(shown + "Progress: "), std::string::npos) << run.screen.substr(run.screen.find("Thinking"));
        run.type("n");
        ASSERT_TRUE(run.wait_for([&] { return run.screen.ends_with("No.\r\n") || run.ended(); }, "the answer"));
        run.type("\x03");
        int status = run.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_NE(run.screen.find(shown), std::string::npos);
        expect_put_back(run);
    }
}

// A signal ignored at start stays ignored all through a run that writes
// reports: a SIGINT does nothing (no report is written by a handler and then
// again by the run), and a SIGTERM after it ends the run by SIGTERM with
// the complete reports of a prefix of the whole output.
TEST(Signals, IgnoredSignalStaysIgnoredWhileReportsAreWritten) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        terminal_run run({.puzzle = all_assignments, .in = input::null_device, .out = output::file,
                          .ignored = {SIGINT}, .threads = threads});
        std::string path = run.dir + "/out";
        ASSERT_TRUE(run.wait_for([&] { return size_of(path) > 0 || run.ended(); }, "the first output"));
        kill(run.kalo, SIGINT);
        // Once a few more megabytes are written, a handler that took the
        // SIGINT has long run.
        std::size_t at_interrupt = size_of(path);
        ASSERT_TRUE(run.wait_for([&] { return size_of(path) > at_interrupt + (std::size_t{4} << 20) || run.ended(); },
                                 "more output"));
        ASSERT_FALSE(run.ended()) << run.statuses.back();
        kill(run.kalo, SIGTERM);
        int status = run.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        std::string kept = run.out_file();
        std::string whole = output_prefix(all_assignments, kept.size() + kalo::report_heading.size());
        EXPECT_TRUE(ends_where_a_report_does(kept, whole));
    }
}

// Reading a FIFO whose writer pauses, the program shows every byte it has
// consumed while it waits for more.
TEST(Signals, EchoShowsWhileTheInputWaits) {
    terminal_run run({.puzzle = "", .in = input::null_device, .puzzle_fifo = true});
    std::string fed = "A=1" + std::string(1100, ' ');
    ASSERT_EQ(write(run.fifo_fd, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
    std::string shown = "KALO 0.91\nParsing...\nA=1" + std::string(1021, ' ');
    ASSERT_TRUE(run.wait_for([&] { return run.err.size() >= shown.size() || run.ended(); }, "the echo"));
    EXPECT_FALSE(run.ended());
    EXPECT_EQ(run.err, shown);
    close(run.fifo_fd);
    run.fifo_fd = -1;
    EXPECT_EQ(run.finish(), 0);
    EXPECT_TRUE(run.err.starts_with(shown + std::string(79, ' '))) << run.err.substr(shown.size());
}

// Standard output left non-blocking by someone else: a pipe that fills is
// waited on, not a write error.
TEST(Signals, NonBlockingOutputIsWaitedOn) {
    const std::string puzzle = "ABCDEFG=ABCDEFG\n";  // far more than a pipe holds
    std::string out = quiet_out(puzzle);
    terminal_run run({.puzzle = puzzle, .in = input::null_device, .out = output::nonblocking_pipe});
    EXPECT_EQ(run.finish(), 0) << run.err.substr(run.err.size() > 200 ? run.err.size() - 200 : 0);
    EXPECT_TRUE(run.out == out) << "the output differs";
}

// The error stream left non-blocking, its pipe full when the program
// starts: each text waits for room, none is dropped or cut.
TEST(Signals, FullNonBlockingErrorStreamIsWaitedOn) {
    const std::string puzzle = "SEND+MORE=MONEY\n";
    std::string err;
    std::string out = quiet_out(puzzle, &err);
    terminal_run run({.puzzle = puzzle, .in = input::null_device, .full_err = true});
    ASSERT_GT(run.err_filled, 0u);
    ASSERT_TRUE(run.wait_for([&] { return asleep(run.kalo); }, "the wait for room"));
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.out, out);
    EXPECT_TRUE(run.err == std::string(run.err_filled, 'z') + err)
        << "the error stream after the filling: " << run.err.substr(std::min(run.err.size(), run.err_filled));
}

// ---- The keyboard however the program was started ---------------------------

// A key during the search is seen with SIGIO blocked or ignored at start.
TEST(Terminal, KeyWithSigioBlockedOrIgnored) {
    struct row {
        const char* name;
        std::vector<int> blocked;
        std::vector<int> ignored;
    };
    const row rows[] = {
        {"SIGIO blocked", {SIGIO}, {}},
        {"SIGIO ignored", {}, {SIGIO}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        terminal_run run({.puzzle = long_search(), .blocked = c.blocked, .ignored = c.ignored});
        ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
        run.type("k");
        ASSERT_TRUE(run.wait_for([&] { return run.out_ends_with_question(); }, "the question"));
        EXPECT_NE(run.err.find("Thinking...\nProgress: "), std::string::npos);
        run.type("y");
        int status = run.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        expect_put_back(run);
    }
}

// Started in the background and handed the terminal with no SIGCONT, as
// `fg` does to a running job: the program switches the terminal and takes
// the key, which never reaches the shell.  (The first report, on the
// terminal, shows that the search has begun in the background.)
TEST(Terminal, ForegroundWithoutSigcont) {
    terminal_run run({.puzzle = first_then_long_walk(), .out = output::terminal, .foreground = false});
    ASSERT_TRUE(run.wait_for([&] { return run.screen.find("\r\n\r\n") != std::string::npos || run.ended(); },
                             "the search"));
    EXPECT_FALSE(run.switched());
    run.bring_to_foreground();
    ASSERT_TRUE(run.wait_for([&] { return run.switched() || run.ended(); }, "the switch in the foreground"));
    run.type("k");
    ASSERT_TRUE(run.wait_for([&] { return run.screen.ends_with(question) || run.ended(); }, "the question"));
    EXPECT_NE(run.err.find("Progress: "), std::string::npos);
    run.type("y");
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    int left = -1;
    EXPECT_EQ(ioctl(run.slave, FIONREAD, &left), 0);
    EXPECT_EQ(left, 0) << "typed bytes were left for the shell";
    EXPECT_EQ(run.screen.find('k'), std::string::npos) << "a typed key was echoed";
    expect_put_back(run);
}

// A signal ignored at start stays ignored: Ctrl-C neither ends the search
// nor puts the terminal back, Ctrl-Z does not stop it, and a key after
// either is seen as usual.
TEST(Terminal, IgnoredInterruptOrStopStaysIgnored) {
    struct row {
        const char* name;
        int sig;
        const char* key;
    };
    const row rows[] = {{"Ctrl-C", SIGINT, "\x03"}, {"Ctrl-Z", SIGTSTP, "\x1a"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        terminal_run run({.puzzle = long_search(), .ignored = {r.sig}});
        ASSERT_TRUE(run.wait_for([&] { return run.switched(); }, "the search"));
        run.type(r.key);
        run.type("k");
        ASSERT_TRUE(run.wait_for([&] { return run.out_ends_with_question() || !run.statuses.empty(); },
                                 "the question"));
        ASSERT_TRUE(run.statuses.empty()) << "ended or stopped by the key";
        EXPECT_NE(run.err.find("Progress: "), std::string::npos);
        EXPECT_TRUE(run.switched());
        run.type("y");
        int status = run.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        expect_put_back(run);
    }
}

// A terminal that is not the program's controlling one is left alone: a
// key waiting there is neither seen nor read, and nothing is set.
TEST(Terminal, NotTheControllingTerminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    terminal_state before = state_of(slave);
    ASSERT_EQ(write(master, "y\n", 2), 2);  // a whole line: readable at once
    char dir_template[] = "/tmp/kalo_terminal_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    write_file(dir + "/puzzle", "A*B*C*D*E*F*G*H*I*J<0\n");
    std::string puzzle = dir + "/puzzle";
    std::string out = dir + "/out";
    pid_t child = fork();
    if (child == 0) {
        setsid();  // a session of its own, with no controlling terminal
        dup2(slave, 0);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(out_fd, 1);
        dup2(null_fd, 2);
        execl(KALO_BINARY, KALO_BINARY, puzzle.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + hang_guard;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the program waits (for an answer?)";
            break;
        }
        poll(nullptr, 0, 5);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(out), kalo::closing_none);
    int left = 0;
    EXPECT_EQ(ioctl(slave, FIONREAD, &left), 0);
    EXPECT_EQ(left, 2) << "the program read the terminal";
    terminal_state after = state_of(slave);
    EXPECT_TRUE(same_state(before, after)) << "before: " << describe(before) << "\nafter:  " << describe(after);
    close(master);
    close(slave);
    std::string rm = "rm -rf " + dir;
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

}  // namespace
