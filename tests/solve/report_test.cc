// The reports as the tests read and write them (support/reports.h): every
// end-to-end case's standard output reads back to its own bytes, and a text
// that is no run's output is told, with where, not crashed on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/captured.h"
#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

using testing::read_reports;
using testing::report_text;

// The program's own bytes, as the cases hold them: what the writer of the
// reports (the program) and the tests' reader agree on.  A format changed
// in one but not the other fails here, case by case.
TEST(Reports, EveryCaseReadsBackToItsOwnBytes) {
    int with_reports = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KALO_SOURCE_DIR "/tests/cases")) {
        if (entry.path().filename() != "stdout") {
            continue;
        }
        std::string args = testing::slurp((entry.path().parent_path() / "args").string());
        if (args.starts_with("--")) {
            continue;  // --help and --version write no reports
        }
        SCOPED_TRACE(entry.path().string());
        std::string out = testing::slurp(entry.path().string());
        testing::reports_read got = read_reports(out);
        ASSERT_EQ(got.error, "");
        EXPECT_EQ(testing::reports_text(got), out);
        with_reports += got.reports.empty() ? 0 : 1;
    }
    EXPECT_GT(with_reports, 10);
}

// What the reader makes of a text, against what the walk wrote: a run in
// process read back gives its own solutions.
TEST(Reports, ARunReadsAsItsSolutions) {
    testing::run_result r = testing::run_text("P/Q>=0 Q-P=1");
    testing::reports_read got = read_reports(r.out);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.reports.size(), 9u);
    for (int p = 0; p <= 8; p++) {
        const testing::report& one = got.reports[static_cast<std::size_t>(p)];
        EXPECT_EQ(one.number, static_cast<uint64_t>(p + 1));
        EXPECT_EQ(one.letters, "PQ");
        EXPECT_EQ(one.digits, std::to_string(p) + std::to_string(p + 1));
    }
    EXPECT_EQ(got.closing, closing_found);
}

// Texts that no run writes: each is told with the byte where it goes wrong.
TEST(Reports, ATextThatIsNoRunsOutputIsToldWhere) {
    const std::string good = report_text(1, "BA", "21", {"(1+2) = 3"}) + report_text(2, "AB", "40", {"(4+0) = 4"});
    std::string heading = testing::heading_text(2);
    struct row {
        const char* name;
        std::string text;
        std::string said;  // a part of the error
    };
    const row rows[] = {
        {"a heading misspelt", "Solutoin 1:\n1 = 1\n\n", "neither a report nor a closing line"},
        {"solution 0", testing::heading_text(0) + "1 = 1\n\n", "no solution number"},
        {"a number with a leading 0", testing::heading_text(1).insert(report_heading.size(), "0") + "1 = 1\n\n",
         "no solution number"},
        {"a number that goes on past 19 digits", testing::heading_text(1).insert(report_heading.size(), 20, '9'),
         "no solution number"},
        {"an item cut short", testing::heading_text(1) + "A" + std::string(item_equals) + "\n1 = 1\n\n", "no item"},
        {"digits not in ascending order", report_text(1, "A", "2", {"2 = 2"}).replace(
             testing::heading_text(1).size(), 0, "B" + std::string(item_equals) + "3" + std::string(item_end)),
         "not above"},
        {"a letter twice", report_text(1, "A", "2", {"2 = 2"}).replace(
             testing::heading_text(1).size(), 0, "A" + std::string(item_equals) + "1" + std::string(item_end)),
         "already"},
        {"no condition", testing::heading_text(1) + std::string(report_end), "without a condition"},
        {"a line of letters under the assignment", report_text(1, "A", "2", {"A = 2"}), "no condition in digits"},
        {"cut inside a report", good.substr(0, good.size() - 5), "cut off"},
        {"cut inside a heading", good.substr(0, good.find(heading) + 4), "neither a report nor a closing line"},
        {"numbers out of order", report_text(2, "A", "1", {"1 = 1"}), "report 2 where 1 should come"},
        {"text after the closing line", good + std::string(closing_found) + "x", "neither"},
        {"the closing line cut", good + std::string(closing_found.substr(0, 5)), "neither"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        testing::reports_read got = read_reports(r.text);
        EXPECT_NE(got.error.find(r.said), std::string::npos) << got.error;
    }
}

// Any prefix of a run's output either ends where a report does, or at its
// closing line, or is told: the reader takes no cut text for whole, and
// never reads past the text (the sanitizers' builds would say).
TEST(Reports, EveryPrefixIsReadOrTold) {
    std::string out = testing::run_text("AB+C=D0 A>0").out;
    std::size_t reports = read_reports(out).reports.size();
    ASSERT_GT(reports, 2u);
    std::size_t whole = 0;
    for (std::size_t n = 0; n <= out.size(); n++) {
        testing::reports_read got = read_reports(std::string_view(out).substr(0, n));
        if (got.error.empty()) {
            EXPECT_EQ(testing::reports_text(got), out.substr(0, n));
            whole++;
        } else {
            EXPECT_LE(got.end, n);
        }
    }
    EXPECT_EQ(whole, reports + 2);  // the empty text, each report's end and the closing line
}

}  // namespace
}  // namespace kalo
