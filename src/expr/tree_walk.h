// The post-order walk over a condition tree that evaluation, printing and
// compiling share (inside the expr module only).  It keeps its own stack of
// frames, so a tree as deep as the input makes it never exhausts the call
// stack, and it takes the operands of each node as operator_table says.
#pragma once

#include <vector>

#include "common/tree.h"
#include "expr/expr.h"

namespace kalo {

// Walks the tree under `root`, calling on the visitor
//   leaf(n)            for a number word,
//   enter(f, info)     before the first operand of a node,
//   between(f, info)   between the two operands of a binary node; false
//                      skips the second operand and ends the node,
//   leave(f, info)     after the last operand,
//   weird(n)           for a node of no known kind.
// The frame `f` is the visitor's for the node's time: it may keep a mark in
// it.  A visitor with divisor_first takes a division's right operand first.
template <typename Visitor>
void walk_tree(const expr_node* root, std::vector<tree_frame>& frames, Visitor& v) {
    frames.clear();
    frames.push_back(tree_frame{root, 0, 0});
    while (!frames.empty()) {
        tree_frame& f = frames.back();
        const expr_node* n = f.node;
        const operator_info& info = operator_of(n->op);
        switch (info.kind) {
        case word_node:
            v.leaf(n);
            frames.pop_back();
            break;
        case negate_node:
            if (f.stage == 0) {
                v.enter(f, info);
                f.stage = 1;
                frames.push_back(tree_frame{n->right, 0, 0});
            } else {
                v.leave(f, info);
                frames.pop_back();
            }
            break;
        case arith_node:
        case divide_node:
        case relation_node: {
            bool swapped = Visitor::divisor_first && info.kind == divide_node;
            if (f.stage == 0) {
                v.enter(f, info);
                f.stage = 1;
                frames.push_back(tree_frame{swapped ? n->right : n->left, 0, 0});
            } else if (f.stage == 1) {
                if (!v.between(f, info)) {
                    frames.pop_back();
                    break;
                }
                f.stage = 2;
                frames.push_back(tree_frame{swapped ? n->left : n->right, 0, 0});
            } else {
                v.leave(f, info);
                frames.pop_back();
            }
            break;
        }
        case no_node:
            v.weird(n);
            frames.pop_back();
            break;
        }
    }
}

}  // namespace kalo
