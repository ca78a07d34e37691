// The vocabulary the phases share: token codes, the token and tree records,
// and the puzzle record that the parser fills and the solver reads.
#pragma once

#include <cstdint>

namespace kalo {

// ORDER symbol: token codes 0 to 14 are what the scanner returns; uminus is
// the negation node.  The parser numbers its own symbols from symbol_count.
enum symbol : int16_t {
    no_t, num_t, add_t, sub_t, mul_t, div_t, mod_t, left_t, right_t,
    lt_t, eq_t, gt_t, le_t, ne_t, ge_t,
    uminus,
};
inline constexpr int16_t symbol_count = uminus + 1;

// What the scanner hands over: a code and, for num_t only, the word's text.
struct token {
    int16_t code;
    char* text;
};

// A tree node.  A number leaf (op num_t) keeps its word in `text`; a
// negation (op uminus) keeps its operand in `right`; binary and relation
// nodes use both `left` and `right`.
struct expr_node {
    int16_t op;
    expr_node* left;
    union {
        expr_node* right;
        const char* text;
    };
};

inline constexpr int max_vars = 10;
inline constexpr int max_conds = 100;
inline constexpr int max_depth = 10;

// What the parser builds from the puzzle file: the letters in the order
// first seen, the conditions in input order, and which letters each
// condition uses.  The trees live in the run's arena.
struct puzzle {
    uint8_t var_table[max_vars + 1];  // NUL-terminated
    int16_t var_count;
    expr_node* cond_list[max_conds];
    int16_t cond_count;
    uint8_t use_table[max_conds][max_vars];  // [condition][variable] is 1 when it uses it
};

}  // namespace kalo
