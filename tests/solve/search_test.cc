// The walk and its report, run in process from the puzzle text.
#include <gtest/gtest.h>

#include <string>

#include "common/io.h"
#include "common/tree.h"
#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

using testing::report_text;
using testing::run_text;

// The reports in a run's standard output; a text that is no run's output
// fails the test.
std::size_t reports_in(const std::string& out) {
    testing::reports_read got = testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    return got.reports.size();
}

TEST(Search, WorkedExampleReport) {
    testing::run_result r = run_text("P + Q = R\nR + S = T\nQ - S = 1\nP > 5\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report_text(1, "SQPRT", "12689", {"(6+2) = 8", "(8+1) = 9", "(2-1) = 1", "6 > 5"}) +
                         std::string(closing_found));
    EXPECT_EQ(r.err, "KALO 0.91\nParsing...\nP + Q = R\nR + S = T\nQ - S = 1\nP > 5\nThinking...\n");
}

TEST(Search, NoVariables) {
    testing::run_result yes = run_text("1+1=2 3>2\n");
    EXPECT_EQ(yes.status, 0);
    EXPECT_EQ(yes.out, report_text(1, "", "", {"(1+1) = 2", "3 > 2"}) + std::string(closing_found));
    testing::run_result no = run_text("1+1=2 3<2\n");
    EXPECT_EQ(no.status, 0);
    EXPECT_EQ(no.out, closing_none);
}

TEST(Search, SolutionCounts) {
    struct row {
        const char* puzzle;
        std::size_t solutions;
    };
    const row rows[] = {
        {"ABCDE+FGHIJ=99999 ABCDE>FGHIJ", 1920},
        {"P/Q>=0 Q-P=1", 9},
        {"SEND+MORE=MONEY", 25},
        {"SEND+MORE=MONEY S>0 M>0", 1},
        {"TWO*TWO=SQUARE", 3},
        {"A/(B-B)=1", 0},
        {"AB<0", 0},
        // Each relation at its edge: compared form to form, folded, and run
        // as a program.
        {"A<3", 3},
        {"A<=3", 4},
        {"A>3", 6},
        {"A>=3", 7},
        {"A=3", 1},
        {"A<>3", 9},
        {"A/1<=3", 4},
        {"A/1>=3", 7},
        {"A/1<>3", 9},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        testing::run_result res = run_text(r.puzzle);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(reports_in(res.out), r.solutions);
        EXPECT_EQ(testing::read_reports(res.out).closing, r.solutions != 0 ? closing_found : closing_none);
    }
}

// Division by zero prunes only the nodes where it happens.
TEST(Search, DivisionByZeroPrunesItsOwnNodes) {
    testing::run_result r = run_text("P/Q>=0 Q-P=1");
    std::string want;
    for (int p = 0; p <= 8; p++) {
        std::string d = std::to_string(p);
        std::string q = std::to_string(p + 1);
        want += report_text(static_cast<uint64_t>(p + 1), "PQ", d + q,
                            {"(" + d + "/" + q + ") >= 0", "(" + q + "-" + d + ") = 1"});
    }
    EXPECT_EQ(r.out, want + std::string(closing_found));
}

// A printout larger than the output buffer is written piece by piece.
TEST(Search, ReportLargerThanTheOutputBuffer) {
    constexpr int terms = 70000;
    std::string puzzle = "A";
    std::string printout(terms - 1, '(');
    printout += "0";
    for (int i = 1; i < terms; i++) {
        puzzle += "+A";
        printout += "+0)";
    }
    testing::run_result r = run_text(puzzle + "=0");
    ASSERT_GT(printout.size(), out_buffer_size);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == report_text(1, "A", "0", {printout + " = 0"}) + std::string(closing_found));
}

TEST(Search, LettersAreReportedInOrderOfTheirDigits) {
    testing::run_result r = run_text("Z=1 A=0 m>8");
    testing::reports_read got = testing::read_reports(r.out);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.reports.size(), 1u);
    EXPECT_EQ(got.reports[0].letters, "AZm");
    EXPECT_EQ(got.reports[0].digits, "019");
    EXPECT_EQ(r.out, report_text(1, "ZAm", "109", {"1 = 1", "0 = 0", "9 > 8"}) + std::string(closing_found));
}

// The walk goes to threads only once it has run on its own for a while and
// looks long enough to gain: a short walk never starts a thread, a long one
// hands out what is left after walking at least one part of its own, and
// the tests' switch hands out from the first part on.
TEST(HandOff, OnlyALongWalkIsHandedOut) {
    const solve_options four{.threads = 4};
    // A preempted run may look long; a walk handed out every time is a fault.
    int kept = 0;
    for (int i = 0; i < 3; i++) {
        testing::run_result r = run_text("SEND+MORE=MONEY\n", four);
        EXPECT_EQ(reports_in(r.out), 25u);
        kept += r.walk.handed_off ? 0 : 1;
    }
    EXPECT_GT(kept, 0);

    // ABCDEFGHIJ<0 is split at depth 3: parts of 13,700 nodes each.
    constexpr uint64_t part_nodes = 1 + 7 + 42 + 210 + 840 + 2520 + 5040 + 5040;
    testing::run_result late = run_text("ABCDEFGHIJ<0\n", four);
    EXPECT_EQ(reports_in(late.out), 1571520u);
    EXPECT_TRUE(late.walk.handed_off);
    EXPECT_GE(late.walk.nodes_before_hand_off, part_nodes);
    EXPECT_LT(late.walk.nodes_before_hand_off, late.walk.nodes_visited);
    EXPECT_EQ(late.walk.nodes_visited, 9864101u);

    testing::run_result early = run_text("ABCDEFGHIJ<0\n", four, solve_switches{.hand_off_at_once = true});
    EXPECT_EQ(early.out, late.out);
    EXPECT_TRUE(early.walk.handed_off);
    EXPECT_LE(early.walk.nodes_before_hand_off, 3u);  // the path down to the first part
    EXPECT_EQ(early.walk.nodes_visited, 9864101u);

    testing::run_result alone = run_text("ABCDEFGHIJ<0\n");
    EXPECT_FALSE(alone.walk.handed_off);
    EXPECT_EQ(alone.out, late.out);
}

}  // namespace
}  // namespace kalo
