// What only the tests, the fuzz targets and the benchmarks use of the
// solver: a scripted keyboard in place of the terminal, switches that
// compare the walk's mechanisms with each other, and what a walk did.
#pragma once

#include <cstdint>

#include "solve/solve.h"

namespace kalo {

struct keyboard_device {
    bool (*key_waiting)();
    uint8_t (*read_key)();
};

// Uses `device` for the next searches instead of the terminal; null goes
// back to the terminal.
void keyboard_use(const keyboard_device* device);

// The digit slots of the walk whose check_keyboard runs, so that a scripted
// keyboard can tell where the walk is.
const int16_t* keyboard_asking_slots();

// Switches for the next searches.  The defaults are what every run does;
// the others print the same bytes by other ways, which the tests compare
// and the benchmarks time.
struct solve_switches {
    bool reference_tests = false;   // test every condition by walking its tree
    bool lookahead = true;          // off: the plain walk, which tests each condition at its depth only
    bool equation_rules = true;     // off: the look-ahead's bounds alone, without equations' columns
    bool tries = true;              // off: no equation follows the trie of its solutions
    bool hand_off_at_once = false;  // the parallel walk hands out from its first subtree on
};

// What the last search did.
struct walk_record {
    uint64_t nodes_visited = 0;
    uint64_t checks_run = 0;           // look-ahead checks run, over every node of every thread
    bool handed_off = false;           // the rest of the walk went to threads
    uint64_t nodes_before_hand_off = 0;  // the nodes visited before that
    uint32_t tries_made = 0;           // equations' tries made during the walk, over every thread
};

// Uses `switches` for the next searches (null: the defaults) and leaves
// what each one did in `record` (null: nowhere), until called again.
void solve_testing_use(const solve_switches* switches, walk_record* record);

}  // namespace kalo
