// The solver: the search plan (the order of letters and the depth at which
// each condition is tested), the depth-first walk over digit assignments,
// the keyboard during the walk and the solution report.
#pragma once

#include <csignal>
#include <cstdint>

#include "common/common.h"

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

// ---- Keyboard --------------------------------------------------------------
//
// The search looks at key_hint at every node, a plain load; only when it is
// set does it ask the keyboard whether a key is really waiting.  The
// terminal sets it when input may have arrived; a scripted keyboard in the
// tests keeps it set.

struct keyboard_device {
    bool (*key_waiting)();
    uint8_t (*read_key)();
};

extern volatile std::sig_atomic_t key_hint;

// Uses `device` for the next searches instead of the terminal; null goes
// back to the terminal.
void keyboard_use(const keyboard_device* device);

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
