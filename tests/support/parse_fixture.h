// Test support: parses a puzzle text in process and keeps the streams, so a
// test can look at the tables the parser filled.
#pragma once

#include <string>

#include "common/arena.h"
#include "common/fatal.h"
#include "common/io.h"
#include "common/tree.h"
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

// What the last parse_text built: the puzzle, and the arena of its trees.
struct parse_state {
    std::string text;  // the memory source must outlive the parse
    arena nodes;
    scanner input;
    puzzle tables;
};

inline parse_state& last_parse() {
    static parse_state state;
    return state;
}

// The tables of the last parse_text; they stay until the next call.
inline puzzle& tables() {
    return last_parse().tables;
}

// Parses `text`; a fatal error is caught and recorded.
inline parsed parse_text(const std::string& text, parse_observer trace = nullptr) {
    parse_state& s = last_parse();
    arena_release(s.nodes);
    s.text = text;
    s.input = scanner{};
    parsed r;
    io_start(&r.out, &r.err);
    input_from_memory(s.input, s.text.data(), s.text.size());
    try {
        parse_input(s.tables, s.input, s.nodes, trace);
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
