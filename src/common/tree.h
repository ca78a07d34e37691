// The vocabulary the phases share: token codes, the token and tree records,
// and the puzzle record that the parser fills and the solver reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The op of a bridge: a node that stands between a node and an operand
// further away than a link reaches (on a 64-bit target, where the run's
// memory lies more than 8 GB apart), holding the operand's address in
// place of the links.  No walk meets one: following a link steps over it.
inline constexpr int16_t bridge_op = -2;  // the code of no symbol

// A tree node, in 12 bytes.  A node finds its operands by their distance
// from itself, in 4-byte units, so it holds no 8-byte pointers: a binary or
// relation node uses both links.  A negation node stands for a run of
// negations over the operand that its right link names; its left field
// counts the negations past the first, so a walk must take a node's
// negations(), never one per node.  A number leaf (op num_t) keeps a word
// of up to 8 bytes in place of the links, and the address of a longer one
// in their first bytes (4 or 8: a pointer fits the links on every target).
struct expr_node {
    int16_t op;
    uint16_t length;  // a number leaf: its word's length
    int32_t link[2];  // the left and the right operand

    const expr_node* left() const { return linked(link[0]); }
    const expr_node* right() const { return linked(link[1]); }

    // A negation node: how many negations it stands for, at least one.
    uint32_t negations() const { return static_cast<uint32_t>(link[0]) + 1u; }
    // One negation more; false when the count is full.
    bool add_negation() {
        if (link[0] == INT32_MAX) {
            return false;
        }
        link[0]++;
        return true;
    }

    // The `length` bytes of a leaf's word, with no NUL behind them.
    const char* word() const {
        if (length <= sizeof link) {
            return reinterpret_cast<const char*>(link);
        }
        const char* text;
        std::memcpy(&text, link, sizeof text);
        return text;
    }

    // Whether a distance in units can be named by a link (always, where a
    // pointer has 32 bits).
    static constexpr bool fits_link(std::intptr_t units) {
        return units >= INT32_MIN && units <= INT32_MAX;
    }

    // Makes this node a bridge to `to`.
    void bridge(const expr_node* to) {
        op = bridge_op;
        length = 0;
        std::memcpy(link, &to, sizeof to);
    }

private:
    // Addresses are added and subtracted as unsigned numbers, which wrap:
    // on a 32-bit target two nodes may lie more than 2 GB apart, and the
    // distance taken modulo 2^32 still leads from one to the other.  A
    // bridge found there leads on to the operand it holds.  (The look at
    // the op costs 1 to 2% more instructions on puzzles of megabytes, in
    // their parsing, compiling and printing, and nothing in the search:
    // callgrind on the inputs of bench/scaling against the code without
    // bridges.)
    const expr_node* linked(int32_t distance) const {
        auto at = reinterpret_cast<std::uintptr_t>(this) +
                  static_cast<std::uintptr_t>(static_cast<std::intptr_t>(distance)) * 4u;
        const auto* n = reinterpret_cast<const expr_node*>(at);
        if (n->op == bridge_op) [[unlikely]] {
            const expr_node* to;
            std::memcpy(&to, n->link, sizeof to);
            return to;
        }
        return n;
    }
};
static_assert(sizeof(expr_node) == 12 && alignof(expr_node) == 4);
static_assert(sizeof(const char*) <= sizeof(expr_node::link));
// The longest word a leaf keeps in place.
inline constexpr std::size_t word_in_place = sizeof(expr_node::link);

// ---- The operator vocabulary -----------------------------------------------
//
// What every phase knows of an operator comes from operator_table: the
// parser's column class, how the tree walks take the operands, the
// spelling, the relation bits and the compiled op code.

// ORDER code: the steps of a compiled condition (expr) and of a look-ahead
// side (solve).  A condition becomes a postfix program over linear forms;
// see expr.h.
enum code_op : uint8_t {
    op_lin,      // push form[arg]
    op_add, op_sub, op_mul, op_neg,
    op_divtest,  // top is 0: set the division flag, make it 1, jump to arg
    op_div, op_mod,  // top is the left operand, below it the right
    op_lt, op_eq, op_gt, op_le, op_ne, op_ge,
    op_eqz, op_nez,  // the folded difference of = and <>
    op_weird,    // a node of no known kind
};

enum node_kind : uint8_t {
    no_node,        // no tree node has this op: walking it is an internal error
    word_node,      // a number word, a leaf
    negate_node,    // one operand, in `right`
    arith_node,     // + - *: left operand, then right
    divide_node,    // / %: the divisor is taken first, the dividend skipped when it is 0
    relation_node,  // the root of a condition
};

// Which column of the parse tables a token is looked up in.
enum grammar_class : uint8_t { own_column, mulop_column, relop_column };

struct operator_info {
    int16_t symbol;
    node_kind kind;
    uint8_t arity;         // operands of the node
    grammar_class column;
    const char* spelling;  // as in the puzzle file
    uint8_t holds;         // relations: bit 0 when it holds for a < b, bit 1 for =, bit 2 for >
    code_op code;          // the compiled op code of the node; op_weird for none
};

// ORDER symbol: one row per symbol, in code order.
//   symbol   kind            arity column         spelling holds  code
inline constexpr operator_info operator_table[symbol_count] = {
    {no_t,    no_node,        0, own_column,    "",   0,     op_weird},
    {num_t,   word_node,      0, own_column,    "",   0,     op_lin},
    {add_t,   arith_node,     2, own_column,    "+",  0,     op_add},
    {sub_t,   arith_node,     2, own_column,    "-",  0,     op_sub},
    {mul_t,   arith_node,     2, mulop_column,  "*",  0,     op_mul},
    {div_t,   divide_node,    2, mulop_column,  "/",  0,     op_div},
    {mod_t,   divide_node,    2, mulop_column,  "%",  0,     op_mod},
    {left_t,  no_node,        0, own_column,    "(",  0,     op_weird},
    {right_t, no_node,        0, own_column,    ")",  0,     op_weird},
    {lt_t,    relation_node,  2, relop_column,  "<",  0b001, op_lt},
    {eq_t,    relation_node,  2, relop_column,  "=",  0b010, op_eq},
    {gt_t,    relation_node,  2, relop_column,  ">",  0b100, op_gt},
    {le_t,    relation_node,  2, relop_column,  "<=", 0b011, op_le},
    {ne_t,    relation_node,  2, relop_column,  "<>", 0b101, op_ne},
    {ge_t,    relation_node,  2, relop_column,  ">=", 0b110, op_ge},
    {uminus,  negate_node,    1, own_column,    "-",  0,     op_neg},
};

inline constexpr bool operator_rows_in_order() {
    for (int i = 0; i < symbol_count; i++) {
        if (operator_table[i].symbol != i) {
            return false;
        }
    }
    return true;
}
static_assert(operator_rows_in_order(), "operator_table is in symbol order");
static_assert(sizeof operator_table / sizeof operator_table[0] == symbol_count);

// The row of a node's op; a code of no symbol (a damaged tree) gets the
// row of no_t, which is no node.
inline constexpr const operator_info& operator_of(int16_t op) {
    return op >= 0 && op < symbol_count ? operator_table[op] : operator_table[no_t];
}

// The operands a compiled step takes off the stack; it leaves one value.
inline constexpr int code_arity(code_op code) {
    switch (code) {
    case op_lin:
    case op_weird: return 0;
    case op_divtest:
    case op_eqz:
    case op_nez: return 1;  // they look at the top and leave it changed
    case op_add:
    case op_sub:
    case op_mul:
    case op_neg:
    case op_div:
    case op_mod:
    case op_lt:
    case op_eq:
    case op_gt:
    case op_le:
    case op_ne:
    case op_ge: break;  // a node's: its arity
    }
    for (const operator_info& info : operator_table) {
        if (info.code == code) {
            return info.arity;
        }
    }
    return 0;
}
static_assert(code_arity(op_add) == 2 && code_arity(op_neg) == 1 && code_arity(op_ge) == 2 &&
              code_arity(op_lin) == 0);

// The relation bits of a compiled relation step; 0 for other steps.
inline constexpr uint8_t code_holds(code_op code) {
    for (const operator_info& info : operator_table) {
        if (info.kind == relation_node && info.code == code) {
            return info.holds;
        }
    }
    return 0;
}

// Whether a relation with these bits holds between a and b.  Which of <, =
// and > is the case picks a bit, with no branch on the relation.
inline bool relation_holds(uint8_t holds, int32_t a, int32_t b) {
    unsigned order = static_cast<unsigned>(a > b) * 2u + static_cast<unsigned>(a == b);
    return ((holds >> order) & 1u) != 0;
}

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
