// The calls for those who count solutions: a limit that ends the search
// after the first N solutions in walk order (kalo_set_limit), solves that
// write no report text (kalo_set_reports) and the count a solve leaves
// (kalo_count), each held to the full run of the same puzzle, on one thread
// and on four.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kalo.h"
#include "solve/solve_testing.h"
#include "support/captured.h"
#include "support/reports.h"

namespace {

using kalo::testing::append_err;
using kalo::testing::append_out;
using kalo::testing::captured;
using kalo::testing::record;
using kalo::testing::slurp;

struct setting {
    int threads = 1;
    unsigned long limit = 0;
    int reports = 1;
    bool told = true;  // with a solution callback
};

// A handle whose streams land in `r`, for the tests whose callback reaches
// the handle itself.
struct handle {
    kalo_run* run = kalo_new();
    captured r;
    handle() { kalo_set_output(run, append_out, append_err, &r); }
    ~handle() { kalo_free(run); }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
};

// On several threads the walk is handed out from its first part on, so
// that every report and every count comes through the parallel writer.
captured solve_with(const std::string& text, const setting& s) {
    captured r;
    kalo_run* run = kalo_new();
    kalo_set_output(run, append_out, append_err, &r);
    kalo_set_solution(run, s.told ? record : nullptr, &r);
    kalo_set_threads(run, s.threads);
    kalo_set_limit(run, s.limit);
    kalo_set_reports(run, s.reports);
    kalo::solve_switches at_once;
    at_once.hand_off_at_once = true;
    kalo::solve_testing_use(s.threads > 1 ? &at_once : nullptr, nullptr);
    r.status = kalo_solve(run, text.data(), text.size());
    kalo::solve_testing_use(nullptr, nullptr);
    r.count = kalo_count(run);
    kalo_free(run);
    return r;
}

// Standard output of a full run up to the report of solution `n` + 1: the
// first n reports.
std::string first_reports(const std::string& out, unsigned long n) {
    kalo::testing::reports_read got = kalo::testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    return out.substr(0, n < got.reports.size() ? got.reports[n].at : got.end);
}

std::string closing_line(const std::string& out) {
    kalo::testing::reports_read got = kalo::testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    return got.closing;
}

const std::string limit_line(kalo::closing_limit);

// The limit below, at and above the number of solutions: the first N
// reports of the full run byte for byte, then the limit's closing line,
// status 0 (never the stop's "Yes." and 2) and a count of N; a limit past
// the last solution, or 0, is the full run.  On four threads the writer
// must stop in walk order, however far ahead the workers are.
TEST(LibraryLimit, EndsAfterTheFirstSolutionsOfTheFullRun) {
    struct puzzle {
        std::string text;
        unsigned long solutions;
    };
    const puzzle puzzles[] = {
        {"ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n", 1920},
        {"A+B=C\n", 32},
        {"SEND+MORE=MONEY S>0 M>0\n", 1},
        {"A+B=A+B+1\n", 0},
        {"P/Q>=0 Q-P=1\n", 9},
    };
    for (const puzzle& p : puzzles) {
        const captured full = solve_with(p.text, {});
        ASSERT_EQ(full.status, 0);
        ASSERT_EQ(full.count, p.solutions);
        ASSERT_EQ(full.solutions.size(), p.solutions);
        std::vector<unsigned long> limits = {0, 1, p.solutions + 1};
        if (p.solutions > 1) {
            limits.push_back(p.solutions - 1);
            limits.push_back(p.solutions / 2);
        }
        if (p.solutions > 0) {
            limits.push_back(p.solutions);
        }
        for (int threads : {1, 4}) {
            for (unsigned long limit : limits) {
                SCOPED_TRACE(::testing::Message() << p.text << threads << " threads, limit " << limit);
                const captured r = solve_with(p.text, {threads, limit});
                EXPECT_EQ(r.err, full.err);
                EXPECT_EQ(r.status, 0);
                if (limit == 0 || limit > p.solutions) {
                    EXPECT_EQ(r.out, full.out);
                    EXPECT_EQ(r.count, p.solutions);
                    EXPECT_EQ(r.solutions, full.solutions);
                } else {
                    EXPECT_EQ(r.out, first_reports(full.out, limit) + limit_line);
                    EXPECT_EQ(r.count, limit);
                    EXPECT_EQ(r.solutions,
                              std::vector<std::string>(full.solutions.begin(), full.solutions.begin() + limit));
                }
            }
        }
    }
}

// Every assignment is a solution: on four threads, with the workers making
// report text by the part and no callback, the writer has whole parts of
// text in hand when the limit falls inside one.  The reports must be those
// of one thread, and end at the limit.
TEST(LibraryLimit, FallsInsideAPartsTextOnFourThreads) {
    const std::string text = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    for (unsigned long limit : {1ul, 5041ul, 300001ul}) {
        SCOPED_TRACE(limit);
        const captured one = solve_with(text, {1, limit, 1, false});
        const captured four = solve_with(text, {4, limit, 1, false});
        ASSERT_EQ(one.status, 0);
        EXPECT_EQ(one.count, limit);
        EXPECT_EQ(kalo::testing::read_reports(one.out).reports.size(), limit);
        EXPECT_EQ(closing_line(one.out), limit_line);
        EXPECT_EQ(four.status, 0);
        EXPECT_EQ(four.count, limit);
        EXPECT_TRUE(four.out == one.out) << "four threads wrote " << four.out.size() << " bytes, one thread "
                                         << one.out.size();
    }
}

// A stop from the callback of the limit's own solution is still a stop.
TEST(LibraryLimit, AStopAtTheLastSolutionIsAStop) {
    handle s;
    kalo_set_limit(s.run, 3);
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
            if (number == 3) {
                kalo_stop(static_cast<handle*>(ctx)->run);
            }
        },
        &s);
    const std::string text = "A+B=C\n";
    EXPECT_EQ(kalo_solve(s.run, text.data(), text.size()), 2);
    EXPECT_EQ(kalo_count(s.run), 3u);
    EXPECT_EQ(s.r.err.substr(s.r.err.size() - 6), "\nYes.\n");
    EXPECT_EQ(s.r.out.find(limit_line), std::string::npos);
}

// ---- Without report text ------------------------------------------------

const std::string source_dir = KALO_SOURCE_DIR;

// The last line of an error stream: a failed run's message.
std::string message_line(const std::string& err) {
    std::size_t last = err.rfind('\n', err.size() - 2);
    return err.substr(last == std::string::npos ? 0 : last + 1);
}

// Every bundled example and a few more, with and without a limit: the
// callbacks, the count and the status of the full run, on standard output
// its closing line alone, and on the error stream only the message of a
// failed run.
TEST(LibraryNoReports, GivesTheFullRunsSolutionsAndCount) {
    std::vector<std::string> texts;
    for (const char* name : {"ascending", "constants", "divide_by_zero", "division", "long_multiplication",
                             "many_solutions", "negation", "no_solution", "send_more_money",
                             "send_more_money_nonzero", "so_many_men", "times_four", "two_two_four", "wrapping"}) {
        texts.push_back(slurp(source_dir + "/examples/" + name + ".txt"));
    }
    texts.push_back("ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n");
    texts.push_back("A+B=\n");
    texts.push_back("A,B\n");
    texts.push_back(std::string(3000, ' ') + "ABCDEFGHIJK=1\n");  // the echo far longer than the tail
    for (const std::string& text : texts) {
        const captured full = solve_with(text, {});
        for (int threads : {1, 4}) {
            for (unsigned long limit : {0ul, 2ul}) {
                SCOPED_TRACE(::testing::Message() << text << threads << " threads, limit " << limit);
                const captured r = solve_with(text, {threads, limit, 0});
                const captured with_text = solve_with(text, {threads, limit, 1});
                EXPECT_EQ(r.status, full.status);
                EXPECT_EQ(r.err, full.status == 0 ? "" : message_line(full.err));
                EXPECT_EQ(r.solutions, with_text.solutions);
                EXPECT_EQ(r.count, with_text.count);
                EXPECT_EQ(r.count, limit == 0 || full.count < limit ? full.count : limit);
                EXPECT_EQ(r.out, full.status == 0 ? closing_line(with_text.out) : "");
            }
        }
    }
}

// With neither text nor callback the parallel writer counts whole parts
// at once: the count of every assignment, and a limit inside a part.
TEST(LibraryNoReports, CountsWholePartsOnFourThreads) {
    const std::string text = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    struct row {
        unsigned long limit;
        unsigned long count;
        const char* closing;
    };
    const row rows[] = {{0, 3628800, kalo::closing_found.data()}, {1, 1, kalo::closing_limit.data()},
                        {1000003, 1000003, kalo::closing_limit.data()},
                        {3628800, 3628800, kalo::closing_limit.data()}};
    for (int threads : {1, 4}) {
        for (const row& r : rows) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, limit " << r.limit);
            const captured s = solve_with(text, {threads, r.limit, 0, false});
            EXPECT_EQ(s.status, 0);
            EXPECT_EQ(s.count, r.count);
            EXPECT_EQ(s.out, r.closing);
        }
    }
}

// ---- The count ------------------------------------------------------------

// After every way a solve ends, on one handle in turn, so that a count left
// over from the solve before shows: its end, the limit, a stop from the
// callback, an error before the search, and a stop from another thread
// (the count is then the reports written).
TEST(LibraryCount, IsRightHoweverTheSolveEnds) {
    struct state : handle {
        unsigned long stop_at = 0;
        unsigned long count_in_callback = 99;
    } s;
    EXPECT_EQ(kalo_count(s.run), 0u);
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
            auto* me = static_cast<state*>(ctx);
            me->count_in_callback = kalo_count(me->run);
            if (number == me->stop_at) {
                kalo_stop(me->run);
            }
        },
        &s);
    struct row {
        const char* text;
        unsigned long limit;
        unsigned long stop_at;
        int status;
        unsigned long count;
    };
    const row rows[] = {
        {"A+B=C\n", 0, 0, 0, 32},       {"A+B=C\n", 5, 0, 0, 5},     {"A+B=C\n", 0, 7, 2, 7},
        {"A+B=\n", 0, 0, 2, 0},         {"A+B=C\n", 40, 0, 0, 32},   {"A,B\n", 3, 0, 1, 0},
        {"A+B=A+B+1\n", 0, 0, 0, 0},    {"AB+CD=EF\n", 0, 0, 0, 692},
    };
    for (int threads : {1, 4}) {
        kalo_set_threads(s.run, threads);
        for (const row& r : rows) {
            SCOPED_TRACE(::testing::Message() << r.text << threads << " threads, limit " << r.limit << ", stop at "
                                              << r.stop_at);
            kalo_set_limit(s.run, r.limit);
            s.stop_at = r.stop_at;
            s.r = captured{};
            s.count_in_callback = 99;
            EXPECT_EQ(kalo_solve(s.run, r.text, std::strlen(r.text)), r.status);
            EXPECT_EQ(kalo_count(s.run), r.count);
            if (r.count > 0) {
                EXPECT_EQ(s.count_in_callback, 0u);  // a solve that runs has no count yet
            }
        }
    }
}

// A stop from another thread during a long search without report text: the
// count is what the callbacks were told, however far the walk had gone.
TEST(LibraryCount, AfterAStopFromAnotherThreadIsWhatWasTold) {
    const std::string text = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        struct shared {
            std::mutex m;
            std::condition_variable cv;
            unsigned long told = 0;
            bool far = false;
        } sh;
        kalo_run* run = kalo_new();
        kalo_set_threads(run, threads);
        kalo_set_reports(run, 0);
        kalo_set_solution(
            run,
            [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
                auto* me = static_cast<shared*>(ctx);
                me->told = number;
                if (number == 100000) {
                    std::lock_guard<std::mutex> g(me->m);
                    me->far = true;
                    me->cv.notify_all();
                }
            },
            &sh);
        std::thread stopper([&] {
            std::unique_lock<std::mutex> g(sh.m);
            sh.cv.wait(g, [&] { return sh.far; });
            kalo_stop(run);
        });
        EXPECT_EQ(kalo_solve(run, text.data(), text.size()), 2);
        stopper.join();
        EXPECT_GE(kalo_count(run), 100000u);
        EXPECT_EQ(kalo_count(run), sh.told);
        kalo_free(run);
    }
}

// The setters take effect at the next solve: set from inside a callback,
// they leave the solve that runs as it began.
TEST(LibraryLimit, SettersTakeEffectAtTheNextSolve) {
    handle s;
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long number, const char* letters, const unsigned char* digits, int count) {
            auto* me = static_cast<handle*>(ctx);
            record(&me->r, number, letters, digits, count);
            kalo_set_limit(me->run, 1);
            kalo_set_reports(me->run, 0);
        },
        &s);
    const std::string text = "A+B=C\n";
    const captured full = solve_with(text, {});
    EXPECT_EQ(kalo_solve(s.run, text.data(), text.size()), 0);
    EXPECT_EQ(s.r.out, full.out);
    EXPECT_EQ(kalo_count(s.run), 32u);
    s.r = captured{};
    EXPECT_EQ(kalo_solve(s.run, text.data(), text.size()), 0);
    EXPECT_EQ(s.r.out, limit_line);
    EXPECT_EQ(kalo_count(s.run), 1u);
}

}  // namespace
