// The 12-byte nodes against a tree of our own: random conditions, written
// out as text, parsed into nodes, and evaluated and printed by the walks and
// by the compiled program; an independent recursive reading of the same
// random tree is the oracle.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "support/expr_fixture.h"

namespace kalo {
namespace {

struct ref_node {
    char op;  // 'w' a word, 'n' a run of negations, else the operator or relation
    std::string word;
    int negations = 0;  // of a run
    bool grouped = false;  // written as -(-(...)) rather than --...
    std::unique_ptr<ref_node> left;
    std::unique_ptr<ref_node> right;
};

struct ref_value {
    uint32_t value;
    bool divided_by_zero;
};

struct generator {
    std::mt19937 random;
    int nodes = 0;

    std::string word() {
        if (random() % 16 == 0) {
            return "2147483648";  // the value whose negation is itself
        }
        // short words in place, long ones (past 8 bytes) by their address
        int length = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 14 : 6));
        std::string w;
        for (int i = 0; i < length; i++) {
            w += random() % 3 == 0 ? static_cast<char>('0' + random() % 10) : "ABCDE"[random() % 5];
        }
        return w;
    }

    std::unique_ptr<ref_node> expr(int depth) {
        auto n = std::make_unique<ref_node>();
        unsigned pick = depth > 6 || nodes > 200 ? 0 : random() % 8;
        nodes++;
        if (pick <= 2) {
            n->op = 'w';
            n->word = word();
        } else if (pick == 3) {
            // Runs of every length up to a few hundred, most of them short.
            n->op = 'n';
            n->negations = 1 + static_cast<int>(random() % (random() % 8 == 0 ? 300 : 4));
            n->grouped = random() % 2 == 0;
            n->right = expr(depth + 1);
        } else {
            n->op = "+-*/%"[random() % 5];
            n->left = expr(depth + 1);
            n->right = expr(depth + 1);
        }
        return n;
    }
};

// Fully parenthesised, so the parser builds exactly this tree.
void text_of(const ref_node& n, std::string& s) {
    if (n.op == 'w') {
        s += n.word;
    } else if (n.op == 'n') {
        // One negation in parentheses around the rest, or all in a row.
        s += '(';
        for (int i = 0; i < n.negations; i++) {
            s += n.grouped && i > 0 ? "(-" : "-";
        }
        text_of(*n.right, s);
        s.append(static_cast<std::size_t>(n.grouped ? n.negations : 1), ')');
    } else {
        s += '(';
        text_of(*n.left, s);
        s += n.op;
        text_of(*n.right, s);
        s += ')';
    }
}

std::string digits_of(const std::string& w, const int* digit) {
    std::string s;
    for (char c : w) {
        s += c >= '0' && c <= '9' ? c : static_cast<char>('0' + digit[c - 'A']);
    }
    return s;
}

// The printout: binary nodes in parentheses, a negation with none of its own.
void printout_of(const ref_node& n, const int* digit, std::string& s) {
    if (n.op == 'w') {
        s += digits_of(n.word, digit);
    } else if (n.op == 'n') {
        s.append(static_cast<std::size_t>(n.negations), '-');
        printout_of(*n.right, digit, s);
    } else {
        s += '(';
        printout_of(*n.left, digit, s);
        s += n.op;
        printout_of(*n.right, digit, s);
        s += ')';
    }
}

ref_value value_of(const ref_node& n, const int* digit) {
    if (n.op == 'w') {
        uint32_t v = 0;
        for (char c : digits_of(n.word, digit)) {
            v = v * 10u + static_cast<uint32_t>(c - '0');
        }
        return {v, false};
    }
    if (n.op == 'n') {
        ref_value r = value_of(*n.right, digit);
        for (int i = 0; i < n.negations; i++) {
            r.value = 0u - r.value;
        }
        return r;
    }
    ref_value b = value_of(*n.right, digit);
    if ((n.op == '/' || n.op == '%') && b.value == 0) {
        return {1u, true};  // the dividend is never looked at
    }
    ref_value a = value_of(*n.left, digit);
    bool zero = a.divided_by_zero || b.divided_by_zero;
    switch (n.op) {
    case '+': return {a.value + b.value, zero};
    case '-': return {a.value - b.value, zero};
    case '*': return {a.value * b.value, zero};
    case '/': return {wrap_div(a.value, b.value), zero};
    default: return {wrap_mod(a.value, b.value), zero};
    }
}

// The value and division flag of a program, against the reference.
void expect_program(const compiled_cond& program, const ref_value& want) {
    eval_state& e = testing::evaluator();
    ASSERT_FALSE(program.too_long);
    reserve_eval_stack(e, program.stack_need);
    e.divzero_flag = 0;
    EXPECT_EQ(static_cast<uint32_t>(eval_compiled(e, program)), want.value);
    EXPECT_EQ(e.divzero_flag != 0, want.divided_by_zero);
}

void expect_walk(const expr_node* n, const ref_value& want) {
    eval_state& e = testing::evaluator();
    e.divzero_flag = 0;
    EXPECT_EQ(static_cast<uint32_t>(eval_expr(e, n)), want.value);
    EXPECT_EQ(e.divzero_flag != 0, want.divided_by_zero);
}

// The three writers of the printing walk against the printout wanted: the
// output stream, the count (also cut off at a cap) and the template, its
// patches filled with the digits.
void expect_printouts(const expr_node* c, const std::string& want) {
    ASSERT_EQ(testing::printed(c), want);
    EXPECT_EQ(printout_size(c), want.size());
    if (want.size() > 100) {
        std::size_t capped = printout_size(c, 100);
        EXPECT_GT(capped, 100u);
        EXPECT_LE(capped, want.size());
    }
    printout_template t;
    t.text = "head";  // appended to what the template holds
    add_printout(t, testing::letter_map(), c);
    std::string filled = t.text;
    for (const print_patch& patch : t.patches) {
        ASSERT_LT(patch.offset, filled.size());
        EXPECT_EQ(filled[patch.offset], '0');
        filled[patch.offset] = static_cast<char>('0' + testing::evaluator().digit_slots[patch.slot]);
    }
    EXPECT_EQ(filled, "head" + want);
}

// The relation's value: both sides are evaluated, the left first.
ref_value relation_value(const std::string& rel, const ref_value& a, const ref_value& b) {
    int32_t x = as_signed(a.value);
    int32_t y = as_signed(b.value);
    bool holds = rel == "<" ? x < y : rel == "=" ? x == y : rel == ">" ? x > y : rel == "<=" ? x <= y
               : rel == "<>" ? x != y : x >= y;
    return {holds ? 1u : 0u, a.divided_by_zero || b.divided_by_zero};
}

// Each side by the walk and by its program, the sides' programs joined
// into the condition's, and the printout, on random trees; the relations
// take turns, so = and <> of two forms fold into one.
TEST(CompactNodes, PrintAndEvaluateAsTheTreeSays) {
    generator g{std::mt19937(20261223)};
    const int digit[5] = {3, 0, 7, 1, 9};
    testing::assign("ABCDE", {3, 0, 7, 1, 9});
    const std::string relations[] = {"<", "=", ">", "<=", "<>", ">="};
    for (int round = 0; round < 600; round++) {
        g.nodes = 0;
        std::unique_ptr<ref_node> left = g.expr(0);
        std::unique_ptr<ref_node> right = g.expr(0);
        const std::string& rel = relations[round % 6];
        std::string text;
        text_of(*left, text);
        text += rel;
        text_of(*right, text);
        SCOPED_TRACE(text);
        const expr_node* c = testing::parse_condition(text);
        ASSERT_NE(c, nullptr);
        std::string want_printed;
        printout_of(*left, digit, want_printed);
        want_printed += " " + rel + " ";
        printout_of(*right, digit, want_printed);
        want_printed += '\n';
        expect_printouts(c, want_printed);

        ref_value want_left = value_of(*left, digit);
        ref_value want_right = value_of(*right, digit);
        ref_value want = relation_value(rel, want_left, want_right);
        expect_walk(c->left(), want_left);
        expect_walk(c, want);
        expect_program(compile_expr(c->left(), testing::letter_map()), want_left);

        compiled_sides sides = compile_sides(c, testing::letter_map());
        expect_program(sides.left, want_left);
        expect_program(sides.right, want_right);
        expect_program(join_sides(sides, c->op), want);
        expect_program(compile_expr(c, testing::letter_map()), want);
    }
}

// Chains far longer than a run of frames, grouped to the left and nested to
// the right, printed across many flushes of the output buffer and
// evaluated by the walk and by the program (one form where they fold).
TEST(CompactNodes, LongChains) {
    std::mt19937 random(77);
    const int digit[5] = {3, 0, 7, 1, 9};
    testing::assign("ABCDE", {3, 0, 7, 1, 9});
    generator words{std::mt19937(5)};
    for (const std::string ops : {"+-", "+-*/%", "*"}) {
        for (bool nested : {false, true}) {
            for (int count : {3000, 16000}) {
                // The tree, bottom up: a word, then one node a step above it.
                auto tree = std::make_unique<ref_node>();
                tree->op = 'w';
                tree->word = words.word();
                for (int i = 1; i < count; i++) {
                    auto n = std::make_unique<ref_node>();
                    n->op = ops[random() % ops.size()];
                    auto w = std::make_unique<ref_node>();
                    w->op = 'w';
                    // Long words in the long chains, so that the printout
                    // passes the output buffer's size.
                    w->word = ops == "*" ? "A" : count > 3000 ? words.word() + words.word() + words.word() + words.word() : words.word();
                    if (i % 97 == 0) {  // a run of negations now and then
                        auto neg = std::make_unique<ref_node>();
                        neg->op = 'n';
                        neg->negations = 1 + i % 5;
                        neg->right = std::move(tree);
                        tree = std::move(neg);
                    }
                    (nested ? n->left : n->right) = std::move(w);
                    (nested ? n->right : n->left) = std::move(tree);
                    tree = std::move(n);
                }
                std::string text;
                text_of(*tree, text);
                text += "=0";
                SCOPED_TRACE(ops + (nested ? " nested " : " grouped ") + std::to_string(count));
                const expr_node* c = testing::parse_condition(text);
                ASSERT_NE(c, nullptr);
                std::string want_printed;
                printout_of(*tree, digit, want_printed);
                want_printed += " = 0\n";
                expect_printouts(c, want_printed);

                ref_value want = value_of(*tree, digit);
                expect_walk(c->left(), want);
                compiled_cond program = compile_expr(c->left(), testing::letter_map());
                expect_program(program, want);
                if (ops == "+-") {
                    EXPECT_EQ(program.code.size(), 1u);
                }
                // Given up before the walk reaches the chain's bottom, the
                // same however long the chain (the limit is what counts).
                if (ops == "*" && !nested) {
                    compiled_cond capped = compile_expr(c->left(), testing::letter_map(), 100);
                    EXPECT_TRUE(capped.too_long && capped.code.empty() && capped.forms.empty());
                }
            }
        }
    }
}

// A long word whose last byte falls on the last byte of the output buffer,
// with the closing parenthesis after it: a chain of 31-byte words past the
// buffer's size, shifted a byte at a time.
TEST(CompactNodes, LongWordAtTheBufferEnd) {
    const int digit[5] = {3, 0, 7, 1, 9};
    testing::assign("ABCDE", {3, 0, 7, 1, 9});
    const std::string word(31, 'C');
    const std::size_t steps = out_buffer_size / (word.size() + 2) + 2;
    for (std::size_t shift = 1; shift <= word.size() + 2; shift++) {
        std::string text(steps, '(');
        std::string want(steps, '(');
        text += std::string(shift, 'A');
        want += digits_of(std::string(shift, 'A'), digit);
        const std::string printed_word = digits_of(word, digit);
        for (std::size_t i = 0; i < steps; i++) {
            text += '+';
            text += word;
            text += ')';
            want += '+';
            want += printed_word;
            want += ')';
        }
        text += "=0";
        want += " = 0\n";
        const expr_node* c = testing::parse_condition(text);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(testing::printed(c), want) << shift;
    }
}

// A run of negations, one node however long, still counts every one of
// them: by the walk, the program (folded into a form, or a step of its
// own over a product), the printout and the printout's template; the run
// over -2147483648 comes back to itself.
TEST(CompactNodes, NegationRuns) {
    testing::assign("AB", {7, 3});
    eval_state& e = testing::evaluator();
    struct operand {
        const char* text;
        const char* printed;
        uint32_t value;
    };
    const operand operands[] = {{"A", "7", 7u}, {"(A*B)", "(7*3)", 21u}, {"2147483648", "2147483648", 0x80000000u}};
    for (const operand& x : operands) {
        for (int run : {1, 2, 3, 64, 65, 255, 256, 299}) {
            SCOPED_TRACE(std::string(x.text) + " under " + std::to_string(run));
            std::string minuses(static_cast<std::size_t>(run), '-');
            const expr_node* c = testing::parse_condition(minuses + x.text + "=0");
            ASSERT_NE(c, nullptr);
            uint32_t want = run % 2 == 1 ? 0u - x.value : x.value;
            EXPECT_EQ(static_cast<uint32_t>(eval_expr(e, c->left())), want);
            compiled_cond program = compile_expr(c->left(), testing::letter_map());
            reserve_eval_stack(e, program.stack_need);
            EXPECT_EQ(static_cast<uint32_t>(eval_compiled(e, program)), want);
            std::string want_printed = minuses + x.printed + " = 0\n";
            EXPECT_EQ(testing::printed(c), want_printed);
            EXPECT_EQ(printout_size(c, SIZE_MAX), want_printed.size());
            printout_template t;
            add_printout(t, testing::letter_map(), c);
            EXPECT_EQ(t.text.substr(0, static_cast<std::size_t>(run)), minuses);
            EXPECT_EQ(t.text.size(), want_printed.size());
        }
    }
}

// A program past its limit is given up whole; under it nothing changes.
TEST(CompactNodes, ProgramLimit) {
    const expr_node* c = testing::parse_condition("A*B*C*D*E=1");
    ASSERT_NE(c, nullptr);
    compiled_cond whole = compile_expr(c, testing::letter_map());
    EXPECT_FALSE(whole.too_long);
    compiled_cond capped = compile_expr(c, testing::letter_map(), whole.code.size());
    EXPECT_FALSE(capped.too_long);
    EXPECT_EQ(capped.code.size(), whole.code.size());
    compiled_cond short_of = compile_expr(c, testing::letter_map(), whole.code.size() - 1);
    EXPECT_TRUE(short_of.too_long);
    EXPECT_TRUE(short_of.code.empty() && short_of.forms.empty());
}

}  // namespace
}  // namespace kalo
