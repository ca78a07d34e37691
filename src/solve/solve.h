// The solver: the search plan (the order of letters and the depth at which
// each condition is tested), the depth-first walk over digit assignments,
// the keyboard during the walk and the solution report.
#pragma once

#include <csignal>
#include <cstdint>

#include <vector>

#include "common/common.h"
#include "expr/expr.h"
#include "term/term.h"

namespace kalo {

// Orders cond_list and var_table for the search, fills input_conds,
// ready_table and letter_map.
void plan_search();

// The depth at which the condition at position p of cond_list is tested.
int test_depth(int p);

// Plans, searches, writes the closing line.
void solve();

// One node of the walk at `depth`.
void search(int depth);

// When set before solve, every condition is tested by walking its tree
// with eval_expr instead of its compiled form (tests compare the two).
extern bool reference_tests;

// Nodes of the walk visited by the last search (benchmarks, tests).
extern uint64_t nodes_visited;

// ---- Look-ahead ------------------------------------------------------------
//
// Above a condition's test depth the walk may skip a subtree when no way of
// giving the free digits to the remaining letters can make that condition
// hold.  Only conditions whose 32-bit arithmetic provably never wraps take
// part, so the bounds speak of the very values the tests compute; the set
// of nodes that are visited shrinks, and nothing that is printed changes.

extern bool lookahead_enabled;  // on unless a test or benchmark turns it off

// A term of a linear form on one slot, and the forms the walk keeps up to
// date as digits are given and taken back.
struct slot_term {
    uint32_t value;  // index into walk_forms::value
    uint32_t weight;
};

struct walk_forms {
    std::vector<uint32_t> value;
    std::vector<slot_term> by_slot[max_vars];  // empty until used: a static one allocates nothing before main

    // Registers a form; returns the index of its value.
    uint32_t add(const lin_form& f);
};

// Plans the checks for the conditions in cond_list order; their forms are
// added to `forms`.  Call after plan_search.
void plan_lookahead(walk_forms& forms);

// The number of checks that run at a node of each depth.
extern int lookahead_checks[max_depth + 2];

// True when some condition pending at a node of `depth` cannot hold under
// any completion; `values` are the current form values.  Otherwise clears
// in `next` (a bit for each digit) the digits that letter `depth` cannot
// take in any solution below the node.
bool lookahead_prunes(int depth, const uint32_t* values, unsigned& next);

// ---- Keyboard --------------------------------------------------------------
//
// The search looks at key_hint (term/term.h) at every node, a plain load,
// and at every 2^16th node whatever it holds; only then does it ask the
// keyboard whether a key is really waiting.  The terminal and the ticks set
// it; a scripted keyboard in the tests keeps it set.

struct keyboard_device {
    bool (*key_waiting)();
    uint8_t (*read_key)();
};

// Uses `device` for the next searches instead of the terminal; null goes
// back to the terminal.
void keyboard_use(const keyboard_device* device);

// Whether a search may watch the terminal on standard input; runs made
// inside another program (tests, fuzzing) turn it off.
void keyboard_use_terminal(bool on);

// Sets the terminal up for the search and puts it back afterwards.  When
// standard input is not a terminal, neither touches anything and no key is
// ever waiting.
void keyboard_open();
void keyboard_close();

bool key_waiting();
uint8_t read_key();

// At a node: a waiting key shows the progress and asks whether to abort.
void check_keyboard();
// Reads and discards keys while any is waiting.
void drain_keys();

}  // namespace kalo
