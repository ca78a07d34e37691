// Test support: KALO's solution reports read and written the plain way, a
// byte at a time, from the texts of solve/report_format.h: the one reader
// and writer of reports that the tests, the fuzz targets and the
// benchmarks share (reports.py is the same for Python, and
// web/test/reports.mjs for the page's tests; each is held to the program's
// own output by a test that reads every end-to-end case back).  A text
// that is no run's output gives an error that says where and why, never a
// crash.  Header-only, with nothing of KALO to link: the terminal tests
// use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solve/report_format.h"

namespace kalo::testing {

// One report as it stands in the text.
struct report {
    uint64_t number = 0;
    std::string letters;                  // in the report's order: ascending digits
    std::string digits;                   // the digit of each letter, as a character
    std::vector<std::string> conditions;  // each printout, without its line end
    std::size_t at = 0;                   // where its heading starts
    std::size_t end = 0;                  // just past its empty line
};

// What a run's standard output holds: whole reports and at most a closing
// line.  `error` is empty when that is all it holds; else it says what
// stands at `end`, where the last whole report ends.
struct reports_read {
    std::vector<report> reports;
    std::string closing;  // the closing line, line end included; empty when none came
    std::size_t end = 0;
    std::string error;
};

// "Solution N:" and its line end.
inline std::string heading_text(uint64_t number) {
    return std::string(report_heading) + std::to_string(number) + std::string(report_heading_end);
}

// The report numbered `number` in which each letters[i] has the digit
// digits[i] (given in any order: the report lists them by digit), with the
// printouts of the conditions.
inline std::string report_text(uint64_t number, std::string_view letters, std::string_view digits,
                               const std::vector<std::string>& conditions) {
    std::vector<std::pair<char, char>> items;
    for (std::size_t i = 0; i < letters.size() && i < digits.size(); i++) {
        items.emplace_back(digits[i], letters[i]);
    }
    std::sort(items.begin(), items.end());
    std::string s = heading_text(number);
    for (const auto& [digit, letter] : items) {
        s += letter;
        s += item_equals;
        s += digit;
        s += item_end;
    }
    if (!items.empty()) {
        s += assignment_end;
    }
    for (const std::string& c : conditions) {
        s += c;
        s += '\n';
    }
    s += report_end;
    return s;
}

inline std::string report_text(const report& r) {
    return report_text(r.number, r.letters, r.digits, r.conditions);
}

// The text that `read` was read from, as far as it was read: the reports
// and the closing line.
inline std::string reports_text(const reports_read& read) {
    std::string s;
    for (const report& r : read.reports) {
        s += report_text(r);
    }
    return s + read.closing;
}

namespace detail {

// Up to 24 bytes of `text` from `at`, quoted, escapes for line ends and
// other control bytes.
inline std::string shown_at(std::string_view text, std::size_t at) {
    std::string s = "\"";
    std::string_view part = text.substr(std::min(at, text.size()), 24);
    for (char c : part) {
        if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (static_cast<unsigned char>(c) < 32) {
            s += "\\x";
            s += "0123456789abcdef"[(c >> 4) & 15];
            s += "0123456789abcdef"[c & 15];
        } else {
            s += c;
        }
    }
    s += "\"";
    if (at + part.size() < text.size()) {
        s += "...";
    }
    return s;
}

inline bool text_at(std::string_view text, std::size_t at, std::string_view part) {
    return at <= text.size() && text.substr(at).starts_with(part);
}

// The byte at i, or NUL past the end.
inline char byte_at(std::string_view text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A letter of a puzzle: a word byte that is no digit.
inline bool is_letter(char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 254);
}

}  // namespace detail

// Reads the report whose heading starts at `at` into `r`; empty when it is
// one, else what is wrong and where.
inline std::string read_report(std::string_view text, std::size_t at, report& r) {
    using detail::shown_at;
    using detail::text_at;
    auto wrong = [&](std::size_t where, const std::string& what) {
        return "byte " + std::to_string(where) + ", in the report at byte " + std::to_string(at) + ": " + what +
               ", found " + shown_at(text, where);
    };
    r = report{};
    r.at = at;
    std::size_t p = at;
    if (!text_at(text, p, report_heading)) {
        return wrong(p, "no heading");
    }
    p += report_heading.size();
    std::size_t number_at = p;
    while (detail::is_digit(detail::byte_at(text, p)) && p - number_at < 19) {
        r.number = r.number * 10 + static_cast<uint64_t>(text[p] - '0');
        p++;
    }
    if (p == number_at || text[number_at] == '0' || !text_at(text, p, report_heading_end)) {
        return wrong(number_at, "no solution number (1 or more, no leading 0) and heading end");
    }
    p += report_heading_end.size();
    // The assignment line: items while a letter comes (a printout starts
    // with a digit, a parenthesis or a minus).
    while (detail::is_letter(detail::byte_at(text, p))) {
        std::size_t item_at = p;
        char letter = text[p++];
        char digit = detail::byte_at(text, p + item_equals.size());
        if (!text_at(text, p, item_equals) || !detail::is_digit(digit) ||
            !text_at(text, p + item_equals.size() + 1, item_end)) {
            std::string shape = "no item \"L";  // built piece by piece: GCC 12 takes a sum for overlapping copies
            shape += item_equals;
            shape += 'd';
            shape += item_end;
            shape += '"';
            return wrong(item_at, shape);
        }
        if (!r.digits.empty() && digit <= r.digits.back()) {
            return wrong(item_at, "a digit not above the one before it");
        }
        if (r.letters.find(letter) != std::string::npos) {
            return wrong(item_at, "a letter that the line has already");
        }
        r.letters += letter;
        r.digits += digit;
        p += item_equals.size() + 1 + item_end.size();
    }
    if (!r.letters.empty()) {
        if (!text_at(text, p, assignment_end)) {
            return wrong(p, "no end of the assignment line");
        }
        p += assignment_end.size();
    }
    while (!text_at(text, p, report_end)) {
        std::size_t eol = text.find('\n', p);
        if (eol == std::string_view::npos) {
            return wrong(p, "a report cut off");
        }
        if (eol == p || !(detail::is_digit(text[p]) || text[p] == '(' || text[p] == '-')) {
            return wrong(p, "no condition in digits");
        }
        r.conditions.emplace_back(text.substr(p, eol - p));
        p = eol + 1;
    }
    if (r.conditions.empty()) {
        return wrong(p, "a report without a condition");
    }
    r.end = p + report_end.size();
    return "";
}

// Reads a run's standard output: whole reports, numbered 1, 2, ... from
// `first`, and at most a closing line after them.
inline reports_read read_reports(std::string_view text, uint64_t first = 1) {
    reports_read got;
    std::size_t p = 0;
    while (p < text.size() && detail::text_at(text, p, report_heading)) {
        report r;
        std::string error = read_report(text, p, r);
        if (!error.empty()) {
            got.error = error;
            break;
        }
        if (r.number != first + got.reports.size()) {
            got.error = "byte " + std::to_string(p) + ": report " + std::to_string(r.number) + " where " +
                        std::to_string(first + got.reports.size()) + " should come";
            break;
        }
        p = r.end;
        got.reports.push_back(std::move(r));
    }
    got.end = p;
    if (!got.error.empty()) {
        return got;
    }
    std::string_view rest = text.substr(p);
    for (std::string_view line : {closing_found, closing_none, closing_limit}) {
        if (rest == line) {
            got.closing = line;
            return got;
        }
    }
    if (!rest.empty()) {
        got.error = "byte " + std::to_string(p) + ": neither a report nor a closing line: " + detail::shown_at(text, p);
    }
    return got;
}

// The digits of `r` in the order of `letters`, '?' for a letter it does not
// list.
inline std::string digits_in_order(const report& r, std::string_view letters) {
    std::string d(letters.size(), '?');
    for (std::size_t i = 0; i < letters.size(); i++) {
        std::size_t k = r.letters.find(letters[i]);
        if (k != std::string::npos) {
            d[i] = r.digits[k];
        }
    }
    return d;
}

}  // namespace kalo::testing
