// Expressions: the value of a condition tree under the current digit
// assignment, its printout with digits in place of letters, and the same
// trees compiled into flat programs that the search runs instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/tree.h"

namespace kalo {

// ---- 32-bit arithmetic that wraps ---------------------------------------
// Everything is done in uint32_t, where overflow is defined, and read back
// as signed only to divide and compare.

inline int32_t as_signed(uint32_t v) {
    return static_cast<int32_t>(v);
}

// Quotient truncated toward zero; b is not 0.
inline uint32_t wrap_div(uint32_t a, uint32_t b) {
    if (b == 0xFFFFFFFFu) {
        return 0u - a;  // INT32_MIN / -1 wraps to INT32_MIN
    }
    return static_cast<uint32_t>(as_signed(a) / as_signed(b));
}

// Remainder with the sign of a; b is not 0.
inline uint32_t wrap_mod(uint32_t a, uint32_t b) {
    if (b == 0xFFFFFFFFu) {
        return 0u;
    }
    return static_cast<uint32_t>(as_signed(a) % as_signed(b));
}

// ---- The evaluator -------------------------------------------------------

// A frame of a tree walk, which keeps its own stack so that a tree as deep
// as the input makes it never exhausts the call stack.
struct tree_frame {
    const expr_node* node;
    int stage;         // 0: not started; 1: first operand done; 2: both done
    std::size_t mark;  // the walker's own note on the node
};

// What evaluating a condition reads and changes: the slot of each letter
// (shared, read only), the digit in each slot and the division flag (this
// evaluator's own), and the stacks of its walks and programs.  Several
// evaluators may run at once over the same trees and programs.
struct eval_state {
    const uint8_t* letter_map = nullptr;  // letter byte -> slot
    int16_t digit_slots[max_vars] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int16_t divzero_flag = 0;             // a division or remainder by zero was met
    std::vector<uint32_t> stack;          // a program's values: reserve_eval_stack sizes it
    std::vector<uint32_t> values;         // a tree walk's values
    std::vector<tree_frame> frames;
    std::vector<uint32_t> form_scratch;   // eval_compiled's form values
};

// ---- Reference walks -----------------------------------------------------

// The value of a tree: 0 or 1 for a relation.  A division or remainder by
// zero gives 1 and sets divzero_flag; a node of no known kind ends the run
// with "Internal error: weird tree.".
int32_t eval_expr(eval_state& e, const expr_node* root);

// Writes the tree on standard output with digits for letters: every binary
// node in parentheses, a relation with its spaced operator and a line end.
void print_expr(eval_state& e, const expr_node* root);

// A printout prepared once for many assignments: the text with a
// placeholder for every letter, and where each letter's digit goes.
struct print_patch {
    uint32_t offset;
    uint8_t slot;
};

struct printout_template {
    std::string text;
    std::vector<print_patch> patches;
};

// Appends the printout of the tree to `t`, as print_expr would write it.
void add_printout(printout_template& t, const uint8_t* letter_map, const expr_node* root);

// ---- Compiled conditions ---------------------------------------------------
//
// A condition becomes a postfix program over the digit slots.  A number word
// is a constant plus a weighted sum of slots, and since wrapping arithmetic
// is a ring, sums, differences, negations, products with a constant and the
// two sides of = and <> fold into one such linear form.  Division and
// remainder keep their order (right side first, left side skipped when the
// right is 0) through a test that jumps past the left side.

struct code_step {
    code_op op;
    uint32_t arg;
};

struct lin_form {
    uint32_t constant;
    uint32_t count;       // terms in use
    uint8_t slot[max_vars];
    uint32_t weight[max_vars];
};

struct compiled_cond {
    std::vector<code_step> code;
    std::vector<lin_form> forms;
    std::size_t stack_need = 0;  // values held at once
};

// The letters of the words are read through `letter_map` (letter -> slot).
compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map);

// Room for the values of the largest program; call before running any.
void reserve_eval_stack(eval_state& e, std::size_t values);

// The same value and the same effect on divzero_flag as eval_expr.
int32_t eval_compiled(eval_state& e, const compiled_cond& c);

// Runs the program with the value of form i in form_values[i], however the
// caller came by them (the search keeps them up to date as digits change).
int32_t run_compiled(eval_state& e, const compiled_cond& c, const uint32_t* form_values);

inline uint32_t eval_form(const lin_form& f, const int16_t* digit_slots) {
    uint32_t v = f.constant;
    for (uint32_t t = 0; t < f.count; t++) {
        v += f.weight[t] * static_cast<uint32_t>(digit_slots[f.slot[t]]);
    }
    return v;
}

}  // namespace kalo
