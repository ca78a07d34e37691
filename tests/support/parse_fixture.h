// Test support: parses a puzzle text in process and keeps the streams, so a
// test can look at the tables the parser filled.
#pragma once

#include <string>

#include "common/common.h"
#include "parse/parse.h"
#include "scan/scan.h"

namespace kalo::testing {

struct parsed {
    std::string out;
    std::string err;
    bool failed = false;
    std::string message;
    int status = 0;
};

// Parses `text`; a fatal error is caught and recorded.  The tables stay as
// the parser left them until the next call.
inline parsed parse_text(const std::string& text) {
    static std::string keep;  // the memory source must outlive the parse
    keep = text;
    parsed r;
    reset_tables();
    stack_release();
    arena_release();
    io_start(&r.out, &r.err);
    input_from_memory(keep.data(), keep.size());
    try {
        parse_input();
    } catch (const fatal_error& e) {
        r.failed = true;
        r.message = e.message;
        r.status = e.status;
    }
    echo_flush();
    io_start(nullptr, nullptr);
    return r;
}

// A fully parenthesised rendering of a tree, with letters left as they are.
inline std::string show_tree(const expr_node* n) {
    switch (n->op) {
    case num_t: return n->text;
    case uminus: return "(-" + show_tree(n->right) + ")";
    case add_t: return "(" + show_tree(n->left) + "+" + show_tree(n->right) + ")";
    case sub_t: return "(" + show_tree(n->left) + "-" + show_tree(n->right) + ")";
    case mul_t: return "(" + show_tree(n->left) + "*" + show_tree(n->right) + ")";
    case div_t: return "(" + show_tree(n->left) + "/" + show_tree(n->right) + ")";
    case mod_t: return "(" + show_tree(n->left) + "%" + show_tree(n->right) + ")";
    case lt_t: return show_tree(n->left) + " < " + show_tree(n->right);
    case eq_t: return show_tree(n->left) + " = " + show_tree(n->right);
    case gt_t: return show_tree(n->left) + " > " + show_tree(n->right);
    case le_t: return show_tree(n->left) + " <= " + show_tree(n->right);
    case ne_t: return show_tree(n->left) + " <> " + show_tree(n->right);
    case ge_t: return show_tree(n->left) + " >= " + show_tree(n->right);
    default: return "?";
    }
}

}  // namespace kalo::testing
