// kalo_set_poll: the walk's looks reach a host that solves on its only
// thread.  From the poll it stops the search and reads its progress; its
// result has the reports so far written at once, or the next node looked
// at too.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kalo.h"
#include "solve/report_format.h"
#include "support/reports.h"

namespace {

struct host {
    kalo_run* run = nullptr;
    std::string out;
    std::string err;
    int polls = 0;
    int stop_at = 0;                  // the poll that stops the search (0: none)
    int answer = 0;                   // what each poll returns
    std::vector<std::string> progress;
    std::vector<std::size_t> out_seen;  // the size of `out` at each poll
};

void append_out(void* ctx, const char* bytes, size_t n) {
    static_cast<host*>(ctx)->out.append(bytes, n);
}
void append_err(void* ctx, const char* bytes, size_t n) {
    static_cast<host*>(ctx)->err.append(bytes, n);
}

int poll(void* ctx) {
    auto* h = static_cast<host*>(ctx);
    h->polls++;
    char text[64];
    int n = kalo_progress(h->run, text, sizeof text);
    h->progress.emplace_back(text, static_cast<std::size_t>(n));
    h->out_seen.push_back(h->out.size());
    if (h->polls == h->stop_at) {
        kalo_stop(h->run);
    }
    return h->answer;
}

int solve(host& h, const std::string& text) {
    h.run = kalo_new();
    kalo_set_output(h.run, append_out, append_err, &h);
    kalo_set_poll(h.run, poll, &h);
    int status = kalo_solve(h.run, text.data(), text.size());
    kalo_free(h.run);
    return status;
}

// Ten letters, no solution: all 9,864,101 nodes of the walk.
const std::string whole_walk = "ABCDEFGHIJ*0+ABCDEFGHIJ/ABCDEFGHIJ<1\n";

TEST(LibraryPoll, EveryLookCallsItWithTheProgressOfItsNode) {
    host h;
    EXPECT_EQ(solve(h, whole_walk), 0);
    EXPECT_EQ(h.out, kalo::closing_none);
    EXPECT_EQ(h.polls, 9864101 / 65536);
    const std::regex shape("Progress: [0-9]{10}/9876543210");
    for (std::size_t i = 0; i < h.progress.size(); i++) {
        ASSERT_TRUE(std::regex_match(h.progress[i], shape)) << h.progress[i];
        if (i > 0) {
            EXPECT_LT(h.progress[i - 1], h.progress[i]);  // the walk's order
        }
    }
    EXPECT_EQ(h.progress.front().substr(0, 11), "Progress: 0");  // an early node: A is 0 still
}

TEST(LibraryPoll, AStopFromThePollEndsTheSearchAtThatLook) {
    host h;
    h.stop_at = 3;
    EXPECT_EQ(solve(h, whole_walk), 2);
    EXPECT_EQ(h.polls, 3);
    EXPECT_EQ(h.err.substr(h.err.size() - 6), "\nYes.\n");
    EXPECT_EQ(h.out, "");
}

// Ten letters and 36 solutions spread over the walk.
const std::string sparse = "ABCDEFGHIJ%99991=0\n";

TEST(LibraryPoll, FlushWritesTheReportsFoundSoFar) {
    host kept;
    EXPECT_EQ(solve(kept, sparse), 0);
    for (std::size_t seen : kept.out_seen) {
        EXPECT_EQ(seen, 0u);  // the reports wait in the buffer
    }
    host flushed;
    flushed.answer = KALO_POLL_FLUSH;
    EXPECT_EQ(solve(flushed, sparse), 0);
    EXPECT_EQ(flushed.out, kept.out);
    std::size_t last = 0;
    for (std::size_t seen : flushed.out_seen) {
        EXPECT_GE(seen, last);
        EXPECT_EQ(kalo::testing::read_reports(flushed.out.substr(0, seen)).error, "") << "a report cut at " << seen;
        last = seen;
    }
    EXPECT_GT(last, 0u);
    EXPECT_LT(last, flushed.out.size());
}

TEST(LibraryPoll, SoonLooksAgainAtTheNextNode) {
    // Six letters, no solution: 187,301 nodes, looked at twice.
    const std::string six = "ABCDEF*0<0\n";
    host normal;
    EXPECT_EQ(solve(normal, six), 0);
    EXPECT_EQ(normal.polls, 2);
    host soon;
    soon.answer = KALO_POLL_SOON;
    EXPECT_EQ(solve(soon, six), 0);
    EXPECT_EQ(soon.polls, 187301 - 65536 + 1);  // from the first look on, every node
    EXPECT_EQ(soon.out, normal.out);
}

}  // namespace
