// Parsing: the segmented LR stack, the grammar's constant parse tables with
// their row indexes, and the parser driver that registers the variables and
// builds one expression tree per condition.
#pragma once

#include <cstdint>

#include "common/common.h"

namespace kalo {

// ---- Parse stack --------------------------------------------------------

struct stack_item {
    int16_t state;
    int16_t value;
    void* tree;  // a shifted word's text, or the root node of an expr item
};

inline constexpr int block_items = 64;

struct stack_block {
    stack_item items[block_items];
    stack_block* prev;
    stack_block* next;  // the spare block above, kept for reuse
};

struct parse_stack_state {
    stack_block* current_block;
    int fill;
};
extern parse_stack_state parse_stack;

void stack_init();
bool stack_empty();
void stack_push(stack_item item);
stack_item stack_pop();
stack_item stack_peek();
// Gives every block back (a run repeated in one process starts clean).
void stack_release();
// Blocks taken from the heap since the program started (tests).
long stack_allocations();

// ---- Grammar and parse tables -------------------------------------------

enum action_kind : int16_t { shift_kind, reduce_kind, accept_kind, error_kind };

struct action_record {
    int16_t state;
    int16_t symbol;
    int16_t kind;
    int16_t argument;
};

struct goto_record {
    int16_t state;
    int16_t symbol;
    int16_t target;
};

inline constexpr int rule_count = 10;
inline constexpr int action_record_count = 57;
inline constexpr int goto_record_count = 12;  // and one terminating record
inline constexpr int row_slots = 56;
inline constexpr int16_t unset_row = -1;

struct rule_record {
    int16_t length;
    int16_t lhs;
};

extern const rule_record rule_table[rule_count];
extern const action_record action_table[action_record_count];
extern const goto_record goto_table[goto_record_count + 1];
extern int16_t action_rows[row_slots];
extern int16_t goto_rows[row_slots];
extern int16_t shift_state;
extern int16_t reduce_rule;

void build_action_rows();
void build_goto_rows();
// The kind of the record for `state` and `symbol`; leaves the target of a
// shift in shift_state and the rule of a reduce in reduce_rule.
int16_t action_lookup(int16_t state, int16_t symbol);
int16_t goto_lookup(int16_t state, int16_t symbol);

// ---- Parser driver -------------------------------------------------------

// Reads the whole puzzle file and fills var_table, var_count, use_table,
// cond_list and cond_count; returns after "Thinking...\n", or ends the run
// through fatal.
void parse_input();

// Observes each action the driver takes (tests); null in normal runs.
struct parse_trace_step {
    int16_t top_state;
    int16_t token_code;
    int16_t kind;
    int16_t argument;
};
using parse_observer = void (*)(const parse_trace_step& step);
extern parse_observer parse_trace;

}  // namespace kalo
