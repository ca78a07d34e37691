// Expressions: the value of a condition tree under the current digit
// assignment, its printout with digits in place of letters, and the same
// trees compiled into flat programs that the search runs instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/io.h"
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

// The frames of a tree walk, which keeps its own stack so that a tree as
// deep as the input makes it never exhausts the call stack.  A frame is a
// node's address with the walk's stage in its two low bits (nodes are
// 4-byte aligned): 8 bytes a level.  The stack grows by blocks, so it never
// copies what it holds, and keeps them for the next walk.
class frame_stack {
public:
    frame_stack() = default;
    // A copy is a new, empty stack: frames mean nothing outside their walk.
    frame_stack(const frame_stack&) : frame_stack() {}
    frame_stack& operator=(const frame_stack&) { clear(); return *this; }

    bool empty() const { return top_ == begin_; }
    uintptr_t& back() { return top_[-1]; }
    void push(uintptr_t f) {
        if (top_ == end_) {
            next_block();
        }
        *top_++ = f;
    }
    void pop() {
        if (--top_ == begin_ && block_ > 0) {
            enter_block(block_ - 1);
            top_ = end_;
        }
    }
    void clear() {
        if (!blocks_.empty()) {
            enter_block(0);
        }
    }

private:
    void next_block();
    void enter_block(std::size_t k);

    std::vector<std::unique_ptr<uintptr_t[]>> blocks_;
    std::size_t block_ = 0;
    uintptr_t* begin_ = nullptr;
    uintptr_t* top_ = nullptr;
    uintptr_t* end_ = nullptr;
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
    frame_stack frames;
    std::vector<uint32_t> form_scratch;   // eval_compiled's form values
    run_io* io = nullptr;  // where print_expr writes: the run's standard output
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

// The number of bytes that print_expr writes for the tree, counted by the
// same walk; once the count passes `cap` it stops there, with some number
// above cap.
std::size_t printout_size(const expr_node* root, std::size_t cap = SIZE_MAX);

// Appends the printout of the tree to `t`, as print_expr would write it
// (by the same walk), with '0' and a patch for each letter.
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
    bool too_long = false;       // the program outgrew its limit: code and forms are empty
};

// The letters of the words are read through `letter_map` (letter -> slot).
// A program that would hold more than `max_steps` steps at any point of
// its making is given up (too_long), so a tree as large as the input costs
// no memory beyond its own.  A tree that folds into one form whole (a sum
// of any length) is folded in one pass over its nodes, with no limit to
// reach.  A condition is compiled side by side: each side is given up past
// max_steps on its own, and the whole past max_steps.
compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map,
                           std::size_t max_steps = SIZE_MAX);

// The two sides of a relation, each compiled on its own: the look-ahead
// bounds them apart, and the test is made from them without compiling the
// tree again.
struct compiled_sides {
    compiled_cond left;
    compiled_cond right;
};
compiled_sides compile_sides(const expr_node* relation_root, const uint8_t* letter_map,
                             std::size_t max_steps = SIZE_MAX);
// The program of the relation `relation` between the two sides, exactly as
// compile_expr makes it for the whole condition.
compiled_cond join_sides(const compiled_sides& sides, int16_t relation, std::size_t max_steps = SIZE_MAX);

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
