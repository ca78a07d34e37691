// The runs of frames that the walks over a condition tree share, and the
// post-order walk that compiling goes through (inside the expr module
// only).  Each keeps its own stack of frames, so a tree as deep as the
// input makes it never exhausts the call stack; walk_tree takes the
// operands of each node as operator_table says.
#pragma once

#include <vector>

#include "common/tree.h"
#include "expr/expr.h"

namespace kalo {

// ---- Runs of frames ---------------------------------------------------------
//
// The own walks of printing and evaluation keep a chain of binary nodes,
// each the operand that the one before takes first (a chain of sums or
// products, grouped to the left), as one run: its top node and its length,
// two entries of the frame stack, made into frames only when the walk comes
// back up to it, spine_run nodes at a time.  A chain of a million sums then
// takes a few thousand entries, not a frame for each.
inline constexpr std::size_t spine_run = 1024;
inline constexpr uintptr_t run_bit = 2;  // on both entries of a run; a frame's node is 4-byte aligned

inline void push_run(frame_stack& frames, const expr_node* top, std::size_t count) {
    if (count == 1) {
        frames.push(reinterpret_cast<uintptr_t>(top));
    } else if (count > 1) {
        frames.push(reinterpret_cast<uintptr_t>(top) | run_bit);
        frames.push(count << 2 | run_bit);
    }
}

// The run that a walk gathers on its way down: add each node, end the run
// where the chain breaks off (and at the bottom).
struct run_builder {
    frame_stack& frames;
    const expr_node* top = nullptr;
    std::size_t count = 0;

    void add(const expr_node* n) {
        if (count == spine_run) {
            end();
        }
        if (count++ == 0) {
            top = n;
        }
    }
    void end() {
        push_run(frames, top, count);
        count = 0;
    }
};

// Replaces the run on top of the stack by its frames, the lowest node
// last; `first(n)` is the operand that node n takes first.
template <typename First>
void open_run(frame_stack& frames, First first) {
    std::size_t count = frames.back() >> 2;
    frames.pop();
    const auto* n = reinterpret_cast<const expr_node*>(frames.back() & ~run_bit);
    frames.pop();
    for (std::size_t i = 0; i < count; i++) {
        frames.push(reinterpret_cast<uintptr_t>(n));
        n = first(n);
    }
}

// A run of negations, in one node or in several one above the other: how
// many, the operand under it and the run's lowest node.
struct negation_run {
    uint64_t count = 0;
    const expr_node* operand;
    const expr_node* lowest;
};

inline negation_run gather_negations(const expr_node* n) {
    negation_run run{0, n, n};
    while (run.operand->op == uminus) {
        run.count += run.operand->negations();
        run.lowest = run.operand;
        run.operand = run.operand->right();
    }
    return run;
}

// Walks the tree under `root`, calling on the visitor
//   leaf(n)            for a number word,
//   enter(info)        before the first operand of a binary node,
//   between(info)      between the two operands of a binary node,
//   leave(info)        after the last operand,
//   enter_negations(k), leave_negations(k)
//                      before and after the operand of a run of k
//                      negations,
//   weird(n)           for a node of no known kind,
//   subtree(n, parent) (optional) before any operand that is not a word,
//                      and the root (parent null): true when the visitor
//                      has taken the whole subtree itself, which the walk
//                      then skips.
// A visitor with divisor_first takes a division's right operand first; one
// with a done() that turns true ends the walk there.
template <typename Visitor>
void walk_tree(const expr_node* root, frame_stack& frames, Visitor& v) {
    // A frame: the node's address, and in its low bits how many operands
    // are done.
    constexpr uintptr_t stage_bits = 3;
    static_assert(alignof(expr_node) > stage_bits);
    auto frame = [](const expr_node* n) { return reinterpret_cast<uintptr_t>(n); };
    // An operand that is a word is taken at once, with no frame of its
    // own, and so is one that the visitor takes whole (subtree(n) true);
    // false: the operand needs a frame.
    auto take = [&](const expr_node* operand, const expr_node* parent) __attribute__((always_inline)) {
        if (operand->op == num_t) {
            v.leaf(operand);
            return true;
        }
        if constexpr (requires { v.subtree(operand, parent); }) {
            return v.subtree(operand, parent);
        }
        return false;
    };
    auto descend = [&](const expr_node* operand, const expr_node* parent) __attribute__((always_inline)) {
        if (!take(operand, parent)) {
            frames.push(frame(operand));
        }
    };
    frames.clear();
    if (take(root, nullptr)) {
        return;
    }
    frames.push(frame(root));
    while (!frames.empty()) {
        if constexpr (requires { v.done(); }) {
            if (v.done()) {
                return;
            }
        }
        uintptr_t& f = frames.back();
        uintptr_t stage = f & stage_bits;
        const auto* n = reinterpret_cast<const expr_node*>(f & ~stage_bits);
        const operator_info& info = operator_of(n->op);
        switch (info.kind) {
        case word_node:  // never: take() takes every word before it would have a frame
            v.leaf(n);
            frames.pop();
            break;
        case negate_node: {
            // A run of negations takes one frame: the way back walks the
            // run again, so a long run costs no memory.
            negation_run run = gather_negations(n);
            if (stage == 0) {
                v.enter_negations(run.count);
                f += 1;
                descend(run.operand, run.lowest);
            } else {
                v.leave_negations(run.count);
                frames.pop();
            }
            break;
        }
        case arith_node:
        case divide_node:
        case relation_node: {
            // A word operand is taken at once, and the node goes straight
            // on to its next stage.
            bool swapped = Visitor::divisor_first && info.kind == divide_node;
            if (stage == 0) {
                v.enter(info);
                const expr_node* first = swapped ? n->right() : n->left();
                if (!take(first, n)) {
                    f += 1;
                    frames.push(frame(first));
                    break;
                }
                stage = 1;
            }
            if (stage == 1) {
                v.between(info);
                const expr_node* second = swapped ? n->left() : n->right();
                if (!take(second, n)) {
                    f = (f & ~stage_bits) | 2;
                    frames.push(frame(second));
                    break;
                }
            }
            v.leave(info);
            frames.pop();
            break;
        }
        case no_node:
            v.weird(n);
            frames.pop();
            break;
        }
    }
}

}  // namespace kalo
