// Fuzz target: the fuzzer's bytes as a puzzle file, run through the whole
// pipeline in process (scanning, parsing, planning, the search), the search
// cut off after a node budget by a keyboard that answers "y" (or "Y").
// Every run must end the way a run of the program may end, and the search
// as it runs (the compiled tests and the look-ahead) must report what the
// plain walk over eval_expr reports.  A search that ends within the
// budget also runs on two workers, and must write the same bytes; in the
// ThreadSanitizer build (fuzz/run.sh --tsan) on four workers too, where the
// sanitizer watches the threads meet.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "support/reports.h"

namespace {

using kalo::keyboard_device;

// Nodes before the key: enough to reach solutions, few enough for speed.
constexpr long node_budget = 1000;

long polls = 0;

// A key is waiting at the budget's node only, so the drain after it ends.
bool budget_key_waiting() {
    return ++polls == node_budget;
}

// "y" or "Y", as the input's length is even or odd: both must stop the run.
uint8_t budget_answer = 'y';

uint8_t budget_read_key() {
    return budget_answer;
}

const keyboard_device budget_keyboard = {budget_key_waiting, budget_read_key};

struct run_record {
    std::string out;
    std::string err;
    int status;
};

// One run; `plain` walks every node with eval_expr and no look-ahead.
run_record run_once(const std::string& puzzle, bool plain) {
    run_record r;
    polls = 0;
    kalo::run_options options;
    options.watch_terminal = false;
    kalo::solve_switches switches{.reference_tests = plain, .lookahead = !plain};
    kalo::solve_testing_use(&switches, nullptr);
    kalo::keyboard_use(&budget_keyboard);
    r.status = kalo::run(kalo::run_source{nullptr, &puzzle}, kalo::run_streams{&r.out, &r.err}, options);
    kalo::keyboard_use(nullptr);
    kalo::solve_testing_use(nullptr, nullptr);
    return r;
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALO_FUZZ_THREADS 1
#endif
#endif
#ifdef KALO_FUZZ_THREADS
constexpr int worker_counts[] = {2, 4};
#else
constexpr int worker_counts[] = {2};
#endif

// The same run on several workers, the walk handed out from its first part
// on, with no key: the bytes must be those of the walk on one thread.
run_record run_on_workers(const std::string& puzzle, int workers) {
    run_record r;
    kalo::run_options options;
    options.watch_terminal = false;
    options.solve.threads = workers;
    kalo::solve_switches switches{.hand_off_at_once = true};
    kalo::solve_testing_use(&switches, nullptr);
    r.status = kalo::run(kalo::run_source{nullptr, &puzzle}, kalo::run_streams{&r.out, &r.err}, options);
    kalo::solve_testing_use(nullptr, nullptr);
    return r;
}

const std::string question = ". Abort? [y/N] ";

[[noreturn]] void fail(const char* what, const run_record& r) {
    std::fprintf(stderr, "pipeline fuzz: %s (status %d)\n", what, r.status);
    std::size_t from = r.err.size() > 400 ? r.err.size() - 400 : 0;
    std::fprintf(stderr, "--- stderr, last bytes:\n%s\n", r.err.substr(from).c_str());
    std::abort();
}

// What the scanner may see of the input: carriage returns dropped, the
// input ended by a byte 26 or a byte 255.
std::string text_stream(const uint8_t* data, std::size_t size) {
    std::string s;
    for (std::size_t i = 0; i < size; i++) {
        uint8_t b = data[i];
        if (b == 26 || b == 255) {
            break;
        }
        if (b != 13) {
            s.push_back(static_cast<char>(b));
        }
    }
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool starts_with(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// Messages that may end a run while the file is read, with their statuses.
struct known_message {
    const char* text;
    int status;
};
constexpr known_message parse_messages[] = {
    {"Error: illegal character.", 1},
    {"Error: number word too long.", 1},
    {"Error: over 10 variables.", 1},
    {"Error: over 100 conditions.", 1},
    {"Parsing error.", 2},
};

// The error stream must be the banner, an echo of a prefix of the input,
// and then either a parse-time message or the search's own texts.
void check_run(const run_record& r, const std::string& text) {
    const std::string head = "KALO 0.91\nParsing...\n";
    if (!starts_with(r.err, head)) {
        fail("no banner", r);
    }
    std::string echo = r.err.substr(head.size());
    std::string searched = text + "Thinking...\n";
    if (r.status == 0) {
        if (echo != searched) {
            fail("a finished run's error stream is not the whole echo", r);
        }
        kalo::testing::reports_read got = kalo::testing::read_reports(r.out);
        if (!got.error.empty() || got.closing.empty()) {
            fail(("standard output is not whole reports and a closing line: " + got.error).c_str(), r);
        }
        return;
    }
    if (r.status == 2 && starts_with(echo, searched)) {
        if (!starts_with(echo.substr(searched.size()), "Progress: ") || !ends_with(echo, "\nYes.\n")) {
            fail("a search cut off otherwise than by the key", r);
        }
        if (!ends_with(r.out, question)) {
            fail("no question before the abort", r);
        }
        return;
    }
    for (const known_message& m : parse_messages) {
        std::string tail = std::string("\n") + m.text + "\n";
        if (r.status != m.status || !ends_with(echo, tail)) {
            continue;
        }
        std::string shown = echo.substr(0, echo.size() - tail.size());
        if (shown.size() > text.size() || text.compare(0, shown.size(), shown) != 0) {
            fail("the echo is not a prefix of the input", r);
        }
        if (!r.out.empty()) {
            fail("standard output written before the search", r);
        }
        return;
    }
    fail("a run ended with an unexpected message or status", r);
}

// The reports of a run, without the question of a cut-off search.
std::string reports(const run_record& r, bool& cut) {
    cut = r.status == 2 && ends_with(r.out, question);
    return cut ? r.out.substr(0, r.out.size() - question.size()) : r.out;
}

// The plain walk visits every node the fast one does and more, in the same
// order, so within the same budget it reports at most as far: the same run
// when it finishes, else a prefix of the fast run's reports.
void compare_runs(const run_record& fast, const run_record& plain) {
    bool fast_cut = false;
    bool plain_cut = false;
    std::string fast_reports = reports(fast, fast_cut);
    std::string plain_reports = reports(plain, plain_cut);
    if (!plain_cut) {
        if (plain.status != fast.status || plain.out != fast.out || plain.err != fast.err) {
            fail("the search and the plain walk disagree", plain);
        }
        return;
    }
    if (fast_reports.compare(0, plain_reports.size(), plain_reports) != 0 ||
        fast_reports.size() < plain_reports.size()) {
        fail("the plain walk reports what the search does not", plain);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string puzzle(reinterpret_cast<const char*>(data), size);
    budget_answer = size % 2 == 0 ? 'y' : 'Y';
    run_record fast = run_once(puzzle, false);
    check_run(fast, text_stream(data, size));
    compare_runs(fast, run_once(puzzle, true));
    // A search that ended before the key ran at most a node budget long:
    // on workers it is as quick, and no key makes it depend on timing.
    if (!(fast.status == 2 && ends_with(fast.out, question))) {
        for (int workers : worker_counts) {
            run_record many = run_on_workers(puzzle, workers);
            if (many.status != fast.status || many.out != fast.out || many.err != fast.err) {
                fail(workers == 2 ? "two workers and one thread disagree" : "four workers and one thread disagree",
                     many);
            }
        }
    }
    return 0;
}
