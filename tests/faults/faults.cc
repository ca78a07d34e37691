// Every failure point of a few whole runs: the program runs under the shim
// (shim.c) once cleanly, which counts the calls of each class that the run
// makes, and then once for each call, that call failing: a write to
// standard output or to the error stream (an error, a short write, an
// interruption), a read of the puzzle or of the start-up check's files (an
// error, an interruption), an open, an allocation, an anonymous mapping, a
// thread's start, a timer's.  Each run must end well:
//   - no crash, no hang, nothing from a sanitizer;
//   - an interruption or a short write: exactly the clean run;
//   - a full disk (a short write, then every later write of the stream
//     fails): judged as a failure, below;
//   - a SIGTERM that lands in a write or a read: the run ends by it, the
//     error stream a prefix of the clean one and standard output a prefix
//     that ends where a report ends; in a read of the puzzle (a regular
//     file, read a half of the ring at a time), the echo of every byte
//     before the half being read; the same when every write from then on
//     fails, the handler's on the way out too (or a failed write's
//     message ends the run);
//   - a failure (of one call, or of every allocation or mapping from one
//     on): either the clean run's status and standard output (and its
//     error stream, unless that is what failed), or a nonzero status with
//     a message of the README's table that fits the failure, the error
//     stream up to it a prefix of the clean one that begins with the
//     banner (unless the start-up check failed, which comes before it),
//     and standard output a prefix of the clean one that ends where a
//     report ends.
//
// The library's run (library_run.c, given by --library) is tried the same
// way: one handle solves the puzzle file, the same text from memory, a
// good puzzle, and the puzzle with a limit, without report text and with
// both, and each solve is judged as a run of the program is, on what its
// out and err callbacks got; besides, a solve after a failed one must be
// exactly the clean run's (the handle goes on as new), but where the memory
// stays short (fail_on), its count is the clean one's where the solve is,
// else no more, and the reports written where it writes them, and no
// handle (kalo_new's NULL) is allowed only for an allocation or a mapping.  A SIGTERM is the host's
// to handle: not tried there.
//
//   kalo_faults KALO SHIM README [--library RUN] [--all] [--jobs N] [--timeout S]
//               [--only SCENARIO] [--known CLASS:EFFECT ...]
//
// A point of a --known class and effect that ends badly is shown as KNOWN
// and not counted: a fault that is being mended elsewhere.  Without --all
// (or KALO_FAULTS_ALL=1 in the environment), each kind of call is sampled:
// its first and last calls and a few between.  Prints each point that ends
// badly and the count of points tried; exit 1 when one ended badly.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/reports.h"

extern char** environ;

namespace {

struct settings {
    std::string kalo;
    std::string shim;
    std::string readme;
    std::string library;  // the library's run; empty: its scenarios are left out
    bool all = false;
    int jobs = 2;
    int timeout_s = 60;
    std::string only;
    std::vector<std::string> known;  // CLASS:EFFECT whose failures are known, reported but not counted
};
settings opt;

std::string work_dir;

// ---- The puzzles -------------------------------------------------------

struct scenario {
    std::string name;
    std::string file;     // the puzzle's path, as the program is given it, or its one option
    int threads;
    int least_out_writes;  // what the clean run must show, so that the points are there
    int least_puzzle_reads;
    int least_threads;
    bool library = false;  // run by the library's run, not by the program
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A puzzle of several 1 KB reads whose last condition, in the last read,
// takes away solutions: a read error taken for the end of the file would
// show in the answer.
std::string long_puzzle() {
    std::string text = "AB+CD=EF\n";
    for (int i = 0; i < 6; i++) {
        text += std::string(700, ' ') + "\n(A+B)*" + std::to_string(i + 1) + ">=0\n";
    }
    text += std::string(300, ' ') + "\nA<B C<D E=9\n";
    return text;
}

std::vector<scenario> make_scenarios() {
    // Many reports: far more text than the output buffer holds, from a walk
    // long enough to be handed to the threads.
    write_file(work_dir + "/many.txt", "ABCDEFGH%97=3\n");
    write_file(work_dir + "/long.txt", long_puzzle());
    // Read whole, then refused: the echo and the message.  Its first word
    // is too long to keep in its leaf, so the first use of the arena is for
    // a word's text.
    write_file(work_dir + "/bad.txt", "123456789012+SEND+MORE=MONEY\nS+E=(N\n");
    std::vector<scenario> all;
    for (int threads : {1, 4}) {
        std::string t = threads == 1 ? "" : "_4_threads";
        all.push_back({"many_reports" + t, work_dir + "/many.txt", threads, 4, 1, threads == 1 ? 0 : 1});
        all.push_back({"long_puzzle" + t, work_dir + "/long.txt", threads, 1, 5, 0});
        all.push_back({"parse_error" + t, work_dir + "/bad.txt", threads, 0, 1, 0});
    }
    // No puzzle: the usage text alone, through its own small output.
    all.push_back({"help", "--help", 1, 1, 0, 0});
    // The library: the same puzzles through one handle, which must solve
    // the next puzzle after a failed solve.  Its reads of the puzzle file
    // are the library's; the streams go to callbacks, with no write.
    if (!opt.library.empty()) {
        for (int threads : {1, 4}) {
            std::string t = threads == 1 ? "" : "_4_threads";
            all.push_back({"library_many_reports" + t, work_dir + "/many.txt", threads, 0, 1, threads == 1 ? 0 : 1,
                           true});
            if (threads == 1) {
                all.push_back({"library_long_puzzle", work_dir + "/long.txt", 1, 0, 5, 0, true});
                all.push_back({"library_parse_error", work_dir + "/bad.txt", 1, 0, 1, 0, true});
            }
        }
    }
    return all;
}

// ---- Running one point -------------------------------------------------

struct point {
    const scenario* s;
    std::string cls;     // the shim's class; empty for the clean run
    std::string effect;  // fail, short, eintr
    long at = 0;
};

struct outcome {
    int status = -1;
    int signal = 0;
    bool timed_out = false;
    bool fired = false;
    std::string out;
    std::string err;
    std::map<std::string, long> counts;
    unsigned long solutions = 0;  // a library solve's kalo_count
};

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> environment_for(const point& p, const std::string& log) {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; e++) {
        std::string v = *e;
        if (v.rfind("FAULTS_", 0) == 0 || v.rfind("KALO_THREADS=", 0) == 0 || v.rfind("LD_PRELOAD=", 0) == 0) {
            continue;
        }
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan = v + ":verify_asan_link_order=0";
            continue;
        }
        env.push_back(v);
    }
    env.push_back(asan);
    env.push_back("LD_PRELOAD=" + opt.shim);
    env.push_back("KALO_THREADS=" + std::to_string(p.s->threads));
    env.push_back("FAULTS_PUZZLE=" + p.s->file);
    env.push_back("FAULTS_LOG=" + log);
    if (!p.cls.empty()) {
        env.push_back("FAULTS_CLASS=" + p.cls);
        env.push_back("FAULTS_AT=" + std::to_string(p.at));
        env.push_back("FAULTS_EFFECT=" + p.effect);
    }
    return env;
}

outcome run_point(const point& p, const std::string& slot) {
    outcome r;
    std::string out_path = slot + "/out";
    std::string err_path = slot + "/err";
    std::string log_path = slot + "/log";
    ::unlink(log_path.c_str());
    std::vector<std::string> env = environment_for(p, log_path);
    std::vector<char*> envp;
    for (std::string& v : env) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string prog = p.s->library ? opt.library : opt.kalo;
    std::string arg = p.s->file;
    char* argv[] = {prog.data(), arg.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        std::fprintf(stderr, "faults: cannot start %s: %s\n", prog.c_str(), std::strerror(rc));
        std::exit(2);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_s);
    auto pause = std::chrono::microseconds(100);
    int wstatus = 0;
    for (;;) {
        pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
    }
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::istringstream log(read_file(log_path));
    std::string word;
    while (log >> word) {
        if (word == "fired") {
            r.fired = true;
        } else if (word != "end") {
            long n = 0;
            log >> n;
            r.counts[word] = n;
        }
    }
    return r;
}

// ---- Judging one point -------------------------------------------------

struct documented {
    int status;
    std::regex text;
};
std::vector<documented> messages;

// The README's table of statuses: "| 1 | `File error: ...` | when |"; a
// NAME in a message stands for any name.
void read_messages() {
    std::ifstream f(opt.readme);
    std::string line;
    std::regex row(R"(^\| *([0-9]+) *\| *`([^`]+)` *\|)");
    while (std::getline(f, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) {
            continue;
        }
        std::string text = m[2];
        std::string pattern;
        for (std::size_t i = 0; i < text.size(); i++) {
            if (text.compare(i, 4, "NAME") == 0) {
                pattern += ".+";
                i += 3;
            } else if (std::strchr(".^$|()[]{}*+?\\", text[i]) != nullptr) {
                pattern += std::string("\\") + text[i];
            } else {
                pattern += text[i];
            }
        }
        messages.push_back({std::stoi(m[1]), std::regex(pattern)});
    }
    if (messages.size() < 10) {
        std::fprintf(stderr, "faults: no table of messages in %s\n", opt.readme.c_str());
        std::exit(2);
    }
}

bool is_documented(const std::string& message, int status) {
    for (const documented& d : messages) {
        if (d.status == status && std::regex_match(message, d.text)) {
            return true;
        }
    }
    return false;
}

bool starts_with(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// The messages a failure of each class may end a run with.
bool fits_class(const std::string& cls, const std::string& message) {
    if (cls == "write_out") {
        return message == "File error: cannot write standard output.";
    }
    if (cls == "read_puzzle") {
        return message == "File error: cannot read input file.";
    }
    if (cls == "read_check") {
        return starts_with(message, "Integrity error: ");
    }
    if (cls == "open") {
        return message == "File error: cannot open input file." || starts_with(message, "Integrity error: ");
    }
    if (cls == "alloc" || cls == "mmap") {
        return starts_with(message, "Memory error: ");
    }
    return false;  // the error stream, other reads, a thread, a timer: the run goes on as it would
}

// Whether the point's call is an allocation of the start-up check, which
// comes before the banner: after the output buffers and the memory reserve
// (the last allocations of 64 KB or more before the first write to the
// error stream, whose failure the banner still precedes), before the
// banner.
bool in_startup_check(const point& p, const outcome& clean) {
    auto count = [&](const char* c) { return clean.counts.count(c) != 0 ? clean.counts.at(c) : 0; };
    return p.cls == "alloc" && p.at > count("big_alloc") && p.at <= count("banner_alloc");
}

// How much of the clean run's error stream a signal in read `at` of the
// puzzle finds echoed: the banner, "Parsing...", and the puzzle up to the
// half of the ring that the read fills.  Each half takes one read of 1024
// bytes of a regular file, the last half two (the rest, then the end).
std::size_t echo_before_read(const scenario& s, const outcome& clean, long at) {
    struct stat st {};
    ::stat(s.file.c_str(), &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t head = clean.err.find("Parsing...\n") + std::strlen("Parsing...\n");
    const std::size_t halves_before = static_cast<std::size_t>(at - 1) * 1024;
    return head + std::min(halves_before, size / 1024 * 1024);
}

// Standard output of a run cut short: the clean run's up to the end of a report.
bool at_report_end(const std::string& out, const std::string& clean) {
    return starts_with(clean, out) && (out.size() == clean.size() || kalo::testing::read_reports(out).error.empty());
}

std::string tail(const std::string& s, std::size_t n = 160) {
    std::string t = s.size() > n ? "..." + s.substr(s.size() - n) : s;
    std::string shown;
    for (char c : t) {
        if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

// Empty when the point ended well; else what went wrong.  One run of the
// program, or one solve of the library's.
std::string judge_run(const point& p, const outcome& r, const outcome& clean) {
    if (r.timed_out) {
        return "hung (killed after " + std::to_string(opt.timeout_s) + " s)";
    }
    if (r.err.find("Sanitizer") != std::string::npos) {
        return "a sanitizer's report: " + tail(r.err, 600);
    }
    bool same_err = r.err == clean.err;
    if (p.effect == "sigterm" || p.effect == "sigterm_eio") {
        if (!r.fired) {
            return r.status == clean.status && r.out == clean.out && same_err ? "" : "a different run with no signal";
        }
        if (p.effect == "sigterm_eio" && r.status == 1 && r.out.size() <= clean.out.size()) {
            // the failed write's message may end the run before the signal does
            return at_report_end(r.out, clean.out) ? "" : "standard output is not the clean run's up to a report";
        }
        if (r.signal != SIGTERM) {
            return "not ended by the SIGTERM: status " + std::to_string(r.status) + ", signal " +
                   std::to_string(r.signal) + "; stderr: " + tail(r.err);
        }
        if (!starts_with(clean.err, r.err)) {
            return "the error stream is not the clean run's up to the signal: " + tail(r.err);
        }
        if (!at_report_end(r.out, clean.out)) {
            return "standard output (" + std::to_string(r.out.size()) +
                   " bytes) is not the clean run's up to the end of a report";
        }
        if (p.effect == "sigterm" && p.cls == "read_puzzle") {
            std::size_t want = echo_before_read(*p.s, clean, p.at);
            if (r.err.size() != want) {
                return "the echo at a signal in read " + std::to_string(p.at) + " of the puzzle is " +
                       std::to_string(r.err.size()) + " bytes of the error stream, not " + std::to_string(want) +
                       ": " + tail(r.err);
            }
        }
        return "";
    }
    if (r.signal != 0) {
        return "ended by signal " + std::to_string(r.signal) + "; stderr: " + tail(r.err);
    }
    if (p.effect != "fail" && p.effect != "fail_on" && p.effect != "full") {
        if (r.status == clean.status && r.out == clean.out && same_err) {
            return "";
        }
        return "an " + std::string(p.effect == "eintr" ? "interruption" : "short write") +
               " changed the run: status " + std::to_string(r.status) + "; stderr: " + tail(r.err);
    }
    if (r.status == clean.status && r.out == clean.out && (same_err || p.cls == "write_err")) {
        return "";
    }
    if (r.status == 0) {
        return "status 0 with another answer: stdout " + std::to_string(r.out.size()) + " bytes against " +
               std::to_string(clean.out.size()) + "; stderr: " + tail(r.err);
    }
    // The message is the error stream's last line; a library solve without
    // report text writes it alone.
    std::string message;
    std::size_t last = r.err.size() >= 2 ? r.err.rfind('\n', r.err.size() - 2) : std::string::npos;
    if (r.err.size() >= 2 && r.err.back() == '\n' && last != std::string::npos) {
        message = r.err.substr(last + 1, r.err.size() - last - 2);
    } else if (p.s->library && r.err.size() >= 2 && r.err.back() == '\n') {
        message = r.err.substr(0, r.err.size() - 1);
        last = 0;
    }
    if (!is_documented(message, r.status)) {
        return "status " + std::to_string(r.status) + " with no message of the table: " + tail(r.err);
    }
    if (!fits_class(p.cls, message)) {
        return "status " + std::to_string(r.status) + " with \"" + message + "\", not the failure's message";
    }
    std::string before = r.err.substr(0, last);  // up to the line end before the message's own
    if (!starts_with(clean.err, before)) {
        return "the error stream before the message is not the clean run's: " + tail(before);
    }
    // The banner: the clean run's first line, where its error stream has
    // more than one (`--help` writes none, a solve without report text its
    // message alone).
    const std::size_t first_end = clean.err.find('\n') + 1;
    const std::string banner = first_end < clean.err.size() ? clean.err.substr(0, first_end) : "";
    if (!starts_with(message, "Integrity error: ") && !in_startup_check(p, clean) && !starts_with(r.err, banner)) {
        return "the error stream does not begin with the banner: " + tail(r.err);
    }
    if (!at_report_end(r.out, clean.out)) {
        return "standard output (" + std::to_string(r.out.size()) +
               " bytes) is not the clean run's up to the end of a report";
    }
    return "";
}

// The solves of the library's run, from its standard output: "solve
// STATUS OUT ERR COUNT\n" and the bytes of each stream.  False when it is not
// of that form; `no_handle` when kalo_new gave none.
bool library_solves(const std::string& text, std::vector<outcome>& solves, bool& no_handle) {
    solves.clear();
    no_handle = text == "new failed\n";
    std::size_t at = 0;
    while (!no_handle && at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) {
            return false;
        }
        std::istringstream head(text.substr(at, eol - at));
        std::string word;
        outcome o;
        std::size_t out_n = 0;
        std::size_t err_n = 0;
        if (!(head >> word >> o.status >> out_n >> err_n >> o.solutions) || word != "solve" ||
            eol + 1 + out_n + err_n > text.size()) {
            return false;
        }
        o.out = text.substr(eol + 1, out_n);
        o.err = text.substr(eol + 1 + out_n, err_n);
        solves.push_back(o);
        at = eol + 1 + out_n + err_n;
    }
    return true;
}

bool same_run(const outcome& a, const outcome& b) {
    return a.status == b.status && a.out == b.out && a.err == b.err;
}

// The reports in a solve's standard output.
// The reports in a solve's standard output: the whole ones, and one cut
// short after its heading.
unsigned long reports_in(const std::string& out) {
    kalo::testing::reports_read got = kalo::testing::read_reports(out);
    bool cut = std::string_view(out).substr(got.end).starts_with(kalo::report_heading);
    return got.reports.size() + (cut ? 1 : 0);
}

// Empty when a solve's count fits what it did: the clean count where it
// gave the clean run, no more elsewhere, and the reports it wrote where it
// writes reports.
std::string judge_count(const outcome& solve, const outcome& clean) {
    if (same_run(solve, clean) ? solve.solutions != clean.solutions : solve.solutions > clean.solutions) {
        return "a count of " + std::to_string(solve.solutions) + " against the clean run's " +
               std::to_string(clean.solutions);
    }
    if (reports_in(clean.out) > 0 && solve.solutions != reports_in(solve.out)) {
        return "a count of " + std::to_string(solve.solutions) + " with " + std::to_string(reports_in(solve.out)) +
               " reports written";
    }
    return "";
}

std::string judge_library(const point& p, const outcome& r, const outcome& clean) {
    if (r.signal != 0) {
        return "ended by signal " + std::to_string(r.signal) + "; stderr: " + tail(r.err);
    }
    if (r.status != 0) {
        return "the library's run ended with status " + std::to_string(r.status) + "; stderr: " + tail(r.err);
    }
    std::vector<outcome> solves;
    std::vector<outcome> clean_solves;
    bool no_handle = false;
    bool clean_no_handle = false;
    if (!library_solves(r.out, solves, no_handle) || !library_solves(clean.out, clean_solves, clean_no_handle)) {
        return "the library's run wrote no record of its solves: " + tail(r.out);
    }
    if (no_handle) {
        bool memory = (p.cls == "alloc" || p.cls == "mmap") && (p.effect == "fail" || p.effect == "fail_on");
        return memory && r.fired ? "" : "kalo_new gave no handle";
    }
    if (solves.size() != clean_solves.size()) {
        return std::to_string(solves.size()) + " solves, not " + std::to_string(clean_solves.size());
    }
    bool failed = false;
    for (std::size_t i = 0; i < solves.size(); i++) {
        solves[i].fired = r.fired;
        std::string which = "solve " + std::to_string(i + 1) + ": ";
        if (failed && p.effect != "fail_on" && !same_run(solves[i], clean_solves[i])) {
            return which + "after a failed solve, the handle does not solve as the clean run: status " +
                   std::to_string(solves[i].status) + "; err: " + tail(solves[i].err);
        }
        if (std::string wrong = judge_run(p, solves[i], clean_solves[i]); !wrong.empty()) {
            return which + wrong;
        }
        if (std::string wrong = judge_count(solves[i], clean_solves[i]); !wrong.empty()) {
            return which + wrong;
        }
        failed = failed || !same_run(solves[i], clean_solves[i]);
    }
    return "";
}

std::string judge(const point& p, const outcome& r, const outcome& clean) {
    if (!p.s->library || r.timed_out || r.err.find("Sanitizer") != std::string::npos) {
        return judge_run(p, r, clean);
    }
    return judge_library(p, r, clean);
}

// The clean run of the library: its six solves, the third one good, the
// others of the same status, the count right in each.
bool library_clean(const outcome& clean) {
    std::vector<outcome> solves;
    bool no_handle = false;
    if (clean.status != 0 || !library_solves(clean.out, solves, no_handle) || no_handle || solves.size() != 6 ||
        solves[2].status != 0 || solves[0].out != solves[1].out) {
        return false;
    }
    for (std::size_t i = 0; i < solves.size(); i++) {
        if ((i != 2 && solves[i].status != solves[0].status) || !judge_count(solves[i], solves[i]).empty()) {
            return false;
        }
    }
    unsigned long all = solves[0].solutions;
    return solves[0].solutions == reports_in(solves[0].out) && solves[3].solutions == std::min(all, 3ul) &&
           solves[4].solutions == all && solves[5].solutions == std::min(all, 3ul);
}

// ---- The points ----------------------------------------------------------

const char* const fail_classes[] = {"write_out", "write_err", "read_puzzle", "read_check", "read_other",
                                    "open",      "alloc",     "mmap",        "thread",     "timer"};
const char* const write_classes[] = {"write_out", "write_err"};
const char* const io_classes[] = {"write_out", "write_err", "read_puzzle", "read_check", "read_other"};
const char* const signal_classes[] = {"write_out", "write_err", "read_puzzle"};

// Which calls of `count` to try: all, or the first and last few and some between.
std::vector<long> calls_to_try(long count) {
    std::vector<long> at;
    if (opt.all || count <= 10) {
        for (long n = 1; n <= count; n++) {
            at.push_back(n);
        }
        return at;
    }
    for (long n = 1; n <= 3; n++) {
        at.push_back(n);
        at.push_back(count + 1 - n);
    }
    for (long k = 1; k <= 4; k++) {
        at.push_back(1 + k * (count - 1) / 5);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

std::vector<point> points_of(const scenario& s, const outcome& clean) {
    std::vector<point> all;
    auto add = [&](const char* cls, const char* effect) {
        auto it = clean.counts.find(cls);
        long count = it == clean.counts.end() ? 0 : it->second;
        for (long n : calls_to_try(count)) {
            all.push_back({&s, cls, effect, n});
        }
    };
    for (const char* c : fail_classes) {
        add(c, "fail");
    }
    for (const char* c : write_classes) {
        add(c, "short");
        add(c, "full");
    }
    for (const char* c : io_classes) {
        add(c, "eintr");
    }
    for (const char* c : signal_classes) {
        if (!s.library) {
            add(c, "sigterm");
            add(c, "sigterm_eio");
        }
    }
    for (const char* c : {"alloc", "mmap"}) {
        add(c, "fail_on");
    }
    return all;
}

bool is_known(const point& p) {
    return std::find(opt.known.begin(), opt.known.end(), p.cls + ":" + p.effect) != opt.known.end();
}

std::string name_of(const point& p) {
    return p.s->name + " " + p.cls + " " + p.effect + " at call " + std::to_string(p.at);
}

int parse_args(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kalo_faults KALO SHIM README [--library RUN] [--all] [--jobs N] [--timeout S] "
                             "[--only NAME]\n");
        return 2;
    }
    opt.all = std::getenv("KALO_FAULTS_ALL") != nullptr && std::string(std::getenv("KALO_FAULTS_ALL")) == "1";
    if (const char* jobs = std::getenv("KALO_FAULTS_JOBS")) {  // make test-faults: JOBS
        opt.jobs = std::max(1, std::atoi(jobs));
    }
    opt.kalo = argv[1];
    opt.shim = argv[2];
    opt.readme = argv[3];
    for (int i = 4; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--all") {
            opt.all = true;
        } else if (a == "--jobs" && i + 1 < argc) {
            int jobs = std::max(1, std::atoi(argv[++i]));
            opt.jobs = std::getenv("KALO_FAULTS_JOBS") != nullptr ? opt.jobs : jobs;
        } else if (a == "--timeout" && i + 1 < argc) {
            opt.timeout_s = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--library" && i + 1 < argc) {
            opt.library = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            opt.only = argv[++i];
        } else if (a == "--known" && i + 1 < argc) {
            opt.known.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "kalo_faults: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = parse_args(argc, argv); rc != 0) {
        return rc;
    }
    read_messages();
    std::string tmpl = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                       "/kalo_faults.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("kalo_faults: mkdtemp");
        return 2;
    }
    work_dir = tmpl;
    std::vector<scenario> scenarios = make_scenarios();
    for (int j = 0; j < opt.jobs; j++) {
        ::mkdir((work_dir + "/slot" + std::to_string(j)).c_str(), 0755);
    }

    int bad = 0;
    int known = 0;
    long tried = 0;
    long fired = 0;
    std::mutex lock;
    for (const scenario& s : scenarios) {
        if (!opt.only.empty() && s.name != opt.only) {
            continue;
        }
        // The walk goes to the threads only when it is still going after a
        // while: a clean run that kept to one thread is tried again.
        outcome clean;
        auto count = [&](const char* c) { return clean.counts.count(c) != 0 ? clean.counts.at(c) : 0; };
        for (int attempt = 0; attempt < 5; attempt++) {
            clean = run_point(point{&s, "", "", 0}, work_dir + "/slot0");
            if (count("thread") >= s.least_threads) {
                break;
            }
        }
        if (clean.timed_out || clean.signal != 0 || clean.counts.empty() || count("write_out") < s.least_out_writes ||
            count("read_puzzle") < s.least_puzzle_reads || count("thread") < s.least_threads ||
            (s.library && !library_clean(clean))) {
            std::printf("FAIL %s: the clean run (status %d, signal %d) does not show the calls to fail: "
                        "%ld writes to stdout, %ld reads of the puzzle, %ld threads; stderr: %s\n",
                        s.name.c_str(), clean.status, clean.signal, count("write_out"), count("read_puzzle"),
                        count("thread"), tail(clean.err).c_str());
            bad++;
            continue;
        }
        std::vector<point> points = points_of(s, clean);
        std::atomic<std::size_t> next{0};
        int scenario_bad = 0;
        int scenario_known = 0;
        long scenario_fired = 0;
        std::vector<std::thread> crew;
        for (int j = 0; j < opt.jobs; j++) {
            crew.emplace_back([&, j] {
                std::string slot = work_dir + "/slot" + std::to_string(j);
                for (std::size_t i; (i = next++) < points.size();) {
                    outcome r = run_point(points[i], slot);
                    std::string wrong = judge(points[i], r, clean);
                    std::lock_guard<std::mutex> hold(lock);
                    scenario_fired += r.fired ? 1 : 0;
                    if (!wrong.empty()) {
                        bool expected = is_known(points[i]);
                        std::printf("%s %s: %s\n", expected ? "KNOWN" : "FAIL", name_of(points[i]).c_str(),
                                    wrong.c_str());
                        (expected ? scenario_known : scenario_bad)++;
                    }
                }
            });
        }
        for (std::thread& t : crew) {
            t.join();
        }
        std::printf("%-26s %5zu points (%ld made a failure), %d ended badly, %d known; clean run: status %d, calls:",
                    s.name.c_str(), points.size(), scenario_fired, scenario_bad, scenario_known, clean.status);
        for (const auto& [cls, n] : clean.counts) {
            std::printf(" %s %ld", cls.c_str(), n);
        }
        std::printf("\n");
        std::fflush(stdout);
        tried += static_cast<long>(points.size());
        fired += scenario_fired;
        bad += scenario_bad;
        known += scenario_known;
    }
    std::string cleanup = "rm -rf '" + work_dir + "'";
    if (std::system(cleanup.c_str()) != 0) {
        std::fprintf(stderr, "kalo_faults: could not remove %s\n", work_dir.c_str());
    }
    std::printf("faults: %ld points tried (%ld made a failure), %d ended badly, %d known%s\n", tried, fired, bad,
                known, opt.all ? "" : " (sampled; make test-faults tries every point)");
    return bad == 0 ? 0 : 1;
}
