// What only the tests use of the parser: an observer of the LR loop's
// steps, and the parse stack's supply of pieces.
#pragma once

#include <cstdint>

#include "parse/parse.h"

namespace kalo {

// One step of the LR loop, shown before it is taken: the top item's state,
// the current token's code, and the action (its argument 0 for accept and
// error).
struct parse_trace_step {
    int16_t top_state;
    int16_t token_code;
    int16_t kind;
    int16_t argument;
};
using parse_observer = void (*)(const parse_trace_step& step);

// parse_input, with every step of its loop shown to `observe` (null: none).
void parse_input_observed(puzzle& parsed, scanner& input, arena& nodes, parse_observer observe);

// The pieces of every parse stack come from `take` in place of the heap
// (null: the heap again); a null piece is the heap's refusal.  heap_piece
// is the heap's own.
using piece_source = stack_piece* (*)();
void stack_use_pieces(piece_source take);
stack_piece* heap_piece();

// The blocks the stack has taken from its pieces and not given back: those
// in use and the spare above them.
long stack_blocks_taken(const parse_stack& st);

}  // namespace kalo
