// An equation of linear sides follows the trie of its solutions modulo
// 2^32: the trie holds exactly the solutions that a brute force finds, in
// walk order; whole runs print the bytes of the plain walk, on sums whose
// words wrap and on sums whose words do not, at the edges of the 32-bit
// arithmetic; and where the trie holds one solution the walk goes down its
// path alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "solve/lookahead.h"
#include "solve/solve.h"
#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

using testing::run_result;
using testing::run_text;

constexpr unsigned every_digit = (1u << max_vars) - 1;

// The digits of the letters of nonzero weight (ascending letters), for
// every assignment of distinct digits from the domains under which
// sum weight * digit + constant is 0 modulo 2^32, in walk order.
std::vector<std::vector<int>> brute_solutions(const uint32_t* weight, uint32_t constant, const unsigned* domain) {
    std::vector<int> letters;
    for (int k = 0; k < max_vars; k++) {
        if (weight[k] != 0) {
            letters.push_back(k);
        }
    }
    std::vector<std::vector<int>> found;
    std::vector<int> digits(letters.size());
    auto go = [&](auto& self, std::size_t i, unsigned used, uint32_t value) -> void {
        if (i == letters.size()) {
            if (value + constant == 0) {
                found.push_back(digits);
            }
            return;
        }
        int k = letters[i];
        for (int x = 0; x < max_vars; x++) {
            if ((domain[k] >> x & 1u) != 0 && (used >> x & 1u) == 0) {
                digits[i] = x;
                self(self, i + 1, used | 1u << x, value + weight[k] * static_cast<uint32_t>(x));
            }
        }
    };
    go(go, 0, 0, 0);
    return found;
}

// Every path from the trie's root to its last level, in the order of the
// children.
std::vector<std::vector<int>> trie_paths(const congruence_trie& t) {
    std::vector<std::vector<int>> paths;
    std::vector<int> digits(static_cast<std::size_t>(t.count));
    auto go = [&](auto& self, uint32_t node, int level) -> void {
        if (level == t.count) {
            paths.push_back(digits);
            return;
        }
        const congruence_node& n = t.nodes[node];
        uint32_t child = n.first;
        for (int x = 0; x < max_vars; x++) {
            if ((n.digits >> x & 1u) != 0) {
                digits[static_cast<std::size_t>(level)] = x;
                self(self, child++, level + 1);
            }
        }
    };
    go(go, 0, 0);
    return paths;
}

// How many solutions pass through each node, counted over the paths.
void expect_single_marks(const congruence_trie& t) {
    std::vector<uint64_t> through(t.nodes.size(), 0);
    auto go = [&](auto& self, uint32_t node, int level) -> uint64_t {
        if (level == t.count) {
            return through[node] = 1;
        }
        const congruence_node& n = t.nodes[node];
        uint64_t sum = 0;
        uint32_t child = n.first;
        for (int x = 0; x < max_vars; x++) {
            if ((n.digits >> x & 1u) != 0) {
                sum += self(self, child++, level + 1);
            }
        }
        return through[node] = sum;
    };
    go(go, 0, 0);
    for (std::size_t i = 0; i < t.nodes.size(); i++) {
        ASSERT_EQ(t.nodes[i].single, through[i] == 1) << "node " << i;
    }
}

struct congruence_case {
    std::string name;
    uint32_t weight[max_vars];
    uint32_t constant;
    unsigned domain[max_vars];
};

// The trie against the brute force: the same solutions in the same order,
// the letters of nonzero weight, and no trie where there are more
// solutions than it may hold.
void check_case(const congruence_case& c) {
    SCOPED_TRACE(c.name);
    congruence_trie t;
    bool made = plan_congruence(c.weight, c.constant, c.domain, t);
    std::vector<std::vector<int>> want = brute_solutions(c.weight, c.constant, c.domain);
    int letters = 0;
    for (uint32_t w : c.weight) {
        letters += w != 0 ? 1 : 0;
    }
    if (letters == 0 || want.size() > max_congruence_solutions) {
        EXPECT_FALSE(made);
        EXPECT_EQ(t.count, 0);
        return;
    }
    ASSERT_TRUE(made);
    ASSERT_EQ(t.count, letters);
    int i = 0;
    for (int k = 0; k < max_vars; k++) {
        if (c.weight[k] != 0) {
            EXPECT_EQ(t.letter[i++], k);
        }
    }
    EXPECT_EQ(trie_paths(t), want);
    expect_single_marks(t);
}

congruence_case with_weights(std::string name, std::vector<uint32_t> w, uint32_t constant,
                             std::vector<unsigned> domain = {}) {
    congruence_case c{std::move(name), {}, constant, {}};
    for (std::size_t k = 0; k < static_cast<std::size_t>(max_vars); k++) {
        c.weight[k] = k < w.size() ? w[k] : 0;
        c.domain[k] = k < domain.size() ? domain[k] : every_digit;
    }
    return c;
}

uint32_t power_of_ten(int p) {
    uint32_t v = 1;
    for (int i = 0; i < p; i++) {
        v *= 10;  // wraps past 10^9; 0 from 10^32 on
    }
    return v;
}

TEST(Congruence, TrieHoldsTheSolutionsInWalkOrder) {
    const uint32_t min = 0x80000000u;
    const congruence_case cases[] = {
        // A + B = C + 5, small weights, many solutions.
        with_weights("one column", {1, 1, 0u - 1}, 0u - 5),
        // The constant's sign: A - 7 = 0 has the one solution A = 7.
        with_weights("a constant", {1}, 0u - 7),
        with_weights("a negative weight", {0u - 1}, 7),
        // A*2^31 = 2^31 modulo 2^32: every odd A, the weight INT32_MIN.
        with_weights("INT32_MIN", {min}, min),
        // 2^30 A + 3 * 2^30 B is a multiple of 2^32 when A + 3B is one of 4.
        with_weights("a multiple of 2^32", {1u << 30, 3u << 30}, 0),
        // A letter of weight 0 (positions of 10^32 and up vanish) is no
        // letter of the trie; the others keep their places.
        with_weights("a vanished position", {power_of_ten(32), 1, power_of_ten(33), 0u - 1}, 0u - 3),
        // The first letter only in the second half of a split, and domains.
        with_weights("domains", {power_of_ten(12), power_of_ten(11), 1, 0u - power_of_ten(12), 0u - 1}, 17,
                     {0x3FEu, every_digit, 0x3FEu, 0x3FEu, 0x0F0u}),
        // Every digit of a letter excluded: no solution.
        with_weights("an empty domain", {1, 2, 3}, 0u - 10, {0, every_digit, every_digit}),
        // One letter, and letters far apart in the walk.
        with_weights("one letter", {0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 0u - 27),
        // More solutions than a trie may hold.
        with_weights("too many", {1, 1, 1, 0u - 1, 0u - 1, 0u - 1}, 0),
        with_weights("no letter", {0, 0}, 0),
    };
    for (const congruence_case& c : cases) {
        check_case(c);
    }
}

// Weights of words that wrap (powers of ten at positions up to 35, with
// both signs), of random 32-bit values, and small ones that hold widely,
// over up to eight letters, with random domains.
TEST(Congruence, TrieHoldsTheSolutionsOfRandomCongruences) {
    std::mt19937 rng(33);
    for (int round = 0; round < 300; round++) {
        congruence_case c = with_weights(std::string("random ").append(std::to_string(round)), {}, 0);
        int letters = 1 + static_cast<int>(rng() % 8);
        int kind = round % 3;
        for (int i = 0; i < letters; i++) {
            int k = static_cast<int>(rng() % max_vars);
            if (kind == 0) {  // words: each occurrence plus or minus 10^position
                for (int j = 0, n = 1 + static_cast<int>(rng() % 4); j < n; j++) {
                    uint32_t p = power_of_ten(static_cast<int>(rng() % 36));
                    c.weight[k] += rng() % 2 == 0 ? p : 0u - p;
                }
            } else if (kind == 1) {
                c.weight[k] = static_cast<uint32_t>(rng());
            } else {
                c.weight[k] = static_cast<uint32_t>(rng() % 7) - 3u;
            }
            if (rng() % 4 == 0) {
                c.domain[k] = static_cast<unsigned>(rng()) & every_digit;
            }
        }
        // A constant that some assignment meets, now and then.
        uint32_t value = 0;
        for (int k = 0; k < max_vars; k++) {
            value += c.weight[k] * static_cast<uint32_t>(k);
        }
        c.constant = rng() % 2 == 0 ? 0u - value : static_cast<uint32_t>(rng());
        check_case(c);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Ten letters, the largest halves: a wrapping sum and a weak equation.
TEST(Congruence, TrieHoldsTheSolutionsOverTenLetters) {
    std::mt19937 rng(10);
    congruence_case wrapping = with_weights("ten letters of long words", {}, 0);
    for (int k = 0; k < max_vars; k++) {
        for (int j = 0; j < 3; j++) {
            uint32_t p = power_of_ten(static_cast<int>(rng() % 20));
            wrapping.weight[k] += j == 2 ? 0u - p : p;
        }
    }
    uint32_t value = 0;
    for (int k = 0; k < max_vars; k++) {
        value += wrapping.weight[k] * static_cast<uint32_t>(9 - k);
    }
    wrapping.constant = 0u - value;
    check_case(wrapping);
    check_case(with_weights("ten letters, digits in pairs", {1, 10, 100, 1000, 10000, 1, 10, 100, 1000, 10000},
                            0u - 99999));
}

// ---- Whole runs --------------------------------------------------------------

struct both_runs {
    run_result with;
    run_result without;
};

both_runs run_both(const std::string& puzzle) {
    return {run_text(puzzle), run_text(puzzle, {}, solve_switches{.lookahead = false})};
}

// Edges of the 32-bit arithmetic, each against the plain walk; `cuts` says
// whether the look-ahead must visit fewer nodes.
TEST(Congruence, EdgesOfTheArithmeticPrintThePlainWalksBytes) {
    struct row {
        const char* puzzle;
        bool cuts;
    };
    const row rows[] = {
        // Sums whose words wrap, with and without leading letters.
        {"CINCO+OITO+DEZ+ONZE+DEZOITO+VINTE+CENTOEDEZOITO=CENTOENOVENTA C>0 O>0 D>0 V>0", true},
        {"ABCDEFGHABCD+CDEFGH=DEFGHABCDAB", true},
        // 5 * 10^9 is 2^32 + 705032704: no exact solution, 32-bit ones.
        {"A000000000+B000000000=705032704+C", true},
        // (A + B) * 2^30 = INT32_MIN modulo 2^32: A + B is 2 modulo 4.
        {"A*1073741824+B*1073741824=2147483648 C<>A", true},
        // B stands at 10^32 and vanishes; A cancels; C must be 0.
        {"B00000000000000000000000000000000+A+D=A+C+4294967296+D", true},
        // A weight that is a multiple of 2^32 but not 0: A is no letter of
        // the congruence.
        {"A*4294967296+B*1000000007+C*1000000009=D*1000000007", true},
        // Every weight cancels: every assignment holds.
        {"ABC+1=ABC+4294967297", false},
        // Domains from conditions on one letter, one of them dividing by zero.
        {"ABCDEFGHA*7=HGFEDCBAH+1 10/(A-3)>0 B<>5", true},
        // More solutions than a trie holds: the walk goes on without one.
        {"A*1000000007+B*1000000007+C*1000000007=D*1000000007+E*1000000007+F*1000000007", false},
        // An inequation that wraps takes no trie.
        {"ABCDEFGABCDEFG<>GFEDCBAGFEDCBA-1 A<2", false},
        // No solution, and no letter of nonzero weight: the test cuts.
        {"AAAAAAAAAAAA=AAAAAAAAAAAA+1 B>A", false},
        // No solution, the letters weighed: the root's children are cut.
        {"AAAAAAAAAAAB=AAAAAAAAAAAA+10*B+4294967296", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        both_runs b = run_both(r.puzzle);
        EXPECT_EQ(b.with.status, 0);
        EXPECT_EQ(b.with.out, b.without.out);
        EXPECT_EQ(b.with.err, b.without.err);
        if (r.cuts) {
            EXPECT_LT(b.with.nodes, b.without.nodes);
        } else {
            EXPECT_EQ(b.with.nodes, b.without.nodes);
        }
    }
}

// Where the congruence has one solution and every letter has a weight,
// the walk enters the root's ten children (the look-ahead starts at depth
// 1), cuts the nine whose digit leaves the trie, and from there on each
// letter is given its one digit: 1 + 10 + (letters - 1) nodes.
TEST(Congruence, OneSolutionIsOnePath) {
    struct row {
        const char* puzzle;
        int letters;
    };
    const row rows[] = {
        {"ZGADZUYAPMDDDWDGYGD+AYZZWYMYYZU+PGWPOUPMWGWYUU=ZGADZGDWOPPAMDOWDZW", 10},
        {"KGMVNMNQWV+XGWQGWMVXDVMIN=XGWQDKKGKDWWNW", 10},
        {"RZZITPDKPKR+JPTDRIYTGDPIJGYI+IYPRIRDRTPYKIZPJ=KTIGPDRJYJIGYIID", 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        run_result with = run_text(r.puzzle);
        testing::reports_read got = testing::read_reports(with.out);
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.reports.size(), 1u);
        EXPECT_EQ(with.nodes, static_cast<uint64_t>(1 + 10 + (r.letters - 1)));
    }
}

// Random sums of words over up to seven letters, many of them long enough
// to wrap, made to hold under a random assignment (a constant on the right
// makes up the difference modulo 2^32), with leading letters, inequations
// and products with a literal: the same bytes with the look-ahead and
// without, and with the tries and without.
TEST(Congruence, SameOutputOnRandomWrappingSums) {
    std::mt19937 rng(2032);
    const std::string pool = "ABCDEFGHIJ";
    int cut = 0;
    for (int round = 0; round < 120; round++) {
        int count = 3 + static_cast<int>(rng() % 5);  // 3 to 7 letters keep the plain walk short
        std::string letters = pool.substr(0, static_cast<std::size_t>(count));
        int digit_of[256] = {};
        std::string digits = "0123456789";
        std::shuffle(digits.begin(), digits.end(), rng);
        for (int i = 0; i < count; i++) {
            digit_of[static_cast<unsigned char>(letters[static_cast<std::size_t>(i)])] = digits[static_cast<std::size_t>(i)] - '0';
        }
        bool long_words = round % 4 != 3;
        auto word = [&](uint32_t& value) {
            int length = long_words ? 2 + static_cast<int>(rng() % 34) : 1 + static_cast<int>(rng() % 5);
            std::string w;
            value = 0;
            for (int i = 0; i < length; i++) {
                char ch = letters[rng() % letters.size()];
                w += ch;
                value = value * 10 + static_cast<uint32_t>(digit_of[static_cast<unsigned char>(ch)]);
            }
            return w;
        };
        std::string left;
        std::string right;
        uint32_t difference = 0;
        for (int side = 0; side < 2; side++) {
            std::string& text = side == 0 ? left : right;
            for (int t = 0, terms = 1 + static_cast<int>(rng() % 3); t < terms; t++) {
                uint32_t v;
                std::string w = word(v);
                uint32_t factor = rng() % 3 == 0 ? 1 + static_cast<uint32_t>(rng() % 9) : 1;
                bool minus = t > 0 && rng() % 4 == 0;
                if (t > 0) {
                    text += minus ? "-" : "+";
                }
                if (factor != 1) {
                    text.append(std::to_string(factor)).append("*");
                }
                text.append(w);
                uint32_t term = factor * v;
                difference += (side == 0) == !minus ? term : 0u - term;
            }
        }
        // The right side makes up the difference, or nearly (no solution
        // there, perhaps others).
        uint32_t constant = rng() % 5 == 0 ? difference + 1 : difference;
        std::string puzzle = left;
        puzzle.append("=").append(right).append("+").append(std::to_string(constant));
        if (rng() % 2 == 0) {
            puzzle.append(" ").append(1, letters[0]).append(">0");
        }
        if (rng() % 3 == 0) {
            puzzle.append(" ").append(letters, 1, 2).append("<>").append(std::to_string(rng() % 100));
        }
        SCOPED_TRACE(puzzle);
        run_result plain = run_text(puzzle, {}, solve_switches{.lookahead = false});
        run_result with = run_text(puzzle);
        run_result no_tries = run_text(puzzle, {}, solve_switches{.tries = false});
        ASSERT_EQ(with.status, plain.status);
        ASSERT_EQ(with.out, plain.out);
        ASSERT_EQ(with.err, plain.err);
        ASSERT_EQ(no_tries.out, plain.out);
        ASSERT_LE(with.nodes, plain.nodes);
        cut += with.nodes < no_tries.nodes ? 1 : 0;
    }
    EXPECT_GT(cut, 40);  // the tries cut where nothing else does, on many of them
}

}  // namespace
}  // namespace kalo
