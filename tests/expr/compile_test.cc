// The compiled programs against the reference walk, on random trees and
// assignments: the same value and the same division flag every time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/expr_fixture.h"

namespace kalo {
namespace {

// The spellings of the binary arithmetic operators, from the operator
// table: one added there is compiled against the walk with no change here.
std::vector<std::string> binary_operators() {
    std::vector<std::string> ops;
    for (const operator_info& info : operator_table) {
        if (info.kind == arith_node || info.kind == divide_node) {
            ops.emplace_back(info.spelling);
        }
    }
    return ops;
}

// Random condition text over A..E, with every operator, prefix minus,
// parentheses, constants at the edges of 32 bits and multi-letter words.
std::string random_expr(std::mt19937& rng, int depth) {
    static const char* const leaves[] = {"A", "B", "C", "D", "E", "0", "1", "7", "AB", "E0D",
                                         "2147483647", "2147483648", "4294967295", "99999",
                                         "ABCDE", "65536"};
    std::uniform_int_distribution<int> pick(0, 9);
    int k = depth <= 0 ? 0 : pick(rng);
    if (k <= 2) {
        return leaves[std::uniform_int_distribution<int>(0, 15)(rng)];
    }
    std::string s;  // built by appending: g++ 12 misreads chains of + on strings
    if (k == 3) {
        s.append("-").append(random_expr(rng, depth - 1));
        return s;
    }
    if (k == 4) {
        s.append("(").append(random_expr(rng, depth - 1)).append(")");
        return s;
    }
    static const std::vector<std::string> ops = binary_operators();
    const std::string& op = ops[std::uniform_int_distribution<std::size_t>(0, ops.size() - 1)(rng)];
    s.append("(").append(random_expr(rng, depth - 1));
    s.append(op);
    s.append(random_expr(rng, depth - 1)).append(")");
    return s;
}

TEST(Compile, AgreesWithTheWalkOnRandomTrees) {
    std::mt19937 rng(20261222);
    static const char* const relations[] = {"<", "=", ">", "<=", "<>", ">="};
    for (int t = 0; t < 3000; t++) {
        std::string text = random_expr(rng, 6);
        text.append(relations[t % 6]).append(random_expr(rng, 6));
        SCOPED_TRACE(text);
        const expr_node* c = testing::parse_condition(text);
        ASSERT_NE(c, nullptr);
        testing::assign("ABCDE", {0, 1, 2, 3, 4});
        compiled_cond program = compile_expr(c, testing::letter_map());
        reserve_eval_stack(testing::evaluator(), program.stack_need);
        for (int a = 0; a < 8; a++) {
            std::vector<int> digits = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            std::shuffle(digits.begin(), digits.end(), rng);
            digits.resize(5);
            testing::assign("ABCDE", digits);
            testing::evaluator().divzero_flag = 0;
            int32_t want = eval_expr(testing::evaluator(), c);
            int16_t want_flag = testing::evaluator().divzero_flag;
            testing::evaluator().divzero_flag = 0;
            ASSERT_EQ(eval_compiled(testing::evaluator(), program), want);
            ASSERT_EQ(testing::evaluator().divzero_flag, want_flag);
        }
    }
}

// A report template, its digits patched in, reads as print_expr writes.
TEST(Compile, PrintoutTemplatesMatchThePrintout) {
    std::mt19937 rng(99);
    for (int t = 0; t < 500; t++) {
        std::string text = random_expr(rng, 5);
        text.append(t % 2 == 0 ? "<>" : ">=").append(random_expr(rng, 5));
        SCOPED_TRACE(text);
        const expr_node* c = testing::parse_condition(text);
        ASSERT_NE(c, nullptr);
        std::vector<int> digits = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(digits.begin(), digits.end(), rng);
        digits.resize(5);
        testing::assign("ABCDE", digits);
        printout_template tpl;
        add_printout(tpl, testing::letter_map(), c);
        for (const print_patch& patch : tpl.patches) {
            tpl.text[patch.offset] = static_cast<char>('0' + testing::evaluator().digit_slots[patch.slot]);
        }
        ASSERT_EQ(tpl.text, testing::printed(c));
    }
}

TEST(Compile, LinearPartsFoldIntoOneForm) {
    const expr_node* c = testing::parse_condition("SEND+MORE=MONEY");
    testing::assign("SENDMORY", {9, 5, 6, 7, 1, 0, 8, 2});
    compiled_cond program = compile_expr(c, testing::letter_map());
    ASSERT_EQ(program.code.size(), 2u);
    EXPECT_EQ(program.code[0].op, op_lin);
    EXPECT_EQ(program.code[1].op, op_eqz);
    EXPECT_EQ(program.forms[0].count, 8u);

    // Sums of two subtrees fold whole however they nest; a product of two
    // letters anywhere keeps its step, and the sums around it theirs.
    struct shape {
        const char* text;
        std::size_t steps;
    };
    const shape shapes[] = {
        {"(A+B)+(C-D)", 1}, {"(A+B)*3+(C+D)*(-2)", 1}, {"-(A+B)-(-(C+D))", 1},
        {"(A+2*B)+((C+D)+(E+A))", 1}, {"((A-B)*(0-1))-(7*(C+D))", 1}, {"(A+B)+(C*D)", 5},
        {"(C*D)+(A+B)", 5}, {"((A+B)+(C*D))+(E+A)", 7}, {"(A+(B*C))+((D+E)+A)", 7},
    };
    testing::assign("ABCDE", {3, 9, 1, 7, 6});
    eval_state& e = testing::evaluator();
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.text);
        const expr_node* t = testing::parse_condition(std::string(s.text) + "=0");
        ASSERT_NE(t, nullptr);
        compiled_cond side = compile_expr(t->left(), testing::letter_map());
        EXPECT_EQ(side.code.size(), s.steps);
        reserve_eval_stack(e, side.stack_need);
        EXPECT_EQ(eval_compiled(e, side), eval_expr(e, t->left()));
    }
}

// Every length of word, digits and letters in every position (a byte
// above 127 is a letter too), once alone, once folded into a sum and
// under factors that wrap, against the walk: a word of up to 8 bytes is
// added as a block of bytes, a longer one byte by byte.
TEST(Compile, WordsOfEveryLengthFoldAsTheWalkReadsThem) {
    static const char* const words[] = {
        "A", "7", "0A", "A0", "BAB", "9F9", "A1B2", "\xE9" "0\xE9", "ABCDE", "00A07",
        "FEDCBA", "1A2B3C", "ABC0DEF", "0000000A", "F9E8D7C6", "A00000001", "ABCDEFABC",
        "4294967296A", "A4294967295", "\xE9" "BCDEF0123456789", "99999999999999999999F"};
    static const char* const contexts[] = {"%", "-%", "%*4294967295", "3*%-%", "F+%-(-%)*7",
                                           "-(-(%+A))+%*2147483648", "(B*C)*%"};
    testing::assign("ABCDEF\xE9", {3, 9, 1, 7, 0, 8, 5});
    eval_state& e = testing::evaluator();
    for (const char* w : words) {
        for (const char* context : contexts) {
            std::string text;
            for (const char* p = context; *p != 0; p++) {
                *p == '%' ? text.append(w) : text.append(1, *p);
            }
            SCOPED_TRACE(text);
            text.append("=0");
            const expr_node* c = testing::parse_condition(text);
            ASSERT_NE(c, nullptr);
            int32_t want = eval_expr(e, c->left());
            compiled_cond program = compile_expr(c->left(), testing::letter_map());
            reserve_eval_stack(e, program.stack_need);
            EXPECT_EQ(eval_compiled(e, program), want);
            compiled_sides sides = compile_sides(c, testing::letter_map());
            reserve_eval_stack(e, sides.left.stack_need);
            EXPECT_EQ(eval_compiled(e, sides.left), want);
        }
    }
}

// A long sum over a step that no fold takes away is given up at its
// limit and not one step before: the steps that each sum on the way down
// keeps are counted in advance, and counting too many would give up a
// program that fits.  The step is at the bottom of a chain, or (where
// only the way down to it counts) inside an operand pair halfway up a
// chain of pairs, or it is every term of the sum.  The programs here only
// grow as they are made, so the limit is passed exactly when the whole
// program is longer.
TEST(Compile, SumsOverAKeptStepMeetTheirLimitExactly) {
    testing::assign("ABCDE", {3, 9, 1, 7, 6});
    eval_state& e = testing::evaluator();
    enum style { grouped, nested, pairs, every };
    for (const char* kept : {"A/B", "(A*B)", "-(A%B)", "(A/B)*3", "CD*(E/A)"}) {
        for (int terms : {0, 1, 2, 7, 20}) {
            for (style how : {grouped, nested, pairs, every}) {
                std::string text = how == pairs ? "AE" : kept;
                for (int i = 0; i < terms; i++) {
                    std::string word(1, static_cast<char>('A' + i % 5));
                    const char* op = i % 3 == 1 ? "-" : "+";
                    if (how == every) {
                        text.append(op).append(i % 2 == 0 ? kept : "(" + std::string(kept) + ")");
                    } else if (how == pairs) {
                        text.append(op).append(i == terms / 2 ? "(" + std::string(kept) + ")" : "(-" + word + ")");
                    } else {
                        text = how == nested ? word + op + "(" + text + ")" : text + op + word + "E";
                    }
                }
                SCOPED_TRACE(text);
                const expr_node* c = testing::parse_condition(text + "=0");
                ASSERT_NE(c, nullptr);
                compiled_cond whole = compile_expr(c->left(), testing::letter_map());
                ASSERT_FALSE(whole.too_long);
                reserve_eval_stack(e, whole.stack_need);
                EXPECT_EQ(eval_compiled(e, whole), eval_expr(e, c->left()));
                for (std::size_t limit = 1; limit <= whole.code.size() + 1; limit++) {
                    compiled_cond capped = compile_expr(c->left(), testing::letter_map(), limit);
                    EXPECT_EQ(capped.too_long, whole.code.size() > limit) << "limit " << limit;
                    EXPECT_EQ(capped.code.size(), capped.too_long ? 0 : whole.code.size());
                }
            }
        }
    }
}

}  // namespace
}  // namespace kalo
