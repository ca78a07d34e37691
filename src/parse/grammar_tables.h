// The parse tables of the puzzle grammar, made by tools/grammar/make_parse_tables
// from src/parse/grammar.txt: edit the grammar, never this file (the test
// parse/tables_current makes it again and compares; `make parse-tables`
// writes it).
#pragma once

#include "parse/table_records.h"

namespace kalo {

// The parse tables' own symbols, numbered on from the token codes: the
// column that stands for every symbol a state does not list (`any`), the
// classes, and the nonterminals.
enum grammar_symbol : int16_t {
    any = symbol_count, relop, mulop, program, boolean, expr,
};
inline constexpr int grammar_symbol_count = expr + 1;

// The tables' columns in the grammar file's order (its terminals).
inline constexpr int16_t grammar_columns[] = {no_t, num_t, relop, add_t, sub_t, mulop, left_t, right_t};

// ORDER rule: the grammar's rules by number, as rule_table holds them.
enum grammar_rule : int16_t {
    rule_start,
    rule_program_more,
    rule_program_one,
    rule_relation,
    rule_add,
    rule_subtract,
    rule_multiply,
    rule_group,
    rule_negate,
    rule_word,
};
inline constexpr int rule_count = 10;

// ORDER rule: the length of each rule's right side and its left side (the
// start rule's slot: no record reduces by it, acceptance replaces it).
inline constexpr rule_record rule_table[rule_count] = {
    {0, program},  // rule_start: program -> (start)
    {2, program},  // rule_program_more: program -> boolean program
    {1, program},  // rule_program_one: program -> boolean
    {3, boolean},  // rule_relation: boolean -> expr relop expr
    {3, expr},     // rule_add: expr -> expr add_t expr
    {3, expr},     // rule_subtract: expr -> expr sub_t expr
    {3, expr},     // rule_multiply: expr -> expr mulop expr
    {3, expr},     // rule_group: expr -> left_t expr right_t
    {2, expr},     // rule_negate: expr -> sub_t expr
    {1, expr},     // rule_word: expr -> num_t
};

// Each state's records, the last for `any`; a state is commented with
// its kernel items (what it has just read, before the dot).
//   state, symbol, kind, argument
inline constexpr int action_record_count = 57;
inline constexpr action_record action_table[action_record_count] = {
    // 0: (start) -> . program
    {0, num_t, shift_kind, 6}, {0, sub_t, shift_kind, 5}, {0, left_t, shift_kind, 4},
    {0, any, error_kind, 0},
    // 1: (start) -> program .
    {1, no_t, accept_kind, 0}, {1, any, error_kind, 0},
    // 2: program -> boolean . program
    //    program -> boolean .
    {2, num_t, shift_kind, 6}, {2, sub_t, shift_kind, 5}, {2, left_t, shift_kind, 4},
    {2, any, reduce_kind, 2},
    // 3: boolean -> expr . relop expr
    //    expr -> expr . add_t expr
    //    expr -> expr . sub_t expr
    //    expr -> expr . mulop expr
    {3, relop, shift_kind, 8}, {3, add_t, shift_kind, 9}, {3, sub_t, shift_kind, 10},
    {3, mulop, shift_kind, 11}, {3, any, error_kind, 0},
    // 4: expr -> left_t . expr right_t
    {4, num_t, shift_kind, 6}, {4, sub_t, shift_kind, 5}, {4, left_t, shift_kind, 4},
    {4, any, error_kind, 0},
    // 5: expr -> sub_t . expr
    {5, num_t, shift_kind, 6}, {5, sub_t, shift_kind, 5}, {5, left_t, shift_kind, 4},
    {5, any, error_kind, 0},
    // 6: expr -> num_t .
    {6, any, reduce_kind, 9},
    // 7: program -> boolean program .
    {7, any, reduce_kind, 1},
    // 8: boolean -> expr relop . expr
    {8, num_t, shift_kind, 6}, {8, sub_t, shift_kind, 5}, {8, left_t, shift_kind, 4},
    {8, any, error_kind, 0},
    // 9: expr -> expr add_t . expr
    {9, num_t, shift_kind, 6}, {9, sub_t, shift_kind, 5}, {9, left_t, shift_kind, 4},
    {9, any, error_kind, 0},
    // 10: expr -> expr sub_t . expr
    {10, num_t, shift_kind, 6}, {10, sub_t, shift_kind, 5}, {10, left_t, shift_kind, 4},
    {10, any, error_kind, 0},
    // 11: expr -> expr mulop . expr
    {11, num_t, shift_kind, 6}, {11, sub_t, shift_kind, 5}, {11, left_t, shift_kind, 4},
    {11, any, error_kind, 0},
    // 12: expr -> left_t expr . right_t
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {12, add_t, shift_kind, 9}, {12, sub_t, shift_kind, 10}, {12, mulop, shift_kind, 11},
    {12, right_t, shift_kind, 18}, {12, any, error_kind, 0},
    // 13: expr -> sub_t expr .
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {13, any, reduce_kind, 8},
    // 14: boolean -> expr relop expr .
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {14, add_t, shift_kind, 9}, {14, sub_t, shift_kind, 10}, {14, mulop, shift_kind, 11},
    {14, any, reduce_kind, 3},
    // 15: expr -> expr add_t expr .
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {15, mulop, shift_kind, 11}, {15, any, reduce_kind, 4},
    // 16: expr -> expr sub_t expr .
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {16, mulop, shift_kind, 11}, {16, any, reduce_kind, 5},
    // 17: expr -> expr mulop expr .
    //     expr -> expr . add_t expr
    //     expr -> expr . sub_t expr
    //     expr -> expr . mulop expr
    {17, any, reduce_kind, 6},
    // 18: expr -> left_t expr right_t .
    {18, any, reduce_kind, 7},
};

// Each state's gotos, a row running until a record of another state; the
// last record only ends the last row.
//   state, symbol, target
inline constexpr int goto_record_count = 12;
inline constexpr goto_record goto_table[goto_record_count + 1] = {
    {0, program, 1}, {0, boolean, 2}, {0, expr, 3},
    {2, program, 7}, {2, boolean, 2}, {2, expr, 3},
    {4, expr, 12},
    {5, expr, 13},
    {8, expr, 14},
    {9, expr, 15},
    {10, expr, 16},
    {11, expr, 17},
    {0, no_t, 0},  // ends the last row
};

inline constexpr int parse_state_count = 19;

}  // namespace kalo
