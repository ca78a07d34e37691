// Look-ahead only skips subtrees without solutions: on random puzzles the
// whole output is the same with it and without it, and on the puzzles
// where a bound is sound it visits fewer nodes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "solve/solve.h"
#include "support/run.h"

namespace kalo {
namespace {

struct both_runs {
    testing::run_result with;
    testing::run_result without;
    uint64_t nodes_with;
    uint64_t nodes_without;
};

both_runs run_both(const std::string& puzzle) {
    both_runs r;
    r.without = testing::run_text(puzzle, solve_options{.lookahead = false});
    r.nodes_without = r.without.nodes;
    r.with = testing::run_text(puzzle);
    r.nodes_with = r.with.nodes;
    return r;
}

std::string random_term(std::mt19937& rng, const std::string& letters, int depth) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::string s;
    int k = depth <= 0 ? pick(3) : pick(9);
    if (k == 0) {  // a word of letters and digits
        int length = 1 + pick(4);
        for (int i = 0; i < length; i++) {
            s.push_back(pick(5) == 0 ? static_cast<char>('0' + pick(10))
                                     : letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))]);
        }
        return s;
    }
    if (k == 1) {
        static const char* const constants[] = {"0", "1", "9", "10", "100", "2147483647", "65536"};
        return constants[pick(7)];
    }
    if (k == 2) {
        return std::string(1, letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))]);
    }
    if (k == 3) {
        s.append("-(").append(random_term(rng, letters, depth - 1)).append(")");
        return s;
    }
    static const char ops[] = "++--**/%";
    s.append("(").append(random_term(rng, letters, depth - 1));
    s.push_back(ops[pick(8)]);
    s.append(random_term(rng, letters, depth - 1)).append(")");
    return s;
}

TEST(Lookahead, SameOutputOnRandomPuzzles) {
    std::mt19937 rng(7);
    static const char* const relations[] = {"<", "=", ">", "<=", "<>", ">="};
    const std::string pool = "ABCDEFGHIJ";
    int pruned = 0;
    for (int i = 0; i < 1500; i++) {
        int letter_count = 2 + static_cast<int>(rng() % 5);  // up to 6 letters keeps each walk short
        std::string letters = pool.substr(rng() % (11 - static_cast<unsigned>(letter_count)),
                                          static_cast<std::size_t>(letter_count));
        std::string puzzle;
        int conds = 1 + static_cast<int>(rng() % 3);
        for (int c = 0; c < conds; c++) {
            puzzle.append(random_term(rng, letters, 3))
                .append(relations[rng() % 6])
                .append(random_term(rng, letters, 3))
                .append("\n(")
                .append(letters.substr(0, 1))
                .append(")>=0\n");
        }
        SCOPED_TRACE(puzzle);
        both_runs r = run_both(puzzle);
        ASSERT_EQ(r.with.status, r.without.status);
        ASSERT_EQ(r.with.out, r.without.out);
        ASSERT_EQ(r.with.err, r.without.err);
        ASSERT_LE(r.nodes_with, r.nodes_without);
        pruned += r.nodes_with < r.nodes_without;
    }
    EXPECT_GT(pruned, 300);  // the bounds do cut, on a good share of them
}

// Each row: a puzzle and whether look-ahead may cut its walk.
TEST(Lookahead, WhereItCutsAndWhereItMustNot) {
    struct row {
        const char* puzzle;
        bool cuts;
    };
    const row rows[] = {
        {"ABCDE+FGHIJ<0", true},                       // no completion is negative
        {"SEND+MORE=MONEY", true},
        {"TWO*TWO=SQUARE", true},                      // a product, by intervals
        {"A-B-C*10=-95 D>A", true},                    // negative weights
        {"ABCDEFGHIJ<0", false},                       // ten-digit words wrap
        {"A*1000000000+B=5", false},                   // wraps for A = 3 and above
        {"ABC/(D%E)=FG ABC%(D%E)=H", true},            // quotients and remainders, by intervals
        {"A*1000000000/B=5", false},                   // a dividend that wraps
        {"A/(B-B)=1 C>0", false},                      // every divisor is zero
        {"-2147483648/(A-1)<B", false},                // a quotient that leaves 32 bits
        {"(A-5)/(B-4)+C=2 D<B", true},                 // divisors of both signs
        {"1=1 A<>B", false},                           // nothing to rule out
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        both_runs b = run_both(r.puzzle);
        EXPECT_EQ(b.with.out, b.without.out);
        if (r.cuts) {
            EXPECT_LT(b.nodes_with, b.nodes_without);
        } else {
            EXPECT_EQ(b.nodes_with, b.nodes_without);
        }
    }
}

// Once every letter of a quotient or remainder has a digit, the side is
// one value and the letter that must equal it is forced: every node left
// above the test depth then leads to exactly one solution, so the walk
// visits the nodes down to that depth and, below it, one row of candidates
// per solution.
TEST(Lookahead, KnownQuotientsForceTheLastLetter) {
    struct row {
        const char* puzzle;
        int known_depth;
    };
    const row rows[] = {
        {"A%B=C", 2},
        {"A%(B%C)=D", 3},
        {"AB/(C%D)=E", 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        both_runs b = run_both(r.puzzle);
        EXPECT_EQ(b.with.out, b.without.out);
        uint64_t above = 0;
        uint64_t width = 1;
        for (int d = 0; d <= r.known_depth; d++) {
            above += width;
            width *= static_cast<uint64_t>(10 - d);
        }
        uint64_t solutions = 0;
        for (std::size_t at = b.with.out.find("Solution "); at != std::string::npos;
             at = b.with.out.find("Solution ", at + 1)) {
            solutions++;
        }
        EXPECT_GT(solutions, 0u);
        EXPECT_LE(b.nodes_with, above + static_cast<uint64_t>(10 - r.known_depth) * solutions);
    }
}

TEST(Lookahead, EqualityUsesDivisibility) {
    // 10*A + 10*B = 35 has no integer solution at all; the gcd sees it at
    // the first letter, where the range alone cannot.
    both_runs b = run_both("10*A+10*B+C*0=35");
    EXPECT_EQ(b.with.out, "No solution.\n");
    EXPECT_LE(b.nodes_with, 11u);
}

}  // namespace
}  // namespace kalo
