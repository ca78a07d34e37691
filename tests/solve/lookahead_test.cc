// Look-ahead only skips subtrees without solutions: on random puzzles the
// whole output is the same with it and without it, and on the puzzles
// where a bound is sound it visits fewer nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>

#include "solve/lookahead.h"
#include "solve/solve.h"
#include "support/reports.h"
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
    r.without = testing::run_text(puzzle, {}, solve_switches{.lookahead = false});
    r.nodes_without = r.without.nodes;
    r.with = testing::run_text(puzzle);
    r.nodes_with = r.with.nodes;
    return r;
}

// The reports in a run's standard output; a text that is no run's output
// fails the test.
uint64_t solutions_in(const std::string& out) {
    testing::reports_read got = testing::read_reports(out);
    EXPECT_EQ(got.error, "");
    return got.reports.size();
}

// The nodes of a walk over ten digits down to `depth`, every one visited.
uint64_t nodes_down_to(int depth) {
    uint64_t all = 0;
    uint64_t width = 1;
    for (int d = 0; d <= depth; d++) {
        all += width;
        width *= static_cast<uint64_t>(10 - d);
    }
    return all;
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
        {"A*1000000000+B<5", false},                   // wraps for A = 3 and above
        {"A*1000000000+B=5", true},                    // the same, by its solutions modulo 2^32
        {"ABC/(D%E)=FG ABC%(D%E)=H", true},            // quotients and remainders, by intervals
        {"A*1000000000/B=5", false},                   // a dividend that wraps
        {"A/(B-B)=1 C>0", false},                      // every divisor is zero
        {"-2147483648/(A-1)<B", false},                // a quotient that leaves 32 bits
        {"(A-5)/(B-4)+C=2 D<B", true},                 // divisors of both signs
        {"1=1 A<>B", false},                           // nothing to rule out
        // A column whose carried value ranges over exactly ten values, with
        // one free letter: every residue is possible, so none may be ruled
        // out (random equations meet this shape about once in a thousand).
        {"FIIC+3*DEG-13*BGB=3*CAGB CCG<>F", true},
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

// The same puzzle on one thread and on several finds all its solutions.
TEST(Lookahead, TenWideCarryKeepsEverySolution) {
    const std::string puzzle = "FIIC+3*DEG-13*BGB=3*CAGB\nCCG<>F\n";
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        testing::run_result r =
            testing::run_text(puzzle, solve_options{.threads = threads}, solve_switches{.hand_off_at_once = true});
        EXPECT_EQ(solutions_in(r.out), 35u);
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
        uint64_t solutions = solutions_in(b.with.out);
        EXPECT_GT(solutions, 0u);
        EXPECT_LE(b.nodes_with, nodes_down_to(r.known_depth) + static_cast<uint64_t>(10 - r.known_depth) * solutions);
    }
}

// Puzzles shaped like the classic ones: words added with carries, words
// that share letters, a result longer than its addends, constants, a
// product or quotient that meets a word, and equations that hold
// everywhere, where no subtree may be skipped.
std::string random_word(std::mt19937& rng, const std::string& letters, int length) {
    std::string w;
    for (int i = 0; i < length; i++) {
        std::size_t k = rng() % letters.size();
        w.push_back(rng() % 9 == 0 ? static_cast<char>('0' + rng() % 10) : letters[k]);
    }
    return w;
}

struct word_puzzle {
    std::string text;
    bool holds_everywhere;
};

word_puzzle random_sum_puzzle(std::mt19937& rng, const std::string& letters) {
    auto word = [&](int lo, int hi) {
        return random_word(rng, letters, lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
    };
    std::string left = word(1, 4);
    int addends = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < addends; i++) {
        static const char* const ops[] = {"+", "+", "+", "-", "*", "/"};
        left.append(ops[rng() % 6]).append(word(1, 4));
    }
    std::string right;
    bool same = false;
    switch (rng() % 4) {
    case 0: right = word(3, 5); break;                     // often longer: a leading letter
    case 1: right = std::to_string(rng() % 20000); break;  // a constant
    case 2: right = word(1, 3) + "+" + word(1, 3); break;  // words on both sides
    default: right = left; same = true; break;
    }
    static const char* const relations[] = {"=", "=", "=", "<", "<>", ">="};
    std::string rel = relations[rng() % 6];
    // A division may divide by zero, which is no solution.
    bool everywhere = same && (rel == "=" || rel == ">=") && left.find('/') == std::string::npos;
    return {left + rel + right + "\n", everywhere};
}

TEST(Lookahead, SameOutputOnWordPuzzles) {
    std::mt19937 rng(19);
    const std::string pool = "ABCDEFGHIJ";
    int pruned = 0;
    int everywhere = 0;
    for (int i = 0; i < 600; i++) {
        int letter_count = 3 + static_cast<int>(rng() % 4);  // 3 to 6
        std::string letters = pool.substr(rng() % (11 - static_cast<unsigned>(letter_count)),
                                          static_cast<std::size_t>(letter_count));
        word_puzzle p = random_sum_puzzle(rng, letters);
        if (rng() % 3 == 0) {
            word_puzzle second = random_sum_puzzle(rng, letters);
            p.text += second.text;
            p.holds_everywhere = p.holds_everywhere && second.holds_everywhere;
        }
        SCOPED_TRACE(p.text);
        both_runs r = run_both(p.text);
        ASSERT_EQ(r.with.status, r.without.status);
        ASSERT_EQ(r.with.out, r.without.out);
        ASSERT_EQ(r.with.err, r.without.err);
        ASSERT_LE(r.nodes_with, r.nodes_without);
        if (p.holds_everywhere) {
            ASSERT_EQ(r.nodes_with, r.nodes_without);
            everywhere++;
        }
        pruned += r.nodes_with < r.nodes_without;
    }
    EXPECT_GT(pruned, 200);
    EXPECT_GT(everywhere, 20);
}

// Equations with coefficients on their words and digits inside the words:
// the columns then hold coefficients of both signs up to 5, several letters
// a column and constants between the letters.
bool prunes_soundly(const std::string& puzzle);

std::string coefficient_term(std::mt19937& rng, const std::string& letters) {
    static const char* const coefficients[] = {"", "", "2*", "3*", "7*", "9*", "11*", "13*", "25*", "101*"};
    return coefficients[rng() % 10] + random_word(rng, letters, 1 + static_cast<int>(rng() % 4));
}

TEST(Lookahead, SameOutputOnEquationsWithCoefficients) {
    std::mt19937 rng(2901);
    const std::string pool = "ABCDEFGHIJ";
    int pruned = 0;
    for (int i = 0; i < 400; i++) {
        int letter_count = 4 + static_cast<int>(rng() % 4);  // 4 to 7
        std::string letters = pool.substr(rng() % (11 - static_cast<unsigned>(letter_count)),
                                          static_cast<std::size_t>(letter_count));
        std::string puzzle = coefficient_term(rng, letters);
        int terms = 1 + static_cast<int>(rng() % 3);
        for (int t = 0; t < terms; t++) {
            puzzle.append(rng() % 3 == 0 ? "-" : "+").append(coefficient_term(rng, letters));
        }
        puzzle.append("=").append(coefficient_term(rng, letters)).append("\n");
        if (rng() % 2 == 0) {  // an inequality that reads the letters the equation pins
            puzzle.append(random_word(rng, letters, 1 + static_cast<int>(rng() % 3)))
                .append(rng() % 2 == 0 ? "<>" : "<")
                .append(random_word(rng, letters, 1))
                .append("\n");
        }
        pruned += prunes_soundly(puzzle);
    }
    EXPECT_GT(pruned, 300);
}

// From some depth on, every letter below is determined: the walk then goes
// down one path, one node a level, for each solution, so it visits at most
// the nodes down to that depth and (letters - depth) nodes a solution.
// Once the letters before the result have digits, the equation's columns
// pin every letter of the result; where a side becomes known with the next
// letter's digit, that letter's digits are tried at the node itself, so
// the depth is one above the one where the side is known.  The last row
// has both sides known with the next letter, one of them a single word.
TEST(Lookahead, BelowTheDeterminedDepthOnlySolutionsAreWalked) {
    struct row {
        const char* puzzle;
        int determined_from;
        int letters;
    };
    const row rows[] = {
        {"ABCDE+FGHIJ=99999", 5, 10},        // one digit a column, no carries
        {"SEND+MORE=MONEY", 4, 8},           // carries, shared letters, a leading letter
        {"AB+CD=EFG", 4, 7},                 // a result longer than its addends
        {"ABC+246=DEF", 3, 6},               // a constant addend
        {"ABC-DE=FG", 5, 7},                 // negative weights
        {"AB*AB=CDE", 2, 5},                 // a known product meets a word
        {"ABC/D=EF", 3, 6},                  // a quotient known with D meets a word
        {"A%B=C", 1, 3},
        {"A%(B%C)=D", 2, 4},
        {"AB/(C%D)=E", 3, 5},
        {"ABC/(D%E)=FG\nABC%(D%E)=H", 4, 8},
        {"ABC-95=D0E", 3, 5},                // a word with a zero between its letters
        {"D0E+95=ABC", 2, 5},                // a word of negative weights
        {"ABCD-EF=GH*100+IJ", 6, 10},        // two words, one shifted
        {"TWO*TWO=SQUARE", 2, 6},
        {"C=-(((49*D3)%(B+C)))\n(A)>=0", 3, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.puzzle);
        both_runs b = run_both(r.puzzle);
        EXPECT_EQ(b.with.out, b.without.out);
        uint64_t solutions = solutions_in(b.with.out);
        EXPECT_GT(solutions, 0u);
        auto levels = static_cast<uint64_t>(r.letters - r.determined_from);
        EXPECT_LE(b.nodes_with, nodes_down_to(r.determined_from) + levels * solutions);
    }
}

// The first `count` letters in a random order, and a word of `lo` to `hi`
// of them.
std::string shuffled_letters(std::mt19937& rng, int count) {
    std::string letters = std::string("ABCDEFGHIJ").substr(0, static_cast<std::size_t>(count));
    std::shuffle(letters.begin(), letters.end(), rng);
    return letters;
}

std::string word_between(std::mt19937& rng, const std::string& letters, int lo, int hi) {
    return random_word(rng, letters, lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
}

// The same output with look-ahead and without, and no more nodes; true when
// it visited fewer.
// The bounds alone, without the equations' columns, are sound by
// themselves too.
bool prunes_soundly(const std::string& puzzle) {
    SCOPED_TRACE(puzzle);
    both_runs r = run_both(puzzle);
    EXPECT_EQ(r.with.out, r.without.out);
    EXPECT_LE(r.nodes_with, r.nodes_without);
    testing::run_result bounds = testing::run_text(puzzle, {}, solve_switches{.equation_rules = false});
    EXPECT_EQ(bounds.out, r.without.out) << "the bounds alone";
    EXPECT_LE(bounds.nodes, r.nodes_without);
    return r.nodes_with < r.nodes_without;
}

// Long additions of up to nine letters: deep enough that an equation cuts
// most nodes of some depths, where their digits are tried at the parent.
TEST(Lookahead, SameOutputOnLongAdditions) {
    std::mt19937 rng(2412);
    int pruned = 0;
    for (int i = 0; i < 40; i++) {
        std::string letters = shuffled_letters(rng, 7 + static_cast<int>(rng() % 3));  // 7 to 9
        std::string puzzle = word_between(rng, letters, 3, 5);
        int addends = 1 + static_cast<int>(rng() % 3);
        for (int a = 0; a < addends; a++) {
            puzzle.append(rng() % 4 == 0 ? "-" : "+").append(word_between(rng, letters, 2, 5));
        }
        puzzle.append("=").append(word_between(rng, letters, 4, 6)).append("\n");
        pruned += prunes_soundly(puzzle);
    }
    EXPECT_GT(pruned, 30);
}

// An addition with an order between words of its letters: the letters that
// the equation's columns pin narrow the bounds of the order at the same
// node.
TEST(Lookahead, SameOutputOnSumsWithAnOrder) {
    std::mt19937 rng(1224);
    static const char* const orders[] = {"<", ">", "<=", ">=", "<>"};
    int pruned = 0;
    for (int i = 0; i < 600; i++) {
        std::string letters = shuffled_letters(rng, 4 + static_cast<int>(rng() % 4));  // 4 to 7
        std::string sum = word_between(rng, letters, 2, 4) + "+" + word_between(rng, letters, 2, 4) + "=" +
                          word_between(rng, letters, 3, 5) + "\n";
        std::string order =
            word_between(rng, letters, 1, 4) + orders[rng() % 5] + word_between(rng, letters, 1, 4) + "\n";
        pruned += prunes_soundly(rng() % 2 == 0 ? sum + order : order + sum);
    }
    EXPECT_GT(pruned, 450);
}

// A puzzle, its solutions, and the most nodes its walk may visit with the
// look-ahead (the figures of this look-ahead).
struct walk_figure {
    const char* puzzle;
    uint64_t nodes;
    uint64_t solutions;
};

void expect_figures(std::initializer_list<walk_figure> rows) {
    for (const walk_figure& r : rows) {
        SCOPED_TRACE(r.puzzle);
        testing::run_result with = testing::run_text(r.puzzle);
        EXPECT_EQ(solutions_in(with.out), r.solutions);
        EXPECT_LE(with.nodes, r.nodes);
    }
}

// The pins that a node's equations share: pins that agree with those
// already there add nothing and leave the node its solutions; two digits
// for one letter, or one digit for two letters, leave it none.
TEST(Lookahead, NodePinsAgreeOrContradict) {
    struct row {
        const char* name;
        unsigned more;     // the letters pinned by the second equation
        int8_t digit[max_vars];
        bool holds;        // the node keeps its solutions
        unsigned letters;  // the pinned letters afterwards
    };
    // The first equation pinned letter 1 to 4 and letter 3 to 7.
    const row rows[] = {
        {"the same pins", 0b1010, {0, 4, 0, 7}, true, 0b1010},
        {"one of the same pins", 0b0010, {0, 4}, true, 0b1010},
        {"the same pin and a new one", 0b0110, {0, 4, 2}, true, 0b1110},
        {"new letters, new digits", 0b10001, {1, 0, 0, 0, 9}, true, 0b11011},
        {"another digit for a pinned letter", 0b0010, {0, 5}, false, 0},
        {"a pinned digit for another letter", 0b0001, {4}, false, 0},
        {"the same pin, then a clash", 0b1010, {0, 4, 0, 8}, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        node_pins pins;
        const int8_t first[max_vars] = {0, 4, 0, 7};
        ASSERT_TRUE(pins.add(0b1010, first));
        EXPECT_EQ(pins.add(r.more, r.digit), r.holds);
        if (r.holds) {
            EXPECT_EQ(pins.letters, r.letters);
            EXPECT_EQ(pins.digit_of[1], 4);
            EXPECT_EQ(pins.digit_of[3], 7);
        }
    }
}

// A relation that held under every completion at a node is not checked
// below it, and one that did not is: each walk is as small as the checks
// at every node make it (so is ABCDE+FGHIJ=99999 ABCDE>FGHIJ, below).
TEST(Lookahead, ARelationThatHoldsBelowIsNotCheckedThere) {
    expect_figures({
        {"AB<CD\nAB+CD=99", 194, 40},
        {"ABC+DEF=GHIJ\nABC<DEF", 5602, 216},
    });
}

// Equations that hold under every assignment: no subtree may be skipped.
TEST(Lookahead, ColumnsNeverCutAnIdentity) {
    const char* const rows[] = {
        "AB-BA=9*A-9*B",
        "ABCD+DCBA-1001*(A+D)=110*(B+C)",
        "A%10*100+BC=ABC",
        "AB*C=C*AB",
        "5*AB=AB*5\nC=C",
    };
    for (const char* puzzle : rows) {
        SCOPED_TRACE(puzzle);
        both_runs b = run_both(puzzle);
        EXPECT_EQ(b.with.out, b.without.out);
        EXPECT_EQ(b.nodes_with, b.nodes_without);
    }
}

TEST(Lookahead, EqualityUsesDivisibility) {
    // 10*A + 10*B = 35 has no integer solution at all; the gcd sees it at
    // the first letter, where the range alone cannot.
    both_runs b = run_both("10*A+10*B+C*0=35");
    EXPECT_EQ(b.with.out, closing_none);
    EXPECT_LE(b.nodes_with, 11u);
}

// The columns' ranges are as tight as the pairing of their coefficients
// with the free digits makes them: columns of several letters of both
// signs, of one letter, pinned and not.  A wider range would walk more
// nodes than these (the figures of this look-ahead), a narrower one would
// lose solutions.
TEST(Lookahead, ColumnRangesStayTight) {
    expect_figures({
        {"SATURN+URANUS+NEPTUNE+PLUTO=PLANETS", 6103, 1},
        {"SEND+MORE=MONEY", 359, 25},
        {"ABC-DEF=GH", 5002, 876},
        {"AB*3-CD*7=EF", 1630, 225},
        {"ABCDE+FGHIJ=99999\nABCDE>FGHIJ", 12771, 1920},
    });
}

// The checks that a node's findings make needless are not run: a relation
// that held under every completion at a node is not checked below it, and
// an equation that pinned every free letter is not checked below the node
// where it did.
TEST(Lookahead, ChecksTheFindingsMakeNeedlessAreNotRun) {
    // Holds whatever A is: checked at the ten nodes of depth 1 only, not at
    // the 810 of depths 2 and 3.
    testing::run_result sum = testing::run_text("A+B+C+D>=0\n");
    EXPECT_EQ(solutions_in(sum.out), 5040u);
    EXPECT_EQ(sum.walk.checks_run, 10u);

    // From depth 5 on, the columns pin F to J: the five nodes below it on
    // each solution's path run no check.
    testing::run_result halves = testing::run_text("ABCDE+FGHIJ=99999\n");
    uint64_t solutions = solutions_in(halves.out);
    EXPECT_EQ(solutions, 3840u);
    EXPECT_GT(halves.walk.checks_run, 0u);
    EXPECT_LE(halves.walk.checks_run, halves.walk.nodes_visited - 1 - 5 * solutions);

    // Equations whose difference is 0 (or <> with a constant one) whatever
    // the digits get no check at all; one that never holds still cuts.
    for (const char* always : {"ABC=ABC\n", "AB+BA=BA+AB\n", "A+1<>A\n"}) {
        SCOPED_TRACE(always);
        testing::run_result r = testing::run_text(always);
        EXPECT_GT(solutions_in(r.out), 0u);
        EXPECT_EQ(r.walk.checks_run, 0u);
    }
    testing::run_result never = testing::run_text("ABC=ABC+1\n");
    EXPECT_EQ(never.out, "No solution.\n");
    EXPECT_LE(never.walk.nodes_visited, 11u);
}

// A depth's counts halve together when they would pass 16 bits, so that the
// share of cut nodes, which decides whether trying the digits pays, stays
// what the walk saw; other depths are left alone.
TEST(Lookahead, CountsKeepTheirShareWhenTheyHalve) {
    struct row {
        const char* name;
        unsigned tried;
        unsigned cut;
    };
    const row rows[] = {
        {"every node cut", 1, 1},
        {"three in four cut", 4, 3},
        {"none cut", 3, 0},
        {"in large batches", 1000, 900},
    };
    constexpr int depth = 3;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        check_memo m{};
        for (unsigned total = 0; total < 300000; total += r.tried) {
            count_runs(m, depth, r.tried, r.cut);
        }
        EXPECT_GE(m.runs[depth], 32768u);
        EXPECT_LE(m.cuts[depth], m.runs[depth]);
        EXPECT_NEAR(static_cast<double>(m.cuts[depth]) / m.runs[depth], static_cast<double>(r.cut) / r.tried, 0.01);
        EXPECT_EQ(m.runs[depth - 1] + m.runs[depth + 1] + m.cuts[depth - 1] + m.cuts[depth + 1], 0);
    }
}

}  // namespace
}  // namespace kalo
