// The parser driver: the LR loop over the parse tables, registering the
// letters of each number word and building the trees of the conditions.
// It never recurses: nesting lives on the parse stack alone.
#include <array>
#include <bit>
#include <cstring>

#include "common/fatal.h"
#include "common/io.h"
#include "parse/parse.h"
#include "parse/parse_testing.h"
#include "scan/scan.h"

namespace kalo {
namespace {

// One parse: where it reads, what it builds, and its stack.
struct parser {
    puzzle& parsed;
    scanner& input;
    arena& nodes;
    parse_stack stack;
    // For each byte of a word: the bit of its letter's place in var_table,
    // new_letter for a letter not seen yet, none for a digit.
    uint16_t letter_bits[256];
    // The flags of the condition being read that are set already (cleared
    // as each condition is completed).
    uint16_t row_flags = 0;
    // The length of the word shifted last.  A shifted word is always
    // reduced to a leaf next, before any other token is shifted.
    std::size_t word_length = 0;

    parser(puzzle& p, scanner& s, arena& a) : parsed(p), input(s), nodes(a) {
        for (int b = 0; b < 256; b++) {
            letter_bits[b] = b >= '0' && b <= '9' ? 0 : new_letter;
        }
        letter_bits[0] = 0;  // never in a word: what a short word's slot holds past it
    }
    static constexpr uint16_t new_letter = 1u << max_vars;
    parser(const parser&) = delete;
    parser& operator=(const parser&) = delete;
    ~parser() { stack_release(stack); }
};

// A node's 12 bytes, from the arena's 4-byte units: every allocation there
// begins on one, so none works out a pad.
inline void* take_node(parser& ps) {
    static_assert(sizeof(expr_node) % arena_unit == 0 && alignof(expr_node) <= arena_unit);
    return arena_alloc_units(ps.nodes, sizeof(expr_node), "Memory error: tree allocation.");
}

// The link from a node at `at` to an operand, in 4-byte units: both lie on
// units of the arena, so the distance is a whole number of them.  False
// when it is further than a link reaches (8 GB): the arena's chunks may lie
// far apart where the host has mapped much memory between them, or where
// the chunk kept from an earlier run lies far from those mapped since.
inline bool link_to(const void* at, const expr_node* operand, int32_t& link) {
    // Subtracted unsigned, which wraps (see expr_node::linked).
    const auto units = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(operand) -
                                                  reinterpret_cast<std::uintptr_t>(at)) >> 2;
    link = static_cast<int32_t>(units);
    return expr_node::fits_link(units);
}

// Writes the node over operands that a link from where it was to be does
// not reach: a bridge to each operand, and the node right after them.  All
// three lie in one chunk once the arena has gone on to a fresh one, so a
// second try always fits.
expr_node* store_far(parser& ps, int16_t op, const expr_node* left, int32_t count, const expr_node* right) {
    for (int attempt = 0; attempt < 2; attempt++) {
        expr_node* to_left = nullptr;
        if (left != nullptr) {
            to_left = static_cast<expr_node*>(take_node(ps));
            to_left->bridge(left);
        }
        auto* to_right = static_cast<expr_node*>(take_node(ps));
        to_right->bridge(right);
        auto* n = static_cast<expr_node*>(take_node(ps));
        int32_t links[2] = {count, 0};
        if ((to_left == nullptr || link_to(n, to_left, links[0])) && link_to(n, to_right, links[1])) {
            n->op = op;
            n->length = 0;
            n->link[0] = links[0];
            n->link[1] = links[1];
            return n;
        }
    }
    fatal("Memory error: tree allocation.", 2);
}

// A node is written once, field by field, with no zeroing first: one over
// two operands made before it, or (`left` null) a negation over one, whose
// left field counts the negations past the first.  An operand out of a
// link's reach is reached through a bridge, and the node is then written
// elsewhere (store_far).
inline expr_node* store_node(parser& ps, expr_node* n, int16_t op, const expr_node* left, int32_t count,
                             const expr_node* right) {
    int32_t links[2] = {count, 0};
    if (!((left == nullptr || link_to(n, left, links[0])) && link_to(n, right, links[1]))) [[unlikely]] {
        return store_far(ps, op, left, count, right);
    }
    n->op = op;
    n->length = 0;
    n->link[0] = links[0];
    n->link[1] = links[1];
    return n;
}
inline expr_node* new_node(parser& ps, int16_t op, const expr_node* left, const expr_node* right) {
    return store_node(ps, static_cast<expr_node*>(take_node(ps)), op, left, 0, right);
}

// A number leaf over the text next_token handed over: a short word's slot
// may be read whole, zero past the word, and a longer one lives in the
// arena as long as the leaf.
inline expr_node* new_leaf(parser& ps, const char* text, std::size_t length) {
    auto* n = static_cast<expr_node*>(take_node(ps));
    static_assert(sizeof n->link == word_in_place && sizeof text <= word_in_place);
    n->op = num_t;
    n->length = static_cast<uint16_t>(length);
    if (length <= word_in_place) [[likely]] {
        std::memcpy(n->link, text, sizeof n->link);
    } else {
        std::memcpy(n->link, &text, sizeof text);  // as expr_node::word reads it
    }
    return n;
}

// A negation over `operand`.  Every node has one parent, linked when the
// parent is made, so a negation node on top of the stack is linked from
// nowhere yet: one more negation over it, or over it in parentheses (which
// prints the same), counts one more in it.
inline expr_node* negation(parser& ps, expr_node* operand) {
    if (operand->op == uminus && operand->add_negation()) {
        return operand;
    }
    return store_node(ps, static_cast<expr_node*>(take_node(ps)), uminus, nullptr, 0, operand);
}

// The column of the parse tables that each token code is looked up in.
constexpr std::array<int16_t, symbol_count> token_columns() {
    std::array<int16_t, symbol_count> columns{};
    for (int16_t code = 0; code < symbol_count; code++) {
        switch (operator_of(code).column) {
        case mulop_column: columns[static_cast<std::size_t>(code)] = mulop; break;
        case relop_column: columns[static_cast<std::size_t>(code)] = relop; break;
        case own_column: columns[static_cast<std::size_t>(code)] = code; break;
        }
    }
    return columns;
}
constexpr std::array<int16_t, symbol_count> column_of = token_columns();

// Enters the letters of a number word in var_table and flags them in the
// row of the condition being read; digits register nothing.  A letter is
// new at most ten times in a run, and a condition's letters are flagged
// once each, so a word whose letters are known and flagged (nearly all of
// them) costs a fixed look at its bytes: a short one, which may be read
// whole and has zero bytes past it, with no branch on each byte.
void register_letters_bytewise(parser& ps, const char* text, std::size_t length);

inline void register_letters(parser& ps, const char* text, std::size_t length) {
    uint32_t bits = 0;
    if (length <= word_in_place) {
        for (std::size_t i = 0; i < word_in_place; i++) {
            bits |= ps.letter_bits[static_cast<uint8_t>(text[i])];
        }
    } else {
        for (std::size_t i = 0; i < length; i++) {
            bits |= ps.letter_bits[static_cast<uint8_t>(text[i])];
        }
    }
    if ((bits & ~static_cast<uint32_t>(ps.row_flags)) != 0) {
        register_letters_bytewise(ps, text, length);
    }
}

// The same byte by byte: new letters enter var_table, and every letter is
// flagged (a condition past the 100th is refused when reduced, and its
// letters flag nothing).
void register_letters_bytewise(parser& ps, const char* text, std::size_t length) {
    puzzle& p = ps.parsed;
    uint8_t* flags = p.cond_count < max_conds ? p.use_table[p.cond_count] : nullptr;
    for (std::size_t i = 0; i < length; i++) {
        auto b = static_cast<uint8_t>(text[i]);
        uint16_t bit = ps.letter_bits[b];
        if (bit == 0) {
            continue;  // a digit
        }
        if (bit == parser::new_letter) {
            if (p.var_count == max_vars) {
                fatal("Error: over 10 variables.", 1);
            }
            p.var_table[p.var_count] = b;
            bit = static_cast<uint16_t>(1u << p.var_count);
            ps.letter_bits[b] = bit;
            p.var_count++;
        }
        if (flags != nullptr) {
            flags[std::countr_zero(bit)] = 1;
            ps.row_flags = static_cast<uint16_t>(ps.row_flags | bit);
        }
    }
}

expr_node* tree_of(const stack_item& item) {
    return static_cast<expr_node*>(item.tree);
}

inline int16_t goto_state(int16_t state, int16_t lhs) {
    int16_t target = goto_targets_by_state.targets[state][lhs];
    if (target == no_target) {
        fatal("Internal error: goto table failure.", 3);
    }
    return target;
}

// A reduction by `rule`: its right side is popped, the node it makes (if
// any) is built, and the item that takes the right side's place is pushed
// in the state the goto table gives.  Returns that state.
int16_t reduce_action(parser& ps, int16_t rule) {
    parse_stack& st = ps.stack;
    stack_item made{};  // the new item, but for its state
    switch (static_cast<grammar_rule>(rule)) {
    case rule_relation: {  // boolean -> expr relop expr; the item keeps the left tree
        const stack_item right = stack_pop(st);
        const stack_item relation = stack_pop(st);
        made = stack_pop(st);
        puzzle& p = ps.parsed;
        if (p.cond_count == max_conds) {
            fatal("Error: over 100 conditions.", 1);
        }
        p.cond_list[p.cond_count] = new_node(ps, relation.value, tree_of(made), tree_of(right));
        p.cond_count++;
        ps.row_flags = 0;
        break;
    }
    case rule_add:
    case rule_subtract:
    case rule_multiply: {  // expr -> expr (+ | - | mulop) expr
        const stack_item right = stack_pop(st);
        const stack_item op = stack_pop(st);
        made = stack_pop(st);
        made.tree = new_node(ps, op.value, tree_of(made), tree_of(right));
        break;
    }
    case rule_group: {  // expr -> ( expr )
        stack_pop(st);
        made = stack_pop(st);
        stack_pop(st);
        break;
    }
    case rule_negate: {  // expr -> - expr
        made = stack_pop(st);
        stack_pop(st);
        made.tree = negation(ps, tree_of(made));
        break;
    }
    case rule_word: {  // expr -> num
        made = stack_pop(st);
        made.tree = new_leaf(ps, static_cast<const char*>(made.tree), ps.word_length);
        break;
    }
    case rule_start:  // (no record reduces by it)
    case rule_program_more:
    case rule_program_one: {  // the right side is dropped
        for (int i = 0; i < rule_table[rule].length; i++) {
            stack_pop(st);
        }
        made = stack_peek(st);
        break;
    }
    }
    made.state = goto_state(stack_peek(st).state, rule_table[rule].lhs);
    stack_push(st, made);
    return made.state;
}

// The shift of the current token to `state`: its item is pushed (a word's
// letters registered), and the next token read.
inline void shift_token(parser& ps, token& current, int16_t state) {
    stack_push(ps.stack, stack_item{state, current.code, 0, current.text});
    if (current.code == num_t) {
        ps.word_length = static_cast<std::size_t>(ps.input.word_length);
        register_letters(ps, current.text, ps.word_length);
    }
    current = next_token(ps.input, ps.nodes);
}

// The LR loop: the action for the top item's state and the current token,
// as the tables give it, one step at a time.  An observer (the tests') is
// shown each step before it is taken.  Users and tests run this same loop.
// (A second loop that fused a shifted word with the steps after it made the
// whole run on an 8 MB sum 1.14 times as fast, side by side, and 1.2 times
// with reductions done in place in the stack's block; no real puzzle is
// that large.)
void run_parser(parser& ps, parse_observer observe) {
    int16_t state = 0;
    token current = next_token(ps.input, ps.nodes);
    for (;;) {
        const action_record action =
            action_cells_by_state.cells[state][column_of[static_cast<std::size_t>(current.code)]];
        if (observe != nullptr) [[unlikely]] {
            const bool has_argument = action.kind == shift_kind || action.kind == reduce_kind;
            observe(parse_trace_step{state, current.code, action.kind, has_argument ? action.argument : int16_t{0}});
        }
        switch (static_cast<action_kind>(action.kind)) {
        case shift_kind:
            state = action.argument;
            shift_token(ps, current, state);
            break;
        case reduce_kind:
            state = reduce_action(ps, action.argument);
            break;
        case accept_kind:
            if (current.code != no_t) {
                fatal("Parsing error.", 2);
            }
            err_text(*ps.input.io, "Thinking...\n");
            return;
        case error_kind:
            fatal("Parsing error.", 2);
        case no_row_kind:
            fatal("Internal error: action table failure.", 3);
        }
    }
}

}  // namespace

void parse_input(puzzle& parsed, scanner& input, arena& nodes) {
    parse_input_observed(parsed, input, nodes, nullptr);
}

void parse_input_observed(puzzle& parsed, scanner& input, arena& nodes, parse_observer observe) {
    parsed = puzzle{};
    parser ps(parsed, input, nodes);
    scan_start(input);
    stack_init(ps.stack);
    stack_push(ps.stack, stack_item{0, 0, 0, nullptr});
    run_parser(ps, observe);
}

}  // namespace kalo
