// The LR automaton of the puzzle grammar, as grammar_tables.h holds it
// compressed: each state lists only the symbols that matter to it and ends
// with one `any` record that stands for all the others.  At compile time
// each state's first record is found (its row index), and the tables are
// spread out from it by state and symbol, for the parser's lookups in one
// step.
#include <array>
#include <cstddef>

#include "common/fatal.h"
#include "parse/parse.h"

namespace kalo {

namespace {

constexpr int16_t unset_row = -1;

// A state's row starts at its first record.
template <typename Record>
constexpr std::array<int16_t, row_slots> first_records(const Record* table, int count) {
    std::array<int16_t, row_slots> rows{};
    for (int16_t& row : rows) {
        row = unset_row;
    }
    for (int i = 0; i < count; i++) {
        int16_t& row = rows[static_cast<std::size_t>(table[i].state)];
        if (row == unset_row) {
            row = static_cast<int16_t>(i);
        }
    }
    return rows;
}

constexpr std::array<int16_t, row_slots> action_rows = first_records(action_table, action_record_count);
constexpr std::array<int16_t, row_slots> goto_rows = first_records(goto_table, goto_record_count);

// The same tables spread out for lookup in one step: for every state with a
// row and every symbol, the record a search of the row would stop at (for
// a goto, unset_row where the row has none).  A symbol outside the table
// takes the `any` record of the row, as the search would.
using dense_rows = std::array<std::array<int16_t, grammar_symbol_count>, row_slots>;

constexpr dense_rows dense_actions() {
    dense_rows d{};
    for (int state = 0; state < row_slots; state++) {
        for (int symbol = 0; symbol < grammar_symbol_count; symbol++) {
            int i = action_rows[static_cast<std::size_t>(state)];
            if (i != unset_row) {
                while (action_table[i].symbol != symbol && action_table[i].symbol != any) {
                    i++;
                }
            }
            d[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)] = static_cast<int16_t>(i);
        }
    }
    return d;
}

constexpr dense_rows dense_gotos() {
    dense_rows d{};
    for (int state = 0; state < row_slots; state++) {
        for (int symbol = 0; symbol < grammar_symbol_count; symbol++) {
            int16_t found = unset_row;
            int i = goto_rows[static_cast<std::size_t>(state)];
            if (i != unset_row) {
                for (; goto_table[i].state == state; i++) {
                    if (goto_table[i].symbol == symbol) {
                        found = static_cast<int16_t>(i);
                        break;
                    }
                }
            }
            d[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)] = found;
        }
    }
    return d;
}

constexpr dense_rows action_cells = dense_actions();
constexpr dense_rows goto_cells = dense_gotos();
// The records themselves by state and symbol; a state with no row gets a
// record of no_row_kind.
constexpr action_matrix spread_actions() {
    action_matrix m{};
    for (int state = 0; state < row_slots; state++) {
        for (int symbol = 0; symbol < grammar_symbol_count; symbol++) {
            int16_t i = action_cells[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)];
            m.cells[state][symbol] = i == unset_row
                                         ? action_record{static_cast<int16_t>(state), static_cast<int16_t>(symbol),
                                                         no_row_kind, 0}
                                         : action_table[i];
        }
    }
    return m;
}

constexpr goto_matrix spread_gotos() {
    goto_matrix m{};
    for (int state = 0; state < row_slots; state++) {
        for (int symbol = 0; symbol < grammar_symbol_count; symbol++) {
            int16_t i = goto_cells[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)];
            m.targets[state][symbol] = i == unset_row ? no_target : goto_table[i].target;
        }
    }
    return m;
}

// Every state the tables reach has a row of each matrix, and every
// action is of a kind the parser's loop knows and reduces by a rule it
// knows.
constexpr bool tables_consistent(int limit) {
    for (const action_record& r : action_table) {
        if (r.state >= limit || (r.kind == shift_kind && r.argument >= limit)) {
            return false;
        }
        if (r.kind != shift_kind && r.kind != reduce_kind && r.kind != accept_kind && r.kind != error_kind) {
            return false;
        }
        if (r.kind == reduce_kind && (r.argument < 0 || r.argument >= rule_count)) {
            return false;
        }
    }
    for (const goto_record& r : goto_table) {
        if (r.target >= limit) {
            return false;
        }
    }
    return true;
}
static_assert(tables_consistent(row_slots));

}  // namespace

constexpr action_matrix action_cells_by_state = spread_actions();
constexpr goto_matrix goto_targets_by_state = spread_gotos();

action_record action_lookup(int16_t state, int16_t symbol) {
    if (state < 0 || state >= row_slots || action_rows[static_cast<std::size_t>(state)] == unset_row) {
        fatal("Internal error: action table failure.", 3);
    }
    if (symbol < 0 || symbol >= grammar_symbol_count) {
        int i = action_rows[static_cast<std::size_t>(state)];
        while (action_table[i].symbol != any) {
            i++;
        }
        return action_table[i];
    }
    return action_table[action_cells[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)]];
}

int16_t goto_lookup(int16_t state, int16_t symbol) {
    if (state < 0 || state >= row_slots || symbol < 0 || symbol >= grammar_symbol_count) {
        fatal("Internal error: goto table failure.", 3);
    }
    int16_t target = goto_targets_by_state.targets[state][symbol];
    if (target == no_target) {
        fatal("Internal error: goto table failure.", 3);
    }
    return target;
}

}  // namespace kalo
