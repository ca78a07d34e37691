// The records of the parse tables, which tools/grammar/make_parse_tables
// writes into grammar_tables.h from the grammar.
#pragma once

#include <cstdint>

#include "common/tree.h"

namespace kalo {

enum action_kind : int16_t { shift_kind, reduce_kind, accept_kind, error_kind, no_row_kind };

// What a state does on a symbol: the kind, and the target of a shift or
// the rule of a reduce as its argument.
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

struct rule_record {
    int16_t length;  // of the right side
    int16_t lhs;
};

}  // namespace kalo
