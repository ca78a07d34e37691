// Test support: parses a puzzle text in process and keeps the streams, so a
// test can look at the tables the parser filled.
#pragma once

#include <string>

#include "common/arena.h"
#include "common/fatal.h"
#include "common/io.h"
#include "common/tree.h"
#include "parse/parse.h"
#include "parse/parse_testing.h"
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

// Parses `text`, each step of the loop shown to `observe` if given; a
// fatal error is caught and recorded.
inline parsed parse_text(const std::string& text, parse_observer observe = nullptr) {
    parse_state& s = last_parse();
    arena_release(s.nodes);
    s.text = text;
    s.input = scanner{};
    parsed r;
    run_io io;
    io_start(io, &r.out, &r.err);
    s.input.io = &io;
    input_from_memory(s.input, s.text.data(), s.text.size());
    try {
        if (observe != nullptr) {
            parse_input_observed(s.tables, s.input, s.nodes, observe);
        } else {
            parse_input(s.tables, s.input, s.nodes);
        }
    } catch (const fatal_error& e) {
        r.failed = true;
        r.message = e.message;
        r.status = e.status;
    }
    echo_flush(io);
    s.input.io = nullptr;
    return r;
}

// A fully parenthesised rendering of a tree, with letters left as they are.
inline std::string show_tree(const expr_node* n) {
    const operator_info& info = operator_of(n->op);
    std::string s;
    switch (info.kind) {
    case word_node: s.append(n->word(), n->length); break;
    case negate_node:  // a node of k negations as k of them
        for (uint32_t k = 0; k < n->negations(); k++) {
            s += "(-";
        }
        s += show_tree(n->right());
        s.append(n->negations(), ')');
        break;
    case arith_node:
    case divide_node:
        s += '(';
        s += show_tree(n->left());
        s += info.spelling;
        s += show_tree(n->right());
        s += ')';
        break;
    case relation_node:
        s += show_tree(n->left());
        s += ' ';
        s += info.spelling;
        s += ' ';
        s += show_tree(n->right());
        break;
    case no_node: s += '?'; break;
    }
    return s;
}

}  // namespace kalo::testing
