// The price of watching the keyboard: the same searches run with standard
// input on a pseudo-terminal (the terminal switched, SIGIO armed, the key
// test at every node) and from /dev/null (no terminal), alternately, a few
// runs each; the medians side by side and their ratio.  Then how soon a
// key typed during a long search is noticed, and how soon the question
// shows while reports stream to a slow terminal, on one thread and more.
//
//   keyboard_bench KALO [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/reports.h"

namespace {

struct puzzle {
    const char* name;
    const char* text;
};

// The whole walk of ten letters with no report (a product tested at every
// leaf), and the whole walk with 3,628,800 reports.
const puzzle puzzles[] = {
    {"A*B*C*D*E*F*G*H*I*J<0", "A*B*C*D*E*F*G*H*I*J<0\n"},
    {"ABCDEFGHIJ=ABCDEFGHIJ", "ABCDEFGHIJ=ABCDEFGHIJ\n"},
};

struct timing {
    double wall;
    double cpu;  // user and system time of the program: less swayed by a busy machine
};

// One run.  On the terminal the program is a session leader with the
// pseudo-terminal as its controlling terminal, as under a shell; its output
// goes to /dev/null either way.
timing run_once(const char* kalo, const std::string& path, bool on_terminal) {
    int master = -1;
    int slave = -1;
    if (on_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int null_out = open("/dev/null", O_WRONLY);
        int in = on_terminal ? slave : open("/dev/null", O_RDONLY);
        if (on_terminal) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            close(master);
        }
        dup2(in, 0);
        dup2(null_out, 1);
        dup2(null_out, 2);
        execl(kalo, kalo, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage use{};
    wait4(child, &status, 0, &use);
    auto stop = std::chrono::steady_clock::now();
    if (on_terminal) {
        close(master);
        close(slave);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kalo failed on %s (status %d)\n", path.c_str(), status);
        std::exit(1);
    }
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    double wall = std::chrono::duration<double>(stop - start).count();
    return {wall, seconds(use.ru_utime) + seconds(use.ru_stime)};
}

// How long a key takes to be noticed: a long search on the terminal, a key
// typed once the search runs, the time until the progress text arrives.
// The answer "y" then ends the run.  Milliseconds.
double key_latency(const char* kalo, const std::string& path) {
    int master = -1;
    int slave = -1;
    int err[2];
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(err) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        int null_out = open("/dev/null", O_WRONLY);
        dup2(slave, 0);
        dup2(null_out, 1);
        dup2(err[1], 2);
        close(master);
        close(err[0]);
        execl(kalo, kalo, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    auto read_until = [&](const char* what) {
        char buffer[4096];
        while (text.find(what) == std::string::npos) {
            ssize_t got = read(err[0], buffer, sizeof buffer);
            if (got <= 0) {
                std::fprintf(stderr, "kalo ended early: %s\n", text.c_str());
                std::exit(1);
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    };
    read_until("Thinking...\n");
    usleep(100000);  // well into the search
    auto typed = std::chrono::steady_clock::now();
    if (write(master, "k", 1) != 1) {
        std::exit(1);
    }
    read_until("Progress: ");
    auto noticed = std::chrono::steady_clock::now();
    usleep(20000);  // the question waits now
    if (write(master, "y", 1) != 1) {
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    close(slave);
    close(err[0]);
    return std::chrono::duration<double, std::milli>(noticed - typed).count();
}

// How long the question takes to show while reports stream to a slow
// terminal: both streams on the pseudo-terminal, every assignment of ten
// letters a solution (reports of some 8 KB), a reader that takes all it
// can until the walk is past its first part (the parallel walk is handed
// out by then), then 1 KB every 2 ms (500 KB/s); a key, and the time until
// the screen ends with the question.  The answer "y" ends the run.
// Milliseconds; `give_up` when the question has not shown by then.
double slow_terminal_latency(const char* kalo, const std::string& path, const char* threads, double give_up) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (*threads != 0) {
            setenv("KALO_THREADS", threads, 1);
        } else {
            unsetenv("KALO_THREADS");  // every CPU
        }
        execl(kalo, kalo, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string question = ". Abort? [y/N] ";
    // The heading of report 5100 as the terminal shows it, "\r\n" ending it.
    std::string past_first_part;
    for (char c : kalo::testing::heading_text(5100)) {
        past_first_part += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::string screen;
    char buffer[65536];
    std::size_t looked = 0;
    while (screen.find(past_first_part, looked) == std::string::npos) {
        looked = screen.size() > 20 ? screen.size() - 20 : 0;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            std::fprintf(stderr, "kalo ended early\n");
            std::exit(1);
        }
        screen.append(buffer, static_cast<std::size_t>(got));
        if (screen.size() > (std::size_t{1} << 20)) {
            screen.erase(0, screen.size() - 4096);
            looked = 0;
        }
    }
    auto typed = std::chrono::steady_clock::now();
    if (write(master, "k", 1) != 1) {
        std::exit(1);
    }
    double waited = 0;
    std::string tail;
    while (!tail.ends_with(question) && waited < give_up) {
        ssize_t got = read(master, buffer, 1024);
        if (got <= 0) {
            std::fprintf(stderr, "kalo ended early\n");
            std::exit(1);
        }
        tail.append(buffer, static_cast<std::size_t>(got));
        if (tail.size() > 4096) {
            tail.erase(0, tail.size() - 64);
        }
        waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count();
        usleep(2000);
    }
    if (tail.ends_with(question)) {
        if (write(master, "y", 1) != 1) {
            std::exit(1);
        }
    } else {
        kill(child, SIGKILL);
    }
    for (;;) {  // the rest, until the program is gone
        pollfd p{master, POLLIN, 100};
        if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) > 0) {
            continue;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            break;
        }
    }
    close(master);
    close(slave);
    return waited;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keyboard_bench KALO [RUNS]\n");
        return 2;
    }
    const char* kalo = argv[1];
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    char dir_template[] = "/tmp/kalo_keyboard_bench_XXXXXX";
    std::string dir = mkdtemp(dir_template);

    std::printf("medians of %d runs each, seconds\n", runs);
    std::printf("%-24s %10s %10s %7s   %10s %10s %7s\n", "puzzle", "wall: tty", "null", "ratio", "cpu: tty",
                "null", "ratio");
    for (const puzzle& p : puzzles) {
        std::string path = dir + "/puzzle";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(p.text, f);
        std::fclose(f);
        run_once(kalo, path, true);  // warm the caches
        std::vector<double> wall_tty, wall_null, cpu_tty, cpu_null;
        for (int i = 0; i < runs; i++) {
            timing t = run_once(kalo, path, true);
            timing n = run_once(kalo, path, false);
            wall_tty.push_back(t.wall);
            cpu_tty.push_back(t.cpu);
            wall_null.push_back(n.wall);
            cpu_null.push_back(n.cpu);
        }
        double wt = median(wall_tty);
        double wn = median(wall_null);
        double ct = median(cpu_tty);
        double cn = median(cpu_null);
        std::printf("%-24s %10.4f %10.4f %7.3f   %10.4f %10.4f %7.3f\n", p.name, wt, wn, wt / wn, ct, cn,
                    ct / cn);
        std::remove(path.c_str());
    }

    std::string path = dir + "/long";
    FILE* f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < 99; i++) {
        std::fputs("A*B*C*D*E*F*G*H*I*J>=0\n", f);
    }
    std::fputs("A*B*C*D*E*F*G*H*I*J<0\n", f);
    std::fclose(f);
    std::vector<double> latency;
    for (int i = 0; i < runs; i++) {
        latency.push_back(key_latency(kalo, path));
    }
    std::sort(latency.begin(), latency.end());
    std::printf("key typed to progress text: median %.3f ms, worst %.3f ms\n", median(latency), latency.back());
    std::remove(path.c_str());

    path = dir + "/all";
    f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < 99; i++) {
        std::fputs("ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ=ABCDEFGHIJ*ABCDEFGHIJ/ABCDEFGHIJ\n", f);
    }
    std::fclose(f);
    constexpr double give_up = 30000;
    for (const char* threads : {"1", "4", ""}) {
        std::vector<double> shown;
        for (int i = 0; i < runs; i++) {
            shown.push_back(slow_terminal_latency(kalo, path, threads, give_up));
        }
        std::sort(shown.begin(), shown.end());
        std::printf("reports to a slow terminal, %s threads, key typed to question: median %.0f ms, worst %.0f ms%s\n",
                    *threads != 0 ? threads : "all", median(shown), shown.back(),
                    shown.back() >= give_up ? " (gave up)" : "");
    }
    std::remove(path.c_str());
    rmdir(dir.c_str());
    return 0;
}
