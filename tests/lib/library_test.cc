// The C interface: each solve writes the program's bytes for the same
// puzzle file, runs at once on several threads share nothing, a stop and a
// progress request reach the search from a callback and from another
// thread, and a handle goes on after a failed or stopped solve.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kalo.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "support/captured.h"
#include "support/reports.h"
#include "support/run.h"

namespace {

using kalo::testing::append_err;
using kalo::testing::append_out;
using kalo::testing::captured;
using kalo::testing::record;
using kalo::testing::slurp;

// A handle whose output and solutions land in `c`.
kalo_run* capturing(captured& c, int threads = 1) {
    kalo_run* run = kalo_new();
    kalo_set_output(run, append_out, append_err, &c);
    kalo_set_solution(run, record, &c);
    kalo_set_threads(run, threads);
    return run;
}

captured solve_text(const std::string& text, int threads = 1) {
    captured c;
    kalo_run* run = capturing(c, threads);
    c.status = kalo_solve(run, text.data(), text.size());
    kalo_free(run);
    return c;
}

// The reports' own account of the solutions: each one's number and its
// letters with their digits, as record() writes them; a text that is no
// run's output fails the test.
std::vector<std::string> reported(const std::string& out) {
    kalo::testing::reports_read got = kalo::testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    std::vector<std::string> r;
    for (const kalo::testing::report& one : got.reports) {
        std::string s = std::to_string(one.number);
        for (std::size_t i = 0; i < one.letters.size(); i++) {
            s += ' ';
            s += one.letters[i];
            s += one.digits[i];
        }
        r.push_back(s);
    }
    return r;
}

const std::string source_dir = KALO_SOURCE_DIR;
const char* const examples[] = {
    "ascending", "constants", "divide_by_zero", "division", "long_multiplication", "many_solutions", "negation",
    "no_solution", "send_more_money", "send_more_money_nonzero", "so_many_men", "times_four", "two_two_four",
    "wrapping",
};

// Every bundled example, from its file and from its text, on one thread
// and on every core: the bytes and the status of the program's own run
// (the end-to-end cases were made from it), and one callback for each
// report, with the report's number, letters and digits.
TEST(Library, GivesTheProgramsBytesForEveryExample) {
    for (const char* name : examples) {
        SCOPED_TRACE(name);
        const std::string path = source_dir + "/examples/" + name + ".txt";
        const std::string want = source_dir + "/tests/cases/examples/" + name;
        const std::string status_text = slurp(want + "/status");
        const int status = status_text.empty() ? 0 : std::stoi(status_text);
        for (int threads : {1, 0}) {
            captured from_file;
            kalo_run* run = capturing(from_file, threads);
            from_file.status = kalo_solve_file(run, path.c_str());
            kalo_free(run);
            captured from_text = solve_text(slurp(path), threads);
            for (const captured* c : {&from_file, &from_text}) {
                EXPECT_EQ(c->out, slurp(want + "/stdout"));
                EXPECT_EQ(c->err, slurp(want + "/stderr"));
                EXPECT_EQ(c->status, status);
                EXPECT_EQ(c->solutions, reported(c->out));
            }
        }
    }
}

TEST(Library, FailuresAreMessagesAndStatuses) {
    struct row {
        const char* text;
        int status;
        const char* err_end;
    };
    const row rows[] = {
        {"A+B=", 2, "A+B=\nParsing error.\n"},
        {"A,B", 1, "A,\nError: illegal character.\n"},
        {"", 2, "Parsing...\n\nParsing error.\n"},
        {"ABCDEFGHIJK=1", 1, "\nError: over 10 variables.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        captured c = solve_text(r.text);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.out, "");
        ASSERT_GE(c.err.size(), std::strlen(r.err_end));
        EXPECT_EQ(c.err.substr(c.err.size() - std::strlen(r.err_end)), r.err_end);
        EXPECT_EQ(c.err.rfind("KALO 0.91\nParsing...\n", 0), 0u);
    }
    captured missing;
    kalo_run* run = capturing(missing);
    EXPECT_EQ(kalo_solve_file(run, "/nonexistent/puzzle"), 1);
    EXPECT_EQ(missing.err, "KALO 0.91\n\nFile error: cannot open input file.\n");
    missing.err.clear();
    EXPECT_EQ(kalo_solve_file(run, nullptr), 1);
    EXPECT_EQ(missing.err, "KALO 0.91\n\nUsage: KALO <filename>\n");
    kalo_free(run);
}

// A handle goes on as new after a solve that failed, and after one that
// was stopped: the next gives the bytes of a fresh handle.
TEST(Library, HandleGoesOnAfterAFailedOrStoppedSolve) {
    const std::string good = "SEND+MORE=MONEY S>0 M>0\n";
    const captured fresh = solve_text(good);
    ASSERT_EQ(fresh.status, 0);
    for (const std::string first : {"A+B=\n", "A,B\n", "A+B=C\n"}) {
        SCOPED_TRACE(first);
        captured c;
        kalo_run* run = capturing(c);
        if (first == "A+B=C\n") {
            kalo_stop(run);  // forgotten: no solve runs
            ASSERT_EQ(kalo_solve(run, first.data(), first.size()), 0);
        } else {
            ASSERT_NE(kalo_solve(run, first.data(), first.size()), 0);
        }
        c = captured{};
        c.status = kalo_solve(run, good.data(), good.size());
        kalo_free(run);
        EXPECT_EQ(c.out, fresh.out);
        EXPECT_EQ(c.err, fresh.err);
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.solutions, fresh.solutions);
    }
}

TEST(Library, NullOutputDropsAStreamAndNoCallbackIsNeeded) {
    const std::string text = "A+B=C\n";
    captured c;
    kalo_run* run = kalo_new();
    kalo_set_output(run, nullptr, append_err, &c);
    EXPECT_EQ(kalo_solve(run, text.data(), text.size()), 0);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "KALO 0.91\nParsing...\nA+B=C\nThinking...\n");
    kalo_set_output(run, append_out, nullptr, &c);
    c.err.clear();
    EXPECT_EQ(kalo_solve(run, text.data(), text.size()), 0);
    EXPECT_EQ(c.err, "");
    EXPECT_NE(c.out.find(kalo::testing::heading_text(1)), std::string::npos);
    kalo_free(run);
}

TEST(Library, VersionIsTheBanners) {
    captured c = solve_text("A=A");
    EXPECT_EQ(c.err.rfind(std::string("KALO ") + kalo_version() + "\n", 0), 0u);
}

// ---- Stopping ---------------------------------------------------------

struct stopper {
    captured c;
    kalo_run* run = nullptr;
    unsigned long stop_at = 0;
};

void stop_at(void* ctx, unsigned long number, const char* letters, const unsigned char* digits, int count) {
    auto* s = static_cast<stopper*>(ctx);
    record(&s->c, number, letters, digits, count);
    if (number == s->stop_at) {
        kalo_stop(s->run);
    }
}

// From the solution callback: that solution's report is the last, then
// "Yes." and status 2, as the user's abort; on one thread and on several.
TEST(Library, StopFromTheCallbackEndsAfterThatReport) {
    const std::string text = "ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n";  // 1920 solutions
    const captured all = solve_text(text);
    ASSERT_EQ(all.solutions.size(), 1920u);
    const std::string every = "ABCDEFGHIJ=ABCDEFGHIJ\n";  // every assignment
    struct row {
        const std::string* text;
        int threads;
        unsigned long stop;
    };
    const row rows[] = {
        {&text, 1, 1}, {&text, 1, 2}, {&text, 1, 700}, {&text, 1, 1920}, {&text, 4, 1}, {&text, 4, 700},
        {&text, 4, 1920}, {&every, 1, 300000}, {&every, 4, 2}, {&every, 4, 300000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << *r.text << r.threads << " threads, stop at " << r.stop);
        stopper s;
        s.run = capturing(s.c, r.threads);
        s.stop_at = r.stop;
        kalo_set_solution(s.run, stop_at, &s);
        // On several threads the walk is handed out from its first part on,
        // so every report comes from the parallel walk's writer.
        kalo::solve_switches at_once;
        at_once.hand_off_at_once = true;
        kalo::solve_testing_use(r.threads > 1 ? &at_once : nullptr, nullptr);
        s.c.status = kalo_solve(s.run, r.text->data(), r.text->size());
        kalo::solve_testing_use(nullptr, nullptr);
        kalo_free(s.run);
        EXPECT_EQ(s.c.status, 2);
        ASSERT_EQ(s.c.solutions.size(), r.stop);
        EXPECT_TRUE(reported(s.c.out) == s.c.solutions);  // the reports up to the stop, and nothing after
        EXPECT_EQ(kalo::testing::read_reports(s.c.out).closing, "");
        if (r.text == &text) {
            kalo::testing::reports_read whole = kalo::testing::read_reports(all.out);
            ASSERT_EQ(whole.error, "");
            std::size_t end = r.stop < whole.reports.size() ? whole.reports[r.stop].at : whole.end;
            EXPECT_EQ(s.c.out, all.out.substr(0, end));
            EXPECT_EQ(s.c.err, all.err + "\nYes.\n");
        } else {
            EXPECT_EQ(s.c.err.substr(s.c.err.size() - 6), "\nYes.\n");
        }
    }
}

// From another thread, once the search is well past its hand-off to the
// workers (the 100,000th solution told, or 4 MB of reports written when
// there is no solution callback): the search ends soon after, with whole
// reports and "Yes.", long before its 3,628,800th solution.
TEST(Library, StopFromAnotherThread) {
    const std::string text = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    for (int threads : {1, 4}) {
        for (bool told : {true, false}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, " << (told ? "told" : "not told"));
            struct shared {
                std::mutex m;
                std::condition_variable cv;
                bool far = false;
                bool told = false;
                std::string out;
                void reached() {
                    std::lock_guard<std::mutex> g(m);
                    far = true;
                    cv.notify_all();
                }
            } sh;
            kalo_run* run = kalo_new();
            kalo_set_threads(run, threads);
            sh.told = told;
            if (told) {
                kalo_set_solution(
                    run,
                    [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
                        if (number == 100000) {
                            static_cast<shared*>(ctx)->reached();
                        }
                    },
                    &sh);
            }
            kalo_set_output(
                run,
                [](void* ctx, const char* bytes, size_t n) {
                    auto* me = static_cast<shared*>(ctx);
                    me->out.append(bytes, n);
                    if (!me->told && me->out.size() >= (std::size_t{4} << 20)) {
                        me->reached();
                    }
                },
                nullptr, &sh);
            std::thread helper([&] {
                std::unique_lock<std::mutex> g(sh.m);
                sh.cv.wait(g, [&] { return sh.far; });
                kalo_stop(run);
            });
            int status = kalo_solve(run, text.data(), text.size());
            helper.join();
            kalo_free(run);
            EXPECT_EQ(status, 2);
            std::vector<std::string> reports = reported(sh.out);
            EXPECT_GE(reports.size(), told ? 100000u : 40000u);  // 4 MB of reports of some 80 bytes
            EXPECT_LT(reports.size(), 3628800u);
            EXPECT_EQ(kalo::testing::read_reports(sh.out).error, "");  // whole reports
            EXPECT_EQ(kalo::testing::read_reports(sh.out).closing, "");
        }
    }
}

// ---- Progress ---------------------------------------------------------

// From the solution callback: the solution's own node, its digits in the
// plan's letter order.  Outside a solve: nothing.
TEST(Library, ProgressFromTheCallbackIsTheSolutionsNode) {
    struct seen {
        kalo_run* run;
        std::vector<std::string> texts;
    } s;
    s.run = kalo_new();
    char buf[64];
    EXPECT_EQ(kalo_progress(s.run, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long, const char*, const unsigned char*, int) {
            auto* me = static_cast<seen*>(ctx);
            char text[64];
            int n = kalo_progress(me->run, text, sizeof text);
            EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
            me->texts.push_back(text);
        },
        &s);
    const std::string text = "P+Q=R P>5 Q>R-P-1\n";
    ASSERT_EQ(kalo_solve(s.run, text.data(), text.size()), 0);
    ASSERT_FALSE(s.texts.empty());
    for (const std::string& t : s.texts) {
        EXPECT_TRUE(std::regex_match(t, std::regex("Progress: [0-9]{3}/987"))) << t;
    }
    EXPECT_EQ(kalo_progress(s.run, buf, sizeof buf), 0);  // the solve is over
    kalo_free(s.run);
}

TEST(Library, ProgressCutToTheBuffer) {
    struct seen {
        kalo_run* run;
        int length = 0;
        std::string cut;
    } s;
    s.run = kalo_new();
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
            auto* me = static_cast<seen*>(ctx);
            if (number == 1) {
                char small[8];
                me->length = kalo_progress(me->run, small, sizeof small);
                me->cut = small;
            }
        },
        &s);
    const std::string text = "A+B=C\n";
    ASSERT_EQ(kalo_solve(s.run, text.data(), text.size()), 0);
    kalo_free(s.run);
    EXPECT_EQ(s.length, static_cast<int>(std::strlen("Progress: 012/987")));
    EXPECT_EQ(s.cut, "Progres");
}

// From another thread during a long search, on one thread and on several
// (where the writer stops the workers to find the node): a text of the
// search's form, each later one no earlier in the walk.
TEST(Library, ProgressFromAnotherThread) {
    const std::string text = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        kalo_run* run = kalo_new();
        kalo_set_threads(run, threads);
        std::atomic<bool> started{false};
        kalo_set_solution(
            run,
            [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
                if (number == 100000) {  // well after the hand-off to the workers
                    static_cast<std::atomic<bool>*>(ctx)->store(true);
                }
            },
            &started);
        std::vector<std::string> texts;
        std::thread asker([&] {
            while (!started.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 5; i++) {
                char buf[64];
                if (kalo_progress(run, buf, sizeof buf) > 0) {
                    texts.push_back(buf);
                }
            }
            kalo_stop(run);
        });
        int status = kalo_solve(run, text.data(), text.size());
        asker.join();
        kalo_free(run);
        EXPECT_EQ(status, 2);
        ASSERT_FALSE(texts.empty());
        for (std::size_t i = 0; i < texts.size(); i++) {
            EXPECT_TRUE(std::regex_match(texts[i], std::regex("Progress: [0-9]{10}/9876543210"))) << texts[i];
            if (i > 0) {
                EXPECT_LE(texts[i - 1], texts[i]);  // the walk's order is the digits'
            }
        }
    }
}

// ---- Runs at once -----------------------------------------------------

// Two and four handles solving at once, each a different list of puzzles,
// on one thread each and on four: every solve gives the bytes it gives
// alone.  (Under ThreadSanitizer, `make check-tsan`.)
TEST(Library, RunsAtOnceGiveTheBytesOfRunsAlone) {
    const std::vector<std::string> puzzles = {
        "SEND+MORE=MONEY S>0 M>0\n",
        "ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n",
        "A+B=",
        "P/Q>=0 Q-P=1\n",
        "ABC*DE=FGHIJ A>0 D>0\n",
        "X,Y",
    };
    std::vector<captured> alone;
    for (const std::string& p : puzzles) {
        alone.push_back(solve_text(p));
    }
    for (int runs : {2, 4}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << runs << " runs, " << threads << " threads");
            std::vector<std::vector<captured>> got(static_cast<std::size_t>(runs));
            std::vector<std::thread> solvers;
            for (int r = 0; r < runs; r++) {
                solvers.emplace_back([&, r] {
                    for (std::size_t k = 0; k < puzzles.size(); k++) {
                        const std::string& p = puzzles[(k + static_cast<std::size_t>(r)) % puzzles.size()];
                        got[static_cast<std::size_t>(r)].push_back(solve_text(p, threads));
                    }
                });
            }
            for (std::thread& t : solvers) {
                t.join();
            }
            for (int r = 0; r < runs; r++) {
                for (std::size_t k = 0; k < puzzles.size(); k++) {
                    const captured& want = alone[(k + static_cast<std::size_t>(r)) % puzzles.size()];
                    const captured& c = got[static_cast<std::size_t>(r)][k];
                    EXPECT_EQ(c.out, want.out);
                    EXPECT_EQ(c.err, want.err);
                    EXPECT_EQ(c.status, want.status);
                    EXPECT_EQ(c.solutions, want.solutions);
                }
            }
        }
    }
}

// The same inside: runs whose parallel walk hands out its parts from the
// first subtree on, four at once (the switch is set before they start and
// only read while they run).
TEST(Library, ParallelWalksAtOnceStayApart) {
    const std::vector<std::string> puzzles = {"ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n", "ABC+DEF=GHIJ A>0 D>0 G>0\n",
                                              "AB*CD=EFGH A>0 C>0\n", "ABCDE-FGHIJ=11111\n"};
    std::vector<kalo::testing::run_result> alone;
    for (const std::string& p : puzzles) {
        alone.push_back(kalo::testing::run_text(p));
    }
    kalo::solve_switches at_once;
    at_once.hand_off_at_once = true;
    kalo::solve_testing_use(&at_once, nullptr);
    std::vector<kalo::testing::run_result> got(puzzles.size());
    std::vector<std::thread> solvers;
    for (std::size_t k = 0; k < puzzles.size(); k++) {
        solvers.emplace_back([&, k] {
            kalo::run_options options;
            options.watch_terminal = false;
            options.solve.threads = 4;
            got[k].status = kalo::run(kalo::run_source{nullptr, &puzzles[k]},
                                      kalo::run_streams{&got[k].out, &got[k].err}, options);
        });
    }
    for (std::thread& t : solvers) {
        t.join();
    }
    kalo::solve_testing_use(nullptr, nullptr);
    for (std::size_t k = 0; k < puzzles.size(); k++) {
        SCOPED_TRACE(puzzles[k]);
        EXPECT_EQ(got[k].out, alone[k].out);
        EXPECT_EQ(got[k].err, alone[k].err);
        EXPECT_EQ(got[k].status, alone[k].status);
    }
}

}  // namespace
