// The texts of a solution report and of the closing line: every byte that
// the search writes on standard output but the solution numbers, the
// letters, the digits and the conditions' printouts (print_expr).  The
// reports are written from these alone (report.cc, and its copy in the
// benchmark's bench/limit/reports.cc), the closing line too (search.cc);
// the tests' reader and writer of reports (tests/support/reports.h,
// reports.py, web/test/reports.mjs), the page (web/build.mjs) and the
// documents' test (tools/code_tables.pl) read them here.  Plain literals,
// one a line: those readers take them as they stand.
#pragma once

#include <string_view>

namespace kalo {

// A report:
//   report_heading, the solution number in decimal, report_heading_end;
//   for each letter in ascending order of its digit: the letter (the byte
//     as the puzzle has it), item_equals, the digit, item_end (the last
//     one too), then assignment_end; nothing of this line when the puzzle
//     has no letter;
//   each condition in input order, printed with digits, on its own line;
//   report_end (an empty line).
inline constexpr std::string_view report_heading = "Solution ";
inline constexpr std::string_view report_heading_end = ":\n";
inline constexpr std::string_view item_equals = "=";
inline constexpr std::string_view item_end = " ";
inline constexpr std::string_view assignment_end = "\n";
inline constexpr std::string_view report_end = "\n";

// The closing line, after the last report: with solutions, without any,
// and at the run's solution limit (kalo_set_limit).
inline constexpr std::string_view closing_found = "No more solutions.\n";
inline constexpr std::string_view closing_none = "No solution.\n";
inline constexpr std::string_view closing_limit = "Stopped at the solution limit.\n";

}  // namespace kalo
