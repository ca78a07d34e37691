// Evaluation in wrapping 32-bit arithmetic, by the reference walk and by
// the compiled program, which must agree on every value and on the flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/tree_testing.h"
#include "support/expr_fixture.h"

namespace kalo {
namespace {

using testing::assign;
using testing::parse_condition;

struct outcome {
    int32_t value;
    int16_t flag;
};

outcome by_walk(const expr_node* n) {
    testing::evaluator().divzero_flag = 0;
    int32_t v = eval_expr(testing::evaluator(), n);
    return {v, testing::evaluator().divzero_flag};
}

outcome by_program(const expr_node* n) {
    compiled_cond c = compile_expr(n, testing::letter_map());
    reserve_eval_stack(testing::evaluator(), c.stack_need);
    testing::evaluator().divzero_flag = 0;
    int32_t v = eval_compiled(testing::evaluator(), c);
    return {v, testing::evaluator().divzero_flag};
}

TEST(Eval, ValuesAndDivisionFlag) {
    struct row {
        const char* condition;  // the left side is evaluated unless `whole`
        bool whole;
        int32_t value;
        int16_t flag;
    };
    const row rows[] = {
        {"2147483648=0", false, INT32_MIN, 0},
        {"2147483648<0", true, 1, 0},
        {"4294967296=0", false, 0, 0},
        {"99999999999=0", false, 1215752191, 0},
        {"65536*65536=0", false, 0, 0},
        {"--2147483648=0", false, INT32_MIN, 0},
        {"-7/2=0", false, -3, 0},
        {"-7%2=0", false, -1, 0},
        {"7/-2=0", false, -3, 0},
        {"7%-2=0", false, 1, 0},
        {"-2147483648/-1=0", false, INT32_MIN, 0},
        {"-2147483648%-1=0", false, 0, 0},
        {"A/-1=0", false, -5, 0},
        {"A%-1=0", false, 0, 0},
        {"A/(B-C)=0", false, -5, 0},  // B-C is -1
        {"A%(B-C)=0", false, 0, 0},
        {"-2147483648/(B-C)=0", false, INT32_MIN, 0},
        {"A/(B-B)=0", false, 1, 1},
        {"A%(B-B)=0", false, 1, 1},
        {"A/0*0=0", true, 1, 1},
        {"A/65536=0", false, 0, 0},
        {"1A3=0", false, 153, 0},
        {"007=0", false, 7, 0},
        {"AB-C*2>=-A", true, 1, 0},       // A=5 B=1 C=2: 51-4 >= -5
        {"(1/0)+2=3", true, 1, 1},        // the flag is set whatever the result
        {"2147483647+1<0", true, 1, 0},
        {"0-2147483647-2>0", true, 1, 0},
        {"A*B*C*1000000000=0", false, static_cast<int32_t>(10u * 1000000000u), 0},
        {"A<>B", true, 1, 0},
        {"B<=C", true, 1, 0},
        {"C>A", true, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.condition);
        const expr_node* c = parse_condition(r.condition);
        ASSERT_NE(c, nullptr);
        assign("ABC", {5, 1, 2});
        const expr_node* n = r.whole ? c : c->left();
        outcome walk = by_walk(n);
        EXPECT_EQ(walk.value, r.value);
        EXPECT_EQ(walk.flag, r.flag);
        outcome prog = by_program(n);
        EXPECT_EQ(prog.value, r.value);
        EXPECT_EQ(prog.flag, r.flag);
    }
}

// Every relation at the edges of 32 bits and in between: by the tree walk,
// by the compiled program (the divisions keep the sides from folding) and
// by the relation bits that the search's fast compare uses.
TEST(Eval, EveryRelationAtItsEdges) {
    struct relation {
        const char* text;
        int16_t op;
        bool (*intended)(int32_t, int32_t);
    };
    const relation relations[] = {
        {"<", lt_t, [](int32_t a, int32_t b) { return a < b; }},
        {"=", eq_t, [](int32_t a, int32_t b) { return a == b; }},
        {">", gt_t, [](int32_t a, int32_t b) { return a > b; }},
        {"<=", le_t, [](int32_t a, int32_t b) { return a <= b; }},
        {"<>", ne_t, [](int32_t a, int32_t b) { return a != b; }},
        {">=", ge_t, [](int32_t a, int32_t b) { return a >= b; }},
    };
    struct value {
        const char* text;
        int32_t v;
    };
    const value values[] = {
        {"-2147483648", INT32_MIN}, {"-2147483647", INT32_MIN + 1}, {"-1", -1}, {"0", 0},
        {"1", 1},                   {"2147483646", INT32_MAX - 1},  {"2147483647", INT32_MAX},
    };
    for (const relation& rel : relations) {
        for (const value& a : values) {
            for (const value& b : values) {
                std::string text = std::string("(") + a.text + ")/1" + rel.text + "(" + b.text + ")/1";
                SCOPED_TRACE(text);
                const expr_node* c = parse_condition(text);
                ASSERT_NE(c, nullptr);
                int32_t want = rel.intended(a.v, b.v) ? 1 : 0;
                EXPECT_EQ(by_walk(c).value, want);
                EXPECT_EQ(by_program(c).value, want);
                EXPECT_EQ(relation_holds(operator_of(rel.op).holds, a.v, b.v), want == 1);
            }
        }
    }
}

TEST(Eval, WorkedExamples) {
    const expr_node* c = parse_condition("AB-C*2 >= -A");
    assign("ABC", {1, 9, 3});
    EXPECT_EQ(by_walk(c).value, 1);
    EXPECT_EQ(by_walk(c).flag, 0);

    c = parse_condition("A/B > 2");
    assign("AB", {7, 0});
    outcome o = by_walk(c);
    EXPECT_EQ(o.value, 0);
    EXPECT_EQ(o.flag, 1);
    o = by_program(c);
    EXPECT_EQ(o.value, 0);
    EXPECT_EQ(o.flag, 1);
}

// Both ways of evaluating the tree end the run at its node of no known kind.
void expect_weird(const expr_node* n) {
    for (bool compiled : {false, true}) {
        try {
            compiled ? by_program(n) : by_walk(n);
            ADD_FAILURE() << "a weird node was evaluated";
        } catch (const fatal_error& e) {
            EXPECT_STREQ(e.message, "Internal error: weird tree.");
            EXPECT_EQ(e.status, 1);
        }
    }
}

// A node of no known kind ends the run when it is evaluated, and only then:
// the left side of a division by zero is never evaluated.
TEST(Eval, WeirdNodes) {
    for (int16_t op : {int16_t{left_t}, int16_t{mulop}, int16_t{0}, int16_t{99}}) {
        SCOPED_TRACE(op);
        expr_node weird{};
        weird.op = op;
        expr_node divisor{};
        divisor.op = num_t;
        set_word(divisor, "0", 1);
        expr_node div{};
        div.op = div_t;
        ASSERT_TRUE(set_left(div, &weird));
        ASSERT_TRUE(set_right(div, &divisor));

        outcome walk = by_walk(&div);
        EXPECT_EQ(walk.value, 1);
        EXPECT_EQ(walk.flag, 1);
        outcome prog = by_program(&div);
        EXPECT_EQ(prog.value, 1);
        EXPECT_EQ(prog.flag, 1);

        set_word(divisor, "1", 1);
        expect_weird(&div);
        EXPECT_EQ(testing::printed(&weird), "");

        // As a side of a relation, = and <> (which fold two forms) too.
        for (int16_t rel : {int16_t{eq_t}, int16_t{ne_t}, int16_t{lt_t}}) {
            for (bool weird_left : {true, false}) {
                expr_node relation{};
                relation.op = rel;
                ASSERT_TRUE(set_left(relation, weird_left ? &weird : &divisor));
                ASSERT_TRUE(set_right(relation, weird_left ? &divisor : &weird));
                expect_weird(&relation);
            }
        }
    }
}

TEST(Eval, DeepTreesDoNotRecurse) {
    constexpr int depth = 1000000;
    std::string sum = "A";
    for (int i = 0; i < depth; i++) {
        sum += "+A";
    }
    const expr_node* c = parse_condition(sum + "=0");
    ASSERT_NE(c, nullptr);
    assign("A", {3});
    EXPECT_EQ(by_walk(c->left()).value, 3 * (depth + 1));
    EXPECT_EQ(by_program(c->left()).value, 3 * (depth + 1));

    c = parse_condition(std::string(depth + 1, '-') + "A*A=0");  // odd count of minus signs
    ASSERT_NE(c, nullptr);
    assign("A", {3});
    EXPECT_EQ(by_walk(c->left()).value, -9);
    EXPECT_EQ(by_program(c->left()).value, -9);

    // A right-deep product keeps a value per level on the evaluation stack.
    std::string product;
    for (int i = 0; i < depth; i++) {
        product += "A*(";
    }
    product += "A" + std::string(depth, ')');
    c = parse_condition(product + "=0");
    ASSERT_NE(c, nullptr);
    assign("A", {3});
    uint32_t power = 1;
    for (int i = 0; i <= depth; i++) {
        power *= 3u;
    }
    EXPECT_EQ(by_walk(c->left()).value, static_cast<int32_t>(power));
    EXPECT_EQ(by_program(c->left()).value, static_cast<int32_t>(power));

    std::string nested = std::string(depth, '(') + "A/B" + std::string(depth, ')');
    for (int i = 0; i < 100000; i++) {
        nested += "%B";
    }
    c = parse_condition(nested + "=0");
    ASSERT_NE(c, nullptr);
    assign("AB", {9, 4});
    EXPECT_EQ(by_walk(c->left()).value, 2);
    EXPECT_EQ(by_program(c->left()).value, 2);
}

}  // namespace
}  // namespace kalo
