// What kalo(3) promises beyond the bytes of a solve: every call takes a
// NULL run, a NULL text is an empty file, the progress text never runs
// past its buffer, the setters take effect at the next solve, also when a
// callback of the run calls them, and a progress request or a stop from
// another thread is answered within the bounds the manual states.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kalo.h"
#include "support/reports.h"

namespace {

struct captured {
    std::string out;
    std::string err;
    int status = -1;
};

void append_out(void* ctx, const char* bytes, size_t n) {
    static_cast<captured*>(ctx)->out.append(bytes, n);
}
void append_err(void* ctx, const char* bytes, size_t n) {
    static_cast<captured*>(ctx)->err.append(bytes, n);
}

// Runs `call` in a child process and gives back what it returned, so that
// a call that crashes fails the test with a message.
std::string in_child(const std::function<std::string()>& call) {
    int result[2];
    if (pipe(result) != 0) {
        return "no pipe";
    }
    std::fflush(nullptr);  // nothing buffered here is written twice
    pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        const std::string value = call();
        ssize_t written = write(result[1], value.data(), value.size());
        _exit(written == static_cast<ssize_t>(value.size()) ? 0 : 1);
    }
    close(result[1]);
    std::string value;
    char buf[4096];
    for (ssize_t got; (got = read(result[0], buf, sizeof buf)) > 0;) {
        value.append(buf, static_cast<std::size_t>(got));
    }
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return value + "[ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    }
    return value;
}

// A NULL run, as kalo_new gives when memory is short: the solves say so
// with the status of exhausted memory, kalo_progress gives an empty text,
// and the others do nothing.  So does kalo_progress into no buffer.
TEST(LibraryPromises, EveryCallTakesANullRun) {
    auto ignore_out = [](void*, const char*, size_t) {};
    auto ignore_solution = [](void*, unsigned long, const char*, const unsigned char*, int) {};
    auto no_poll = [](void*) { return 0; };
    struct row {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    const row rows[] = {
        {"kalo_solve", [] { return kalo_solve(nullptr, "A=1", 3); }, 2},
        {"kalo_solve_file", [] { return kalo_solve_file(nullptr, KALO_SOURCE_DIR "/examples/constants.txt"); }, 2},
        {"kalo_set_output", [&] { kalo_set_output(nullptr, ignore_out, ignore_out, nullptr); return 0; }, 0},
        {"kalo_set_solution", [&] { kalo_set_solution(nullptr, ignore_solution, nullptr); return 0; }, 0},
        {"kalo_set_poll", [&] { kalo_set_poll(nullptr, no_poll, nullptr); return 0; }, 0},
        {"kalo_set_threads", [] { kalo_set_threads(nullptr, 4); return 0; }, 0},
        {"kalo_set_limit", [] { kalo_set_limit(nullptr, 4); return 0; }, 0},
        {"kalo_set_reports", [] { kalo_set_reports(nullptr, 0); return 0; }, 0},
        {"kalo_count", [] { return static_cast<int>(kalo_count(nullptr)); }, 0},
        {"kalo_stop", [] { kalo_stop(nullptr); return 0; }, 0},
        {"kalo_free", [] { kalo_free(nullptr); return 0; }, 0},
        {"kalo_progress",
         [] {
             char buf[8];
             std::memset(buf, '#', sizeof buf);
             int n = kalo_progress(nullptr, buf, sizeof buf);
             return buf[0] == '\0' && buf[1] == '#' ? n : -2;  // an empty text, and nothing past it
         },
         0},
        {"kalo_progress into no buffer, not solving",
         [] {
             kalo_run* run = kalo_new();
             int n = kalo_progress(run, nullptr, 10);
             kalo_free(run);
             return n;
         },
         0},
        {"kalo_progress into no buffer, from the solution callback",
         [] {
             static int length = -1;
             kalo_run* run = kalo_new();
             kalo_set_solution(
                 run,
                 [](void* ctx, unsigned long, const char*, const unsigned char*, int) {
                     length = kalo_progress(static_cast<kalo_run*>(ctx), nullptr, 10);
                 },
                 run);
             kalo_solve(run, "A=1", 3);
             kalo_free(run);
             return length;
         },
         static_cast<int>(std::strlen("Progress: 1/9"))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(in_child([&] { return std::to_string(r.call()); }), std::to_string(r.expected));
    }
}

// A NULL text is an empty puzzle file, whatever its length says.
TEST(LibraryPromises, NullTextIsAnEmptyFile) {
    auto solve = [](const char* text, size_t n) {
        captured c;
        kalo_run* run = kalo_new();
        kalo_set_output(run, append_out, append_err, &c);
        c.status = kalo_solve(run, text, n);
        kalo_free(run);
        return c;
    };
    const captured empty = solve("", 0);
    EXPECT_EQ(empty.status, 2);
    for (size_t n : {size_t{0}, size_t{5}}) {
        SCOPED_TRACE(n);
        const captured none = solve(nullptr, n);
        EXPECT_EQ(none.status, empty.status);
        EXPECT_EQ(none.out, empty.out);
        EXPECT_EQ(none.err, empty.err);
    }
}

// The progress text cut to buffers of every size around its length: the
// text as far as it fits with its NUL, never a byte past the buffer, and
// its whole length returned.
TEST(LibraryPromises, ProgressNeverWritesPastTheBuffer) {
    struct seen {
        kalo_run* run = nullptr;
        std::string whole;
        std::vector<std::string> failures;
    } s;
    s.run = kalo_new();
    kalo_set_solution(
        s.run,
        [](void* ctx, unsigned long number, const char*, const unsigned char*, int) {
            auto* me = static_cast<seen*>(ctx);
            if (number != 1) {
                return;
            }
            char full[64];
            const int length = kalo_progress(me->run, full, sizeof full);
            me->whole = full;
            const auto l = static_cast<std::size_t>(length);
            for (std::size_t n : {std::size_t{1}, l - 1, l, l + 1}) {
                char buf[64];
                std::memset(buf, '#', sizeof buf);
                const int got = kalo_progress(me->run, buf, n);
                const std::size_t kept = n - 1 < l ? n - 1 : l;
                std::string where = "n = " + std::to_string(n) + ": ";
                if (got != length) {
                    me->failures.push_back(where + "returned " + std::to_string(got));
                }
                if (std::string(buf, kept) != std::string(full, kept) || buf[kept] != '\0') {
                    me->failures.push_back(where + "not the text cut to the buffer: " + std::string(buf, kept + 1));
                }
                for (std::size_t i = n; i < sizeof buf; i++) {
                    if (buf[i] != '#') {
                        me->failures.push_back(where + "byte " + std::to_string(i) + " written past the buffer");
                        break;
                    }
                }
            }
        },
        &s);
    const std::string text = "A+B=C\n";
    ASSERT_EQ(kalo_solve(s.run, text.data(), text.size()), 0);
    kalo_free(s.run);
    EXPECT_EQ(s.whole.size(), std::strlen("Progress: 012/987"));
    EXPECT_EQ(s.failures, std::vector<std::string>{});
}

// ---- Setters from the run's own callbacks -----------------------------

// A host with two of everything: the callbacks it starts with (the
// first sinks, the first solution callback, a poll), and the setter that
// one of them calls once, at the first chance.
struct host {
    kalo_run* run = nullptr;
    std::string act;
    bool acted = false;
    captured first;
    captured second;
    int told_first = 0;
    int told_second = 0;
    int polls = 0;

    bool acts(const char* what) {
        if (acted || act != what) {
            return false;
        }
        acted = true;
        return true;
    }
};

void out_first(void* ctx, const char* bytes, size_t n) {
    auto* h = static_cast<host*>(ctx);
    h->first.out.append(bytes, n);
}
void err_first(void* ctx, const char* bytes, size_t n) {
    auto* h = static_cast<host*>(ctx);
    h->first.err.append(bytes, n);
    if (h->acts("clear the output from the output callback")) {
        kalo_set_output(h->run, nullptr, nullptr, nullptr);
    }
}
void out_second(void* ctx, const char* bytes, size_t n) {
    static_cast<host*>(ctx)->second.out.append(bytes, n);
}
void err_second(void* ctx, const char* bytes, size_t n) {
    static_cast<host*>(ctx)->second.err.append(bytes, n);
}
void told_second(void* ctx, unsigned long, const char*, const unsigned char*, int) {
    static_cast<host*>(ctx)->told_second++;
}
void told_first(void* ctx, unsigned long, const char*, const unsigned char*, int) {
    auto* h = static_cast<host*>(ctx);
    h->told_first++;
    if (h->acts("clear the solution callback from it")) {
        kalo_set_solution(h->run, nullptr, nullptr);
    } else if (h->acts("another solution callback from it")) {
        kalo_set_solution(h->run, told_second, h);
    } else if (h->acts("other output from the solution callback")) {
        kalo_set_output(h->run, out_second, err_second, h);
    } else if (h->acts("four threads from the solution callback")) {
        kalo_set_threads(h->run, 4);
    } else if (h->acts("a limit of five from the solution callback")) {
        kalo_set_limit(h->run, 5);
    } else if (h->acts("no report text from the solution callback")) {
        kalo_set_reports(h->run, 0);
    }
}
int poll_first(void* ctx) {
    auto* h = static_cast<host*>(ctx);
    h->polls++;
    if (h->acts("clear the poll from it")) {
        kalo_set_poll(h->run, nullptr, nullptr);
    }
    return 0;
}

// What one solve gave each callback, as text.
std::string tally(const host& h) {
    return "first " + std::to_string(h.first.out.size()) + "+" + std::to_string(h.first.err.size()) + ", second " +
           std::to_string(h.second.out.size()) + "+" + std::to_string(h.second.err.size()) + ", told " +
           std::to_string(h.told_first) + "/" + std::to_string(h.told_second) + ", polls " +
           std::to_string(h.polls);
}

// Two solves of `puzzle` on one handle, `act` done by a callback in the
// first: the tally of each solve.
std::vector<std::string> two_solves(const std::string& puzzle, const std::string& act) {
    host h;
    h.act = act;
    h.run = kalo_new();
    kalo_set_output(h.run, out_first, err_first, &h);
    kalo_set_solution(h.run, told_first, &h);
    kalo_set_poll(h.run, poll_first, &h);
    std::vector<std::string> tallies;
    for (int solve = 0; solve < 2; solve++) {
        host fresh;
        fresh.run = h.run;
        fresh.act = h.act;
        fresh.acted = h.acted;
        h = fresh;
        kalo_solve(h.run, puzzle.data(), puzzle.size());
        tallies.push_back(tally(h));
    }
    kalo_free(h.run);
    return tallies;
}

// A setter that a callback of the run calls takes effect at the next
// solve: the rest of the solve goes on as it began.  (Each pair of solves
// runs in a child: a call through a setting cleared in the middle of a
// solve would crash.)
TEST(LibraryPromises, SettersFromCallbacksTakeEffectAtTheNextSolve) {
    const std::string sums = "A+B=C\n";        // 32 solutions
    const std::string looks = "ABCDEF*0<0\n";  // no solution, 187,301 nodes: two looks
    const std::vector<std::string> plain = two_solves(sums, "");
    const std::vector<std::string> polled = two_solves(looks, "");
    ASSERT_EQ(plain[0], plain[1]);
    ASSERT_NE(plain[0].find("told 32/0"), std::string::npos) << plain[0];
    ASSERT_NE(polled[0].find("polls 2"), std::string::npos) << polled[0];
    // The bytes of the sums alone, with a limit of five, and without report text.
    auto bytes_of = [&sums](unsigned long limit, int reports) {
        captured c;
        kalo_run* run = kalo_new();
        kalo_set_output(run, append_out, append_err, &c);
        kalo_set_limit(run, limit);
        kalo_set_reports(run, reports);
        kalo_solve(run, sums.data(), sums.size());
        kalo_free(run);
        return std::to_string(c.out.size()) + "+" + std::to_string(c.err.size());
    };
    const std::string bytes = bytes_of(0, 1);
    struct row {
        const char* act;
        const std::string* puzzle;
        std::string second_solve;
    };
    const row rows[] = {
        {"clear the solution callback from it", &sums, "first " + bytes + ", second 0+0, told 0/0, polls 0"},
        {"another solution callback from it", &sums, "first " + bytes + ", second 0+0, told 0/32, polls 0"},
        {"other output from the solution callback", &sums, "first 0+0, second " + bytes + ", told 32/0, polls 0"},
        {"clear the output from the output callback", &sums, "first 0+0, second 0+0, told 32/0, polls 0"},
        {"four threads from the solution callback", &sums, plain[0]},
        {"a limit of five from the solution callback", &sums,
         "first " + bytes_of(5, 1) + ", second 0+0, told 5/0, polls 0"},
        {"no report text from the solution callback", &sums,
         "first " + bytes_of(0, 0) + ", second 0+0, told 32/0, polls 0"},
        {"clear the poll from it", &looks, polled[0].substr(0, polled[0].rfind("polls ")) + "polls 0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.act);
        const std::string& first_solve = r.puzzle == &sums ? plain[0] : polled[0];
        EXPECT_EQ(in_child([&] {
                      std::vector<std::string> t = two_solves(*r.puzzle, r.act);
                      return t[0] + "\n" + t[1];
                  }),
                  first_solve + "\n" + r.second_solve);
    }
}

// ---- From another thread ----------------------------------------------

// A flag to wait for, with a guard against a wait that never ends: a
// promise broken fails the test rather than hanging it.
struct signal_flag {
    std::mutex m;
    std::condition_variable cv;
    bool set = false;
    void raise() {
        std::lock_guard<std::mutex> g(m);
        set = true;
        cv.notify_all();
    }
    bool wait(std::chrono::seconds guard = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, guard, [&] { return set; });
    }
};

// Keeps the calling thread, and the threads it starts, on one CPU while it
// lives, where a woken thread waits its turn: the order in which the
// threads get there is then the one that a loaded machine shows.
struct one_cpu {
    cpu_set_t before;
    bool pinned = false;
    one_cpu() {
        if (pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0) {
            return;
        }
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &before)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
                return;
            }
        }
    }
    ~one_cpu() {
        if (pinned) {
            pthread_setaffinity_np(pthread_self(), sizeof before, &before);
        }
    }
};

// A handle solves one puzzle after another; another thread asks for the
// progress while the first one's last solution is being told.  The solve
// ends without another look at its requests, so the answer is no text, and
// it comes when that solve ends: the next solve's callback sees it come.
// Each round on one CPU, where the next solve has begun before the asking
// thread wakes.
TEST(LibraryPromises, ProgressFromAnotherThreadEndsWithItsSolve) {
    one_cpu pin;
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        struct shared {
            kalo_run* run = kalo_new();
            signal_flag may_ask;
            signal_flag asking;
            signal_flag answered;
            int answer = -1;
            bool first = true;
            bool next_saw_the_answer = false;
        };
        auto* s = new shared;  // the asking thread may outlive a failed round
        kalo_set_solution(
            s->run,
            [](void* ctx, unsigned long, const char*, const unsigned char*, int) {
                auto* me = static_cast<shared*>(ctx);
                if (me->first) {  // A=9: the last node of the walk
                    me->first = false;
                    me->may_ask.raise();
                    me->asking.wait();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into its wait
                } else {
                    me->next_saw_the_answer = me->answered.wait(std::chrono::seconds(20));
                }
            },
            s);
        std::thread asker([s] {
            s->may_ask.wait();
            char buf[64];
            s->asking.raise();
            s->answer = kalo_progress(s->run, buf, sizeof buf);
            s->answered.raise();
        });
        EXPECT_EQ(kalo_solve(s->run, "A=9", 3), 0);
        EXPECT_EQ(kalo_solve(s->run, "B=1", 3), 0);
        EXPECT_TRUE(s->next_saw_the_answer) << "kalo_progress still waited in the next solve";
        if (!s->answered.wait(std::chrono::seconds(20))) {
            ADD_FAILURE() << "kalo_progress never returned";
            asker.detach();  // s and its run are left to it
            return;
        }
        asker.join();
        EXPECT_EQ(s->answer, 0) << "a text for a solve that ended";
        bool kept = s->next_saw_the_answer;
        kalo_free(s->run);
        delete s;
        if (!kept) {
            break;  // once is enough: each round that fails waits out its guard
        }
    }
}

// A walk with many reports, to the output function alone: `on_output` is
// told of each call, on one thread and on four.
struct streaming {
    kalo_run* run = kalo_new();
    std::string out;
    std::function<void(streaming&)> on_output;
};

int stream(streaming& s, int threads, const std::string& puzzle) {
    kalo_set_threads(s.run, threads);
    kalo_set_output(
        s.run,
        [](void* ctx, const char* bytes, size_t n) {
            auto* me = static_cast<streaming*>(ctx);
            me->out.append(bytes, n);
            me->on_output(*me);
        },
        nullptr, &s);
    int status = kalo_solve(s.run, puzzle.data(), puzzle.size());
    kalo_free(s.run);
    return status;
}

// Reports of some 80 bytes each, 3,628,800 of them: far more than any
// test lets run to its end.
const std::string every_assignment = "ABCDEFGHIJ=ABCDEFGHIJ\n";

// The reports that begin in `text`, a part of a run's output: its report
// headings.
std::size_t reports_in(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find(kalo::report_heading); at != std::string::npos;
         at = text.find(kalo::report_heading, at + 1)) {
        n++;
    }
    return n;
}

// Progress requests from another thread, one after another, while the
// output function is slow, as the walk nears its end, where the walk on
// several threads has most of its reports made and waiting: the search
// answers each after at most two more calls of the output function (the
// buffer, and a block of reports that the walk on several threads writes
// whole), not after all that it has ready; the last request, which the
// end of the search answers, waits for no more.  A call counts only when
// the request is still waiting once it has begun: the answer may have
// come just before it, the asking thread not yet woken.
TEST(LibraryPromises, SlowOutputHoldsAProgressRequestForAtMostTwoCalls) {
    const std::string puzzle = "ABCDEFG=ABCDEFG\n";  // 604,800 reports; on four threads, 720 parts of 840
    std::size_t total = 0;
    {
        streaming whole;
        whole.on_output = [](streaming&) {};
        ASSERT_EQ(stream(whole, 1, puzzle), 0);
        total = whole.out.size();
    }
    for (int threads : {1, 4, 4}) {  // on four threads twice: where the requests fall decides how far they wait
        SCOPED_TRACE(threads);
        struct asking {
            signal_flag near_the_end;
            std::mutex m;
            std::condition_variable answered;
            bool asked = false;
            int calls = 0;  // of the output function while the request waits
            std::atomic<bool> over{false};
        } a;
        streaming s;
        s.on_output = [&a, total](streaming& me) {
            {
                // A third call counts once it is sure the request still waits.
                std::unique_lock<std::mutex> g(a.m);
                if (a.asked && (a.calls < 2 || (a.calls == 2 && !a.answered.wait_for(g, std::chrono::seconds(2), [&] {
                                                                    return !a.asked;
                                                                })))) {
                    a.calls++;
                }
            }
            if (me.out.size() + (std::size_t{2} << 20) >= total) {
                a.near_the_end.raise();
            }
            if (me.out.size() + (std::size_t{4} << 20) >= total) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a slow reader: the workers run ahead
            }
        };
        int most_calls = 0;
        int answers = 0;
        kalo_run* run = s.run;
        std::thread asker([&] {
            if (!a.near_the_end.wait()) {
                return;
            }
            while (!a.over.load()) {
                char buf[64];
                {
                    std::lock_guard<std::mutex> g(a.m);
                    a.calls = 0;
                    a.asked = true;
                }
                int length = kalo_progress(run, buf, sizeof buf);
                {
                    std::lock_guard<std::mutex> g(a.m);
                    a.asked = false;
                    most_calls = std::max(most_calls, a.calls);
                    a.answered.notify_all();
                }
                if (length == 0) {
                    break;  // the search has ended
                }
                EXPECT_EQ(length, static_cast<int>(std::strlen("Progress: 0123456/9876543")));
                answers++;
            }
        });
        EXPECT_EQ(stream(s, threads, puzzle), 0);
        a.over.store(true);
        asker.join();
        EXPECT_GT(answers, 0);
        EXPECT_LE(most_calls, 2) << "over " << answers << " requests";
    }
}

// A stop from another thread during a call of the output function: after
// that call at most one report more, then "Yes." and status 2.
TEST(LibraryPromises, StopDuringAnOutputCallEndsWithinOneReport) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        signal_flag stop_now;
        signal_flag stopped;
        std::size_t at_stop = 0;
        streaming s;
        s.on_output = [&](streaming& me) {
            if (at_stop == 0 && me.out.size() >= (std::size_t{8} << 20)) {
                at_stop = me.out.size();
                stop_now.raise();
                stopped.wait();
            }
        };
        kalo_run* run = s.run;
        std::thread stopper([&] {
            if (stop_now.wait()) {
                kalo_stop(run);
            }
            stopped.raise();
        });
        EXPECT_EQ(stream(s, threads, every_assignment), 2);
        stopper.join();
        ASSERT_GT(at_stop, 0u);
        EXPECT_LE(reports_in(s.out.substr(at_stop)), 1u) << s.out.size() - at_stop << " bytes after the stop";
        kalo::testing::reports_read whole = kalo::testing::read_reports(s.out);
        EXPECT_EQ(whole.error, "");  // whole reports, and no closing line
        EXPECT_EQ(whole.closing, "");
    }
}

// ---- Where the host maps --------------------------------------------------

// A solve gives the same bytes however the host has used its address
// space: here it has taken 8 GB that it never touches right below the
// memory the solves had used, and every gap above that a chunk of the
// arena could go in, so that whatever is mapped next lies more than 8 GB
// away from what the earlier solves gave back.
TEST(LibraryPromises, SolvesWhereverTheHostMaps) {
    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "a 32-bit address space: 8 GB cannot be taken";
    }
    std::string sum = "A";
    while (sum.size() < 400000) {
        sum += "+A";
    }
    sum += "=A\n";
    auto solve = [&sum] {
        captured c;
        kalo_run* run = kalo_new();
        kalo_set_output(run, append_out, append_err, &c);
        c.status = kalo_solve(run, sum.data(), sum.size());
        kalo_free(run);
        return c;
    };
    const captured before = solve();
    ASSERT_EQ(before.status, 0) << before.err.substr(before.err.size() - 40);
    const std::size_t far_size = std::size_t{8} << 30;
    const std::size_t filler_size = std::size_t{1} << 20;
    void* far = mmap(nullptr, far_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (far == MAP_FAILED) {
        GTEST_SKIP() << "no 8 GB of address space to take";
    }
    std::vector<void*> fillers;
    bool below = false;
    for (int i = 0; i < 200000 && !below; i++) {
        void* p = mmap(nullptr, filler_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            break;
        }
        below = p < far;
        if (below) {
            munmap(p, filler_size);
        } else {
            fillers.push_back(p);
        }
    }
    captured after;
    if (below) {
        after = solve();
    }
    for (void* p : fillers) {
        munmap(p, filler_size);
    }
    munmap(far, far_size);
    if (!below) {
        GTEST_SKIP() << "new mappings do not go below the old ones here";
    }
    EXPECT_EQ(after.status, before.status) << after.err.substr(after.err.size() - 40);
    EXPECT_TRUE(after.out == before.out);
    EXPECT_TRUE(after.err == before.err);
}

// The process's mapped address space in KB (VmSize), or 0 when it cannot be
// read.
std::size_t address_space_kb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            std::size_t kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

// A handle that solves 2,000 puzzles, one after another, holds no more
// address space at the end than after its first: each solve gives back
// what it took.  Under a limit 128 MB above where it began, a solve that
// kept its memory would run out long before the end.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(LibraryPromises, ManySolvesDoNotGrowTheAddressSpace) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime maps its own memory as it goes";
    }
    const std::string puzzle = "SEND+MORE=MONEY S>0 M>0\n";
    captured c;
    kalo_run* run = kalo_new();
    kalo_set_output(run, append_out, append_err, &c);
    ASSERT_EQ(kalo_solve(run, puzzle.data(), puzzle.size()), 0);
    const std::string first_out = c.out;
    const std::size_t start_kb = address_space_kb();
    if (start_kb == 0) {
        kalo_free(run);
        GTEST_SKIP() << "no /proc/self/status to read the address space from";
    }
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit capped = before;
    capped.rlim_cur = static_cast<rlim_t>(start_kb + (128 << 10)) << 10;
    if (before.rlim_max != RLIM_INFINITY && capped.rlim_cur > before.rlim_max) {
        capped.rlim_cur = before.rlim_max;
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    int failed_at = 0;
    for (int i = 1; i <= 2000 && failed_at == 0; i++) {
        c = captured{};
        if (kalo_solve(run, puzzle.data(), puzzle.size()) != 0 || c.out != first_out) {
            failed_at = i;
        }
    }
    const std::size_t end_kb = address_space_kb();
    setrlimit(RLIMIT_AS, &before);
    kalo_free(run);
    EXPECT_EQ(failed_at, 0) << "solve " << failed_at << " went wrong: " << c.err.substr(c.err.size() < 40 ? 0 : c.err.size() - 40);
    EXPECT_LE(end_kb, start_kb + 4096) << "the address space grew from " << start_kb << " KB";
}

}  // namespace
