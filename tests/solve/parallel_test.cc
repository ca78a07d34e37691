// The walk on several threads writes the bytes of the walk on one: random
// puzzles of every size, with and without solutions and with divisions by
// zero, on one thread and on several, handed out from the first subtree on
// and after the usual single-threaded start.  And a key during the parallel
// walk is noticed at one node: the reports before it, then the question.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

using testing::run_result;
using testing::run_text;

run_result run_on(const std::string& puzzle, int threads, bool at_once) {
    solve_options options;
    options.threads = threads;
    return run_text(puzzle, options, solve_switches{.hand_off_at_once = at_once});
}

// A random expression over the letters of `letters` and small numbers.
std::string random_expr(std::mt19937& rng, const std::string& letters, int depth) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (depth == 0 || pick(3) == 0) {
        std::string word;
        int length = 1 + pick(3);
        for (int i = 0; i < length; i++) {
            word += pick(4) == 0 ? static_cast<char>('0' + pick(10))
                                 : letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))];
        }
        return word;
    }
    static const char* const ops[] = {"+", "-", "*", "/", "%"};
    std::string e(1, '(');
    if (pick(8) == 0) {
        e.insert(0, 1, '-');
        e += random_expr(rng, letters, depth - 1);
    } else {
        e += random_expr(rng, letters, depth - 1);
        e += ops[pick(5)];
        e += random_expr(rng, letters, depth - 1);
    }
    e += ')';
    return e;
}

std::string random_puzzle(std::mt19937& rng) {
    static const char* const rels[] = {"<", "=", ">", "<=", "<>", ">="};
    int letter_count = 2 + static_cast<int>(rng() % 6);  // 2 to 7
    std::string letters = std::string("ABCDEFGHIJ").substr(0, static_cast<std::size_t>(letter_count));
    std::string puzzle;
    int conditions = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < conditions; c++) {
        puzzle += random_expr(rng, letters, 3) + rels[rng() % 6] + random_expr(rng, letters, 3) + "\n";
    }
    // Every letter takes part, so the walk is as deep as the letters.
    puzzle += letters[0];
    for (std::size_t i = 1; i < letters.size(); i++) {
        puzzle += '+';
        puzzle += letters[i];
    }
    return puzzle + ">=0\n";
}

TEST(Parallel, RandomPuzzlesSameBytes) {
    std::mt19937 rng(20261223);
    int with_solutions = 0;
    int parallel_runs = 0;
    for (int i = 0; i < 150; i++) {
        std::string puzzle = random_puzzle(rng);
        run_result one = run_on(puzzle, 1, false);
        if (one.out.size() > (std::size_t{4} << 20)) {
            continue;  // too many reports for a test
        }
        with_solutions += one.out.find(testing::heading_text(1)) != std::string::npos ? 1 : 0;
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(puzzle + " on " + std::to_string(threads) + " threads");
            run_result many = run_on(puzzle, threads, i % 2 == 0);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.err, one.err);
            ASSERT_EQ(many.out, one.out);
            parallel_runs++;
        }
    }
    EXPECT_GT(with_solutions, 30);
    EXPECT_GT(parallel_runs, 300);
}

// Puzzles chosen for their shape: ten letters, all of the walk's reports,
// additions and products whose columns pin letters and mask digits below
// the split, divisions by zero that prune whole subtrees, a root that fails, no
// letter, and reports larger than the output buffer (printed from the trees,
// never from a template).
TEST(Parallel, ChosenPuzzlesSameBytes) {
    std::string huge = "A";
    for (int i = 0; i < 150000; i++) {
        huge += "+A";
    }
    huge += ">=0 B<C C<2 A<5\n";
    const std::string puzzles[] = {
        huge,
        "ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n",
        "ABCDE=ABCDE\n",
        "P/Q>=0 Q-P=1\n",
        "A/(B-C)>D%(E-F) G>1\n",
        "SEND+MORE=MONEY\n",
        "SATURN+URANUS+NEPTUNE+PLUTO=PLANETS\n",
        "CINCO+OITO+DEZ+ONZE+DEZOITO+VINTE+CENTOEDEZOITO=CENTOENOVENTA C>0 O>0 D>0 V>0\n",
        "ZGADZUYAPMDDDWDGYGD+AYZZWYMYYZU+PGWPOUPMWGWYUU=ZGADZGDWOPPAMDOWDZW\n",
        "A*1073741824+B*1073741824=2147483648 C<>A\n",
        "DONALD+GERALD=ROBERT\n",
        "TWO*TWO=SQUARE\n",
        "ABC/(D%E)=FG ABC%(D%E)=H\n",
        "1<0 A=B\n",
        "1+1=2\n",
        "AB<0\n",
        "A/(B-B)=1 C>0\n",
    };
    for (const std::string& puzzle : puzzles) {
        run_result one = run_on(puzzle, 1, false);
        for (int threads : {2, 4, 16}) {
            SCOPED_TRACE(puzzle.substr(0, 40) + " on " + std::to_string(threads) + " threads");
            run_result many = run_on(puzzle, threads, true);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.err, one.err);
            EXPECT_EQ(many.out, one.out);
        }
    }
}

// An equation whose columns the walk reasons over gets the trie of its
// solutions after a few of their runs, on the program's thread before the
// walk is handed out; the workers follow the same trie, and where they
// start before it is made, they never make it.
TEST(Parallel, TrieMadeBeforeTheHandOffSameBytes) {
    // E and F come first in the walk, so the equation's checks run only at
    // and below the depth where the walk is cut into parts (3, for ten
    // letters on four threads).
    const std::string puzzle = "E>0 F>0 A+B=C+D (E*F*G*H*I*J)%1000=1\n";
    run_result one = run_on(puzzle, 1, false);
    EXPECT_EQ(one.walk.tries_made, 1u);
    for (int threads : {2, 4}) {
        for (bool at_once : {false, true}) {  // at once: the workers start before the trie is due
            SCOPED_TRACE(std::to_string(threads) + (at_once ? " threads at once" : " threads"));
            run_result many = run_on(puzzle, threads, at_once);
            EXPECT_TRUE(many.walk.handed_off);
            // Made once, before the hand-off, or never: whether the program's
            // thread runs the columns long enough before it hands the walk
            // out depends on its speed (under an emulator it may not).
            EXPECT_LE(many.walk.tries_made, at_once ? 0u : 1u);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.err, one.err);
            EXPECT_EQ(many.out, one.out);
        }
    }
}

// Parts whose report text passes what a worker's text holds (512 KB): every
// one of 5040 leaves a part is a solution with a report of some 130 bytes.
// A worker makes the reports that fit and the writer the rest, numbered on
// across the seam.  (Under AddressSanitizer a text made past its end fails
// here too.)
TEST(Parallel, PartTextPastItsCapSameBytes) {
    const std::string puzzle = "ABCDEFGHI=ABCDEFGHI ABCDEFGHI+ABCDEFGHI+ABCDEFGHI+ABCDEFGHI>=0 A<1 B<2\n";
    run_result one = run_on(puzzle, 1, false);
    ASSERT_EQ(one.status, 0);
    ASSERT_NE(one.out.find(testing::heading_text(40320)), std::string::npos);
    for (int threads : {2, 6}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_result many = run_on(puzzle, threads, true);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.err, one.err);
        EXPECT_TRUE(many.out == one.out) << "the output differs";
    }
}

// KALO_THREADS when it is a whole number from 1 to 256; anything else is
// ignored, and the CPUs the process may run on count instead.
TEST(Parallel, ThreadsFromEnvironment) {
    const char* kept = std::getenv("KALO_THREADS");
    std::string saved = kept != nullptr ? kept : "";
    unsetenv("KALO_THREADS");
    int cpus = threads_from_environment();
    EXPECT_GE(cpus, 1);
    struct row {
        const char* value;
        int threads;
    };
    const row rows[] = {
        {"1", 1}, {"4", 4}, {"256", 256}, {"007", 7},
        {"", cpus}, {"0", cpus}, {"257", cpus}, {"-2", cpus}, {"+2", cpus}, {" 2", cpus},
        {"2 ", cpus}, {"2x", cpus}, {"x", cpus}, {"99999999999999999999", cpus},
    };
    for (const row& c : rows) {
        setenv("KALO_THREADS", c.value, 1);
        EXPECT_EQ(threads_from_environment(), c.threads) << "KALO_THREADS=\"" << c.value << "\"";
    }
    if (kept != nullptr) {
        setenv("KALO_THREADS", saved.c_str(), 1);
    } else {
        unsetenv("KALO_THREADS");
    }
}

// ---- The keyboard ----------------------------------------------------------

const std::string question = ". Abort? [y/N] ";

// A keyboard on which a typist thread presses a key some time into the
// run.  A scripted keyboard keeps key_hint set, so the walk looks at every
// node before it hands out its parts, and the writer at every turn after.
struct typed_keys {
    std::atomic<bool> typed{false};
    std::atomic<bool> read{false};
    std::atomic<bool> asked{false};
    char answer = 'n';
};
typed_keys* keys = nullptr;

bool typed_key_waiting() {
    return keys->typed && !keys->read;
}

uint8_t typed_read_key() {
    if (keys->typed && !keys->read) {
        keys->read = true;
        return 'k';
    }
    keys->asked = true;
    return static_cast<uint8_t>(keys->answer);
}

const keyboard_device typed_device = {typed_key_waiting, typed_read_key};

// The assignments of the reports in `out`, each as its digits in the walk's
// letter order, `letters`; a text that is no run's output fails the test.
std::vector<std::string> assignments(const std::string& out, const std::string& letters) {
    testing::reports_read got = testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    std::vector<std::string> found;
    for (const testing::report& r : got.reports) {
        found.push_back(testing::digits_in_order(r, letters));
    }
    return found;
}

TEST(Parallel, KeyNoticedAtOneNode) {
    // One condition: the walk gives the letters digits in their order.
    const std::string puzzle = "A+B+C+D=E+F\n";
    const std::string letters = "ABCDEF";
    run_result quiet = run_on(puzzle, 1, false);
    std::vector<std::string> all = assignments(quiet.out, letters);
    ASSERT_GT(all.size(), 1000u);
    int asked = 0;
    for (int after_us : {0, 200, 1000, 3000, 10000, 30000}) {
        for (char answer : {'n', 'y'}) {
            SCOPED_TRACE("key after " + std::to_string(after_us) + " us, answer " + answer);
            typed_keys k;
            k.answer = answer;
            keys = &k;
            keyboard_use(&typed_device);
            std::thread typist([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(after_us));
                k.typed = true;
            });
            run_result r = run_on(puzzle, 4, true);
            typist.join();
            keyboard_use(nullptr);
            keys = nullptr;
            if (!k.asked) {  // the walk was over before the key came
                EXPECT_EQ(r.out, quiet.out);
                EXPECT_EQ(r.err, quiet.err);
                continue;
            }
            asked++;

            // The question stands where one report ends and the next begins.
            std::size_t q = r.out.find(question);
            ASSERT_NE(q, std::string::npos);
            EXPECT_EQ(r.out.substr(0, q), quiet.out.substr(0, q));
            EXPECT_EQ(testing::read_reports(quiet.out.substr(0, q)).error, "");  // whole reports before it
            std::size_t before = assignments(r.out.substr(0, q), letters).size();

            // The progress shows the node: every report before it comes
            // before its assignment in the walk, every later one after.
            std::size_t p = r.err.find("Progress: ");
            ASSERT_NE(p, std::string::npos);
            std::string node = r.err.substr(p + 10, 6);
            EXPECT_EQ(r.err.substr(p + 16, 7), "/987654");
            auto first_after = std::lower_bound(all.begin(), all.end(), node);
            EXPECT_EQ(static_cast<std::size_t>(first_after - all.begin()), before) << node;
            if (answer == 'y') {
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.out.size(), q + question.size());
                EXPECT_EQ(r.err.substr(p + 23), "\nYes.\n");
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out.substr(q + question.size()), quiet.out.substr(q));
                EXPECT_EQ(r.err.substr(p + 23), "No.\n");
            }
        }
    }
    EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace kalo
