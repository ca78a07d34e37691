// Parsing: the segmented LR stack, the grammar's constant parse tables with
// their row indexes, and the parser driver that registers the variables and
// builds one expression tree per condition.
#pragma once

#include <bit>
#include <cstdint>

#include "common/arena.h"
#include "common/tree.h"
#include "parse/grammar_tables.h"
#include "scan/scan.h"

namespace kalo {

// ---- Parse stack --------------------------------------------------------

struct stack_item {
    int16_t state;
    int16_t value;
    uint32_t repeat;  // on the stack: copies of an item with no tree just below it
    void* tree;       // a shifted word's text, or the root node of an expr item
};

inline constexpr int block_items = 64;

struct stack_block {
    stack_item items[block_items];
    stack_block* prev;
    stack_block* next;  // the spare block above, kept for reuse
};

// The blocks come from pieces of blocks_per_piece taken from the heap.
// The stack takes and gives back blocks in the order of a stack (the block
// given back is always the last one taken), so a piece hands its blocks out
// in turn and takes them back the same way; a piece left empty is kept as
// the spare piece, and an empty piece beyond that goes back to the heap.
// A deep nesting makes one call to the heap per piece, and a depth that
// swings across the end of a piece makes none.
inline constexpr int blocks_per_piece = 64;
struct stack_piece;

struct parse_stack {
    stack_block* current_block = nullptr;
    int fill = 0;
    stack_piece* last_piece = nullptr;   // the piece blocks are taken from
    int piece_used = blocks_per_piece;   // its blocks in use
    stack_piece* spare_piece = nullptr;  // an empty piece kept for reuse
};

void stack_init(parse_stack& st);
bool stack_empty(const parse_stack& st);
// The ways through a block boundary (and the errors), out of line.
void stack_push_block(parse_stack& st);
stack_item stack_pop_block(parse_stack& st);
stack_item stack_peek_block(const parse_stack& st);

// Within a block, a push, pop or peek is a store or a load.  A push of an
// item with no tree (an operator or parenthesis) equal to the top is
// counted in it, up to four in one: a run of prefix minuses or of "(" takes
// a quarter of the memory, and endless input still meets the memory limit.
inline constexpr uint32_t max_repeat = 3;

inline void stack_push(parse_stack& st, stack_item item) {
    if (item.tree == nullptr && st.fill > 0) {
        stack_item& top = st.current_block->items[st.fill - 1];
        if (top.tree == nullptr && top.state == item.state && top.value == item.value &&
            top.repeat < max_repeat) {
            top.repeat++;
            return;
        }
    }
    item.repeat = 0;
    st.current_block->items[st.fill] = item;
    if (++st.fill == block_items) {
        stack_push_block(st);
    }
}
inline stack_item stack_pop(parse_stack& st) {
    if (st.fill > 0) {
        stack_item& top = st.current_block->items[st.fill - 1];
        if (top.repeat > 0) {
            top.repeat--;
            return stack_item{top.state, top.value, 0, nullptr};
        }
        st.fill--;
        return top;
    }
    return stack_pop_block(st);
}
inline stack_item stack_peek(const parse_stack& st) {
    if (st.fill > 0) {
        stack_item top = st.current_block->items[st.fill - 1];
        top.repeat = 0;
        return top;
    }
    return stack_peek_block(st);
}

// Gives every piece back to the heap; the stack is as new.
void stack_release(parse_stack& st);

// ---- Grammar and parse tables -------------------------------------------

// grammar_tables.h, made from grammar.txt, holds the grammar's symbols
// (`grammar_symbol`), its named rules (`grammar_rule`, `rule_table`) and the
// compressed action and goto tables.
inline constexpr int row_slots = 56;  // states a row index has room for
static_assert(parse_state_count <= row_slots);

// The record for `state` and `symbol`: its kind, and the target of a shift
// or the rule of a reduce as its argument.
action_record action_lookup(int16_t state, int16_t symbol);
int16_t goto_lookup(int16_t state, int16_t symbol);

// The same tables spread out by state and symbol, for the parser's loop: the
// record a search of the state's row stops at (no_row_kind for a state with
// no row), and the goto target (no_target where the row has none).  Every
// state that a shift or a goto leads to is below row_slots.  A row has
// room for column_slots symbols, a power of two, so that a look-up is a
// shift and an add; the columns past the symbols are never read.
inline constexpr int column_slots = 32;
static_assert(grammar_symbol_count <= column_slots && std::has_single_bit(unsigned{column_slots}));
struct action_matrix {
    action_record cells[row_slots][column_slots];
};
inline constexpr int16_t no_target = -1;
struct goto_matrix {
    int16_t targets[row_slots][column_slots];
};
extern const action_matrix action_cells_by_state;
extern const goto_matrix goto_targets_by_state;

// ---- Parser driver -------------------------------------------------------

// Reads the whole puzzle file from `input` into `parsed`, which starts
// empty; the words and trees go into `nodes`.  Returns after
// "Thinking...\n", or ends the run through fatal.
void parse_input(puzzle& parsed, scanner& input, arena& nodes);

}  // namespace kalo
