// Fuzz target for the expression layer: the fuzzer's bytes describe a tree
// of any node kinds (unknown codes too, chains 250,000 deep,
// number words at the edges of 32 bits), and the letters' slots and several
// digit assignments.  Under every assignment eval_expr and the compiled
// program must give the same value and the same divzero_flag, or both end
// with "Internal error: weird tree." and status 1.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/arena.h"
#include "common/fatal.h"
#include "common/tree_testing.h"
#include "expr/expr.h"
#include "parse/parse.h"

namespace {

using kalo::expr_node;

// The fuzzer's bytes, read front to back; zeros once they run out, which
// makes every choice below end in a leaf.
struct byte_source {
    const uint8_t* p;
    std::size_t left;

    uint8_t next() {
        if (left == 0) {
            return 0;
        }
        left--;
        return *p++;
    }
    uint32_t next16() {
        uint32_t lo = next();
        return lo | static_cast<uint32_t>(next()) << 8;
    }
};

constexpr int max_gen_depth = 48;
constexpr uint32_t short_chain = 64;
constexpr uint32_t long_chain = 250000;  // far past what a recursive walk survives
constexpr long max_nodes = 300000;

// The letters of the trees; the letter map gives each a slot of its own.
constexpr uint8_t letters[kalo::max_vars] = {'A', 'B', 'C', 'D', 'E', 'x', 'y', 'z', 0x80, 0xFE};

// Words at the edges of 32 bits and past them (values wrap).
constexpr const char* edge_words[] = {
    "0",          "1",          "9",           "10",          "46341",
    "65536",      "2147483647", "2147483648",  "2147483649",  "4294967295",
    "4294967296", "4294967297", "99999999999", "00000000001", "18446744073709551615",
};

// Codes that are no node kind: every other symbol and some beyond them.
constexpr int16_t weird_ops[] = {
    kalo::no_t, kalo::left_t, kalo::right_t, kalo::any,  kalo::mulop, kalo::relop,
    kalo::program, kalo::boolean, kalo::expr, -1, 22, 255, 1000, INT16_MIN, INT16_MAX,
};

constexpr int16_t binary_ops[] = {kalo::add_t, kalo::sub_t, kalo::mul_t, kalo::div_t, kalo::mod_t};
// Every code with two operands: a chain may repeat a relation too.
constexpr int16_t chain_ops[] = {kalo::add_t, kalo::sub_t, kalo::mul_t, kalo::div_t, kalo::mod_t, kalo::lt_t,
                                 kalo::eq_t,  kalo::gt_t,  kalo::le_t,  kalo::ne_t,  kalo::ge_t};
constexpr std::size_t two_operand_codes() {
    std::size_t n = 0;
    for (const kalo::operator_info& info : kalo::operator_table) {
        n += info.arity == 2 ? 1 : 0;
    }
    return n;
}
static_assert(std::size(chain_ops) == two_operand_codes(), "a chain can repeat every two-operand code");

long nodes_made = 0;
kalo::arena nodes;               // the trees of one input
uint8_t letter_map[256];         // letter byte -> slot
kalo::eval_state evaluator;

expr_node* new_node(int16_t op, expr_node* left, expr_node* right) {
    auto* n = static_cast<expr_node*>(kalo::arena_alloc(nodes, sizeof(expr_node), alignof(expr_node), "Memory error: fuzz."));
    *n = expr_node{};
    n->op = op;
    if (left != nullptr) {
        kalo::set_left(*n, left);  // one arena: always within reach
    }
    if (right != nullptr) {
        kalo::set_right(*n, right);
    }
    nodes_made++;
    return n;
}

expr_node* new_leaf(byte_source& in) {
    uint8_t kind = in.next();
    const char* word = nullptr;
    char built[48];
    if (kind % 8 < 2) {
        word = edge_words[in.next() % std::size(edge_words)];
    } else {
        std::size_t length = 1 + in.next() % (kind % 8 == 7 ? 40 : 12);
        for (std::size_t i = 0; i < length; i++) {
            uint8_t c = in.next();
            built[i] = c % 3 == 0 ? static_cast<char>('0' + (c / 3) % 10)
                                  : static_cast<char>(letters[(c / 3) % kalo::max_vars]);
        }
        built[length] = '\0';
        word = built;
    }
    std::size_t n = std::strlen(word);
    auto* text = static_cast<char*>(kalo::arena_alloc(nodes, n + 1, 1, "Memory error: fuzz."));
    std::memcpy(text, word, n + 1);
    expr_node* leaf = new_node(kalo::num_t, nullptr, nullptr);
    kalo::set_word(*leaf, text, n);
    return leaf;
}

expr_node* new_tree(byte_source& in, int depth);

// The same node wrapped around a subtree many times: negations, or a binary
// operator with a leaf on the left or on the right.  Mostly short; one in
// sixty-four is very long.
expr_node* new_chain(byte_source& in, int depth) {
    uint8_t length = in.next();
    uint32_t count = length < 252 ? 1 + length % short_chain
                                  : 1 + (in.next16() << 2 | length % 4) % long_chain;
    uint8_t shape = in.next();
    int16_t op = chain_ops[in.next() % std::size(chain_ops)];
    expr_node* x = new_tree(in, depth + 1);
    for (uint32_t i = 0; i < count && nodes_made < max_nodes; i++) {
        switch (shape % 3) {
        case 0:  // as the parser does, a run in one node (or in several)
            if (x->op != kalo::uminus || shape / 3 % 2 != 0 || !x->add_negation()) {
                x = new_node(kalo::uminus, nullptr, x);
            }
            break;
        case 1: x = new_node(op, x, new_leaf(in)); break;
        default: x = new_node(op, new_leaf(in), x); break;
        }
    }
    return x;
}

expr_node* new_tree(byte_source& in, int depth) {
    uint8_t k = in.next();
    if (depth >= max_gen_depth || nodes_made >= max_nodes) {
        k = 0;
    }
    switch (k % 16) {
    case 4: case 5: case 6: case 7: case 8: case 10: {
        int16_t op = k % 16 == 10 ? static_cast<int16_t>(kalo::lt_t + in.next() % 6)
                                  : binary_ops[k % 16 - 4];
        expr_node* left = new_tree(in, depth + 1);
        expr_node* right = new_tree(in, depth + 1);
        return new_node(op, left, right);
    }
    case 9: return new_node(kalo::uminus, nullptr, new_tree(in, depth + 1));
    case 11: return new_node(weird_ops[in.next() % std::size(weird_ops)], nullptr, nullptr);
    case 12: return new_chain(in, depth);
    default: return new_leaf(in);
    }
}

// A permutation of 0..9 drawn from `seed` (a small linear congruential
// generator; the fuzzer steers it through the seed).
void shuffle(int16_t* slots, uint32_t seed) {
    for (int k = 0; k < kalo::max_vars; k++) {
        slots[k] = static_cast<int16_t>(k);
    }
    for (int k = kalo::max_vars - 1; k > 0; k--) {
        seed = seed * 1664525u + 1013904223u;
        int j = static_cast<int>((seed >> 16) % static_cast<uint32_t>(k + 1));
        int16_t t = slots[k];
        slots[k] = slots[j];
        slots[j] = t;
    }
}

// Assignment t: the digits in order, reversed, then drawn from the seed.
void set_assignment(int t, uint32_t seed) {
    if (t >= 2) {
        shuffle(evaluator.digit_slots, seed + static_cast<uint32_t>(t));
        return;
    }
    for (int k = 0; k < kalo::max_vars; k++) {
        evaluator.digit_slots[k] = static_cast<int16_t>(t == 0 ? k : 9 - k);
    }
}

struct outcome {
    bool weird;
    int32_t value;
    int16_t divzero;
};

template <typename Eval>
outcome evaluate(Eval eval) {
    evaluator.divzero_flag = 0;
    try {
        int32_t v = eval();
        return outcome{false, v, evaluator.divzero_flag};
    } catch (const kalo::fatal_error& e) {
        if (std::strcmp(e.message, "Internal error: weird tree.") != 0 || e.status != 1) {
            std::fprintf(stderr, "expr fuzz: unexpected fatal \"%s\" %d\n", e.message, e.status);
            std::abort();
        }
        return outcome{true, 0, 0};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    byte_source in{data, size};
    std::memset(letter_map, 0, sizeof letter_map);
    evaluator.letter_map = letter_map;
    uint32_t map_seed = in.next16();
    int16_t slot_of_letter[kalo::max_vars];
    shuffle(slot_of_letter, map_seed);
    for (int i = 0; i < kalo::max_vars; i++) {
        letter_map[letters[i]] = static_cast<uint8_t>(slot_of_letter[i]);
    }
    uint32_t digit_seed = in.next16();

    nodes_made = 0;
    expr_node* root = new_tree(in, 0);
    kalo::compiled_cond program = kalo::compile_expr(root, letter_map);
    kalo::reserve_eval_stack(evaluator, program.stack_need);

    constexpr int tries = 8;
    for (int t = 0; t < tries; t++) {
        set_assignment(t, digit_seed);
        outcome walked = evaluate([&] { return kalo::eval_expr(evaluator, root); });
        outcome compiled = evaluate([&] { return kalo::eval_compiled(evaluator, program); });
        if (walked.weird != compiled.weird ||
            (!walked.weird && (walked.value != compiled.value || walked.divzero != compiled.divzero))) {
            std::fprintf(stderr, "expr fuzz: eval_expr gives %s %d (divzero %d), the compiled program %s %d (divzero %d)\n",
                         walked.weird ? "weird" : "value", walked.value, walked.divzero,
                         compiled.weird ? "weird" : "value", compiled.value, compiled.divzero);
            std::abort();
        }
    }
    kalo::arena_release(nodes);
    return 0;
}
