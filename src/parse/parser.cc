// The parser driver: the LR loop over the parse tables, registering the
// letters of each number word and building the trees of the conditions.
// It never recurses: nesting lives on the parse stack alone.
#include <array>
#include <bit>
#include <cstring>

#include "common/fatal.h"
#include "common/io.h"
#include "parse/parse.h"
#include "scan/scan.h"

namespace kalo {
namespace {

// One parse: where it reads, what it builds, and its stack.
struct parser {
    puzzle& parsed;
    scanner& input;
    arena& nodes;
    parse_stack stack;
    token current;    // the last token read
    // For each byte of a word: the bit of its letter's place in var_table,
    // new_letter for a letter not seen yet, none for a digit.
    uint16_t letter_bits[256];
    // The flags of the condition being read that are set already (cleared
    // as each condition is completed).
    uint16_t row_flags = 0;
    // The length of the word shifted last.  A shifted word is always
    // reduced to a leaf next, before any other token is shifted.
    std::size_t word_length = 0;

    parser(puzzle& p, scanner& s, arena& a) : parsed(p), input(s), nodes(a), current{} {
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
// units of the arena, so the distance is a whole number of them.  An
// operand further away than a link reaches (8 GB of nodes) lies beyond any
// memory a run may take.
inline int32_t link_to(const void* at, const expr_node* operand) {
    // Subtracted unsigned, which wraps (see expr_node::linked).
    const auto units = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(operand) -
                                                  reinterpret_cast<std::uintptr_t>(at)) >> 2;
    if (!expr_node::fits_link(units)) {
        fatal("Memory error: tree allocation.", 2);
    }
    return static_cast<int32_t>(units);
}

// A node is written once, field by field, with no zeroing first: one over
// two operands made before it, or a negation over one, whose left field
// counts the negations past the first.
inline expr_node* store_node(expr_node* n, int16_t op, int32_t left_field, const expr_node* right) {
    const int32_t right_link = link_to(n, right);
    n->op = op;
    n->length = 0;
    n->link[0] = left_field;
    n->link[1] = right_link;
    return n;
}
inline expr_node* new_node(parser& ps, int16_t op, const expr_node* left, const expr_node* right) {
    auto* n = static_cast<expr_node*>(take_node(ps));
    return store_node(n, op, link_to(n, left), right);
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
    return store_node(static_cast<expr_node*>(take_node(ps)), uminus, 0, operand);
}

// The column of the parse tables that each token code is looked up in.
constexpr std::array<int16_t, symbol_count> token_columns() {
    std::array<int16_t, symbol_count> columns{};
    for (int16_t code = 0; code < symbol_count; code++) {
        switch (operator_of(code).column) {
        case mulop_column: columns[static_cast<std::size_t>(code)] = mulop; break;
        case relop_column: columns[static_cast<std::size_t>(code)] = relop; break;
        default: columns[static_cast<std::size_t>(code)] = code; break;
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

// The node that a rule builds from its right side (none for parentheses
// and the program rules), and the effects on the puzzle; `right` is the
// top item, `middle` the one below it and `left` the one below that, as far
// as the rule is long.
[[gnu::always_inline]] inline void* build_rule(parser& ps, int16_t rule, const stack_item& left,
                                               const stack_item& middle, const stack_item& right) {
    switch (rule) {
    case rule_relation: {  // boolean -> expr relop expr; the item keeps the left tree
        puzzle& p = ps.parsed;
        if (p.cond_count == max_conds) {
            fatal("Error: over 100 conditions.", 1);
        }
        p.cond_list[p.cond_count] = new_node(ps, middle.value, tree_of(left), tree_of(right));
        p.cond_count++;
        ps.row_flags = 0;
        return left.tree;
    }
    case rule_add:
    case rule_subtract:
    case rule_multiply:  // expr -> expr (+ | - | mulop) expr
        return new_node(ps, middle.value, tree_of(left), tree_of(right));
    case rule_group:  // expr -> ( expr )
        return middle.tree;
    case rule_negate:  // expr -> - expr
        return negation(ps, tree_of(right));
    case rule_word: {  // expr -> num
        return new_leaf(ps, static_cast<const char*>(right.tree), ps.word_length);
    }
    default:
        return nullptr;
    }
}

// Any reduction, through the stack's own operations.  Returns the state
// pushed.
int16_t reduce_through_stack(parser& ps, int16_t rule) {
    parse_stack& st = ps.stack;
    stack_item work;  // the item that takes the right side's place
    stack_item none{};
    switch (rule) {
    case rule_relation:
    case rule_add:
    case rule_subtract:
    case rule_multiply:
    case rule_group: {
        stack_item right = stack_pop(st);
        stack_item middle = stack_pop(st);
        work = stack_pop(st);
        stack_item& kept = rule == rule_group ? middle : work;
        void* tree = build_rule(ps, rule, work, middle, right);
        work = stack_item{0, kept.value, 0, tree};
        break;
    }
    case rule_negate: {
        work = stack_pop(st);
        stack_pop(st);
        work.tree = build_rule(ps, rule, none, none, work);
        break;
    }
    case rule_word: {
        work = stack_pop(st);
        work.tree = build_rule(ps, rule, none, none, work);
        break;
    }
    default: {  // program rules: the right side is dropped
        for (int i = 0; i < rule_table[rule].length; i++) {
            stack_pop(st);
        }
        work = stack_peek(st);
        break;
    }
    }
    int16_t state = goto_state(stack_peek(st).state, rule_table[rule].lhs);
    stack_push(st, stack_item{state, work.value, 0, work.tree});
    return state;
}

// The k-th item from the top (1 for the top) of a stack whose block holds
// `items` up to `fill` less pending_count, and the rest in `pending`.
template <int pending_count>
[[gnu::always_inline]] inline const stack_item& item_from_top(const stack_item* items, int fill,
                                                              const stack_item* pending, int k) {
    return k <= pending_count ? pending[pending_count - k] : items[fill - k];
}

// A reduction whose right side and the item below it lie in the current
// block is done in place: the new item overwrites the lowest item of the
// right side.  An operator item that counts copies of itself (a run of
// prefix minuses or of "(") loses one copy and stays below the new item.
// The right side's top `pending_count` items may be in `pending` (lowest
// first) in place of the stack, not yet pushed: pushes that would not have
// taken a block, of items that carry no copies.  These return the state
// pushed, or no_target, having changed nothing, when the right side is not
// of that shape.
template <int16_t rule, int pending_count = 0>
[[gnu::always_inline]] inline int16_t reduce_in_place(parser& ps, const stack_item* pending = nullptr) {
    parse_stack& st = ps.stack;
    stack_item* items = st.current_block->items;
    constexpr int16_t lhs = rule_table[rule].lhs;
    constexpr int length = rule_table[rule].length;
    static_assert(length >= 1 && length <= 3 && pending_count < length);
    const int fill = st.fill + pending_count;  // as if the pending items were pushed
    // The items of the right side but its first carry no copies; only "("
    // and a prefix minus, the first item of their rules, may.
    for (int k = 1; k < length; k++) {
        if (fill < k + 1 || item_from_top<pending_count>(items, fill, pending, k).repeat != 0) {
            return no_target;
        }
    }
    if (fill < length) {
        return no_target;
    }
    const int lowest_at = fill - length;  // on the stack, as pending_count < length
    int at = lowest_at;                   // where the new item goes
    if (items[lowest_at].repeat != 0) {
        if constexpr (rule != rule_group && rule != rule_negate) {
            return no_target;
        }
        at++;
    }
    if (at == 0) {
        return no_target;  // the item below lies in the block below
    }
    stack_item none{};
    const stack_item& right = item_from_top<pending_count>(items, fill, pending, 1);
    const stack_item& middle = length >= 2 ? item_from_top<pending_count>(items, fill, pending, 2) : none;
    const stack_item& left = length == 3 ? items[lowest_at] : none;
    // The item that the new one is made from: the inner expression of
    // parentheses, the operand of a negation or the word, else the left one.
    const stack_item& kept = rule == rule_group ? middle : length == 3 ? left : right;
    void* tree = build_rule(ps, rule, left, middle, right);
    if (at != lowest_at) {
        items[lowest_at].repeat--;
    }
    int16_t state = goto_state(items[at - 1].state, lhs);
    // The value is read only now, from the item itself: a copy kept in a
    // register across the node's allocation would be spilled as 16 bits
    // and read back wider, which stalls.
    items[at] = stack_item{state, kept.value, 0, tree};
    st.fill = at + 1;
    return state;
}

// Any reduction: in place when it can be, else through the stack's
// operations (a block boundary, the program rules).  Returns the state
// pushed.
[[gnu::always_inline]] inline int16_t reduce_action(parser& ps, int16_t rule) {
    int16_t state = no_target;
    switch (rule) {
    case rule_word: state = reduce_in_place<rule_word>(ps); break;
    case rule_add: state = reduce_in_place<rule_add>(ps); break;
    case rule_subtract: state = reduce_in_place<rule_subtract>(ps); break;
    case rule_multiply: state = reduce_in_place<rule_multiply>(ps); break;
    case rule_relation: state = reduce_in_place<rule_relation>(ps); break;
    case rule_group: state = reduce_in_place<rule_group>(ps); break;
    case rule_negate: state = reduce_in_place<rule_negate>(ps); break;
    default: break;
    }
    if (state == no_target) {
        state = reduce_through_stack(ps, rule);
    }
    return state;
}

// A reduction by `rule` whose top item is `top`, not yet pushed, done in
// place; no_target, having changed nothing, where it cannot be.  Only a
// rule whose right side ends in an expr.
inline int16_t reduce_with_top(parser& ps, int16_t rule, const stack_item& top) {
    if (rule == rule_add) {  // the most common by far, without a jump through a table
        return reduce_in_place<rule_add, 1>(ps, &top);
    }
    switch (rule) {
    case rule_subtract: return reduce_in_place<rule_subtract, 1>(ps, &top);
    case rule_multiply: return reduce_in_place<rule_multiply, 1>(ps, &top);
    case rule_relation: return reduce_in_place<rule_relation, 1>(ps, &top);
    case rule_negate: return reduce_in_place<rule_negate, 1>(ps, &top);
    default: return no_target;
    }
}

// A rule of three items (expr, operator, expr) over the top item, the
// operator `op` not pushed and the leaf `right` just made, done in place:
// the top has a tree, so it counts no copies, and the new item takes its
// place.  no_target, having changed nothing, where the item below the top
// lies in the block below.
template <int16_t rule>
[[gnu::always_inline]] inline int16_t reduce_over_top(parser& ps, int16_t op, expr_node* right) {
    static_assert(rule_table[rule].length == 3);
    parse_stack& st = ps.stack;
    stack_item* items = st.current_block->items;
    const int at = st.fill - 1;
    if (at <= 0) {
        return no_target;
    }
    const stack_item& left = items[at];
    void* tree = build_rule(ps, rule, left, stack_item{0, op, 0, nullptr}, stack_item{0, num_t, 0, right});
    const int16_t state = goto_state(items[at - 1].state, rule_table[rule].lhs);
    items[at] = stack_item{state, left.value, 0, tree};
    return state;
}
[[gnu::always_inline]] inline int16_t reduce_over_top(parser& ps, int16_t rule, int16_t op, expr_node* right) {
    if (rule == rule_add) {  // the most common by far, without a jump through a table
        return reduce_over_top<rule_add>(ps, op, right);
    }
    switch (rule) {
    case rule_subtract: return reduce_over_top<rule_subtract>(ps, op, right);
    case rule_multiply: return reduce_over_top<rule_multiply>(ps, op, right);
    case rule_relation: return reduce_over_top<rule_relation>(ps, op, right);
    default: return no_target;
    }
}

// The action for `state` and the token `code`.
inline action_record action_for(int16_t state, int16_t code) {
    return action_cells_by_state.cells[state][column_of[static_cast<std::size_t>(code)]];
}

// The actions that end the loop: acceptance returns, the others end the run.
void end_of_parse(const action_record& action, const token& current) {
    switch (action.kind) {
    case accept_kind:
        if (current.code != no_t) {
            fatal("Parsing error.", 2);
        }
        return;  // parse_input says "Thinking..."
    case error_kind:
        fatal("Parsing error.", 2);
    default:
        fatal("Internal error: action table failure.", 3);
    }
}

// The shift of the current token as the tables give it: its item is
// pushed (a word's letters registered), and the next token read.
[[gnu::noinline]] void shift_token(parser& ps, token& current, int16_t state) {
    stack_push(ps.stack, stack_item{state, current.code, 0, current.text});
    if (current.code == num_t) {
        ps.word_length = static_cast<std::size_t>(ps.input.word_length);
        register_letters(ps, current.text, ps.word_length);
    }
    current = next_token(ps.input, ps.nodes);
}

// The LR loop with an observer: every step is reported before it is taken,
// and each is taken as the tables give it.
[[gnu::noinline]] void run_traced(parser& ps, parse_observer trace) {
    int16_t state = 0;
    token current = next_token(ps.input, ps.nodes);
    action_record action = action_for(state, current.code);
    for (;;) {
        int16_t arg = action.kind == shift_kind || action.kind == reduce_kind ? action.argument : 0;
        trace(parse_trace_step{state, current.code, action.kind, arg});
        if (action.kind == shift_kind) {
            state = action.argument;
            shift_token(ps, current, state);
        } else if (action.kind == reduce_kind) {
            state = reduce_action(ps, action.argument);
        } else {
            end_of_parse(action, current);
            return;
        }
        action = action_for(state, current.code);
    }
}

// A word in `current`, shifted in state `below` by `action`, taken at once
// with the token after it (its item pushed only when it must be): once the
// next token is read, its word step (word_steps_by_state) says whether the
// tables reduce it to a leaf whatever follows, and what they do next with
// the leaf's item; a reduction that the leaf's item tops is done in place
// without pushing it.  With op_pending, `op`, the operator item shifted
// just before the word, is not pushed yet either, and may never be.  Every
// effect comes in the order of the steps taken one by one: the letters,
// the next token, the leaf, the node over it.  The caller makes sure that
// no push here takes a block.
template <bool op_pending>
[[gnu::always_inline]] inline void take_word(parser& ps, token& current, int16_t below, int16_t& state,
                                             action_record& action, const stack_item& op) {
    state = action.argument;
    const char* text = current.text;
    const auto length = static_cast<std::size_t>(ps.input.word_length);
    register_letters(ps, text, length);
    current = next_token(ps.input, ps.nodes);
    const int16_t column = column_of[static_cast<std::size_t>(current.code)];
    const word_step step = word_steps_by_state.steps[below][column];
    if (step.target == no_target) {
        if constexpr (op_pending) {
            stack_push(ps.stack, op);
        }
        stack_push(ps.stack, stack_item{state, num_t, 0, const_cast<char*>(text)});
        ps.word_length = length;  // for its leaf, made when the tables reduce it
        action = action_cells_by_state.cells[state][column];
        return;
    }
    expr_node* leaf = new_leaf(ps, text, length);
    if (step.kind == reduce_kind) {
        const int16_t reduced = op_pending ? reduce_over_top(ps, step.argument, op.value, leaf)
                                           : reduce_with_top(ps, step.argument, stack_item{step.target, num_t, 0, leaf});
        if (reduced != no_target) {
            state = reduced;
            action = action_cells_by_state.cells[state][column];
            return;
        }
    }
    if constexpr (op_pending) {
        stack_push(ps.stack, op);
    }
    state = step.target;
    stack_push(ps.stack, stack_item{state, num_t, 0, leaf});
    action = action_record{state, 0, step.kind, step.argument};
}

// The LR loop without one.  The top item's state, the current token and
// the action for them live in locals.  The shift of an operator is the
// common step, and a word follows it most of the time.  Where the
// operator's push would take no block (the only effect a push may have
// beyond the stack), it waits until the next token is read; when that is a
// word to shift and the operator counts in no item (the top has a tree),
// both go the way of take_word.
[[gnu::noinline]] void run_untraced(parser& ps) {
    int16_t state = 0;
    token current = next_token(ps.input, ps.nodes);
    action_record action = action_for(state, current.code);
    const stack_item none{};
    for (;;) {
        if (action.kind == reduce_kind) [[unlikely]] {  // most reductions are taken with a word
            state = reduce_action(ps, action.argument);
            action = action_for(state, current.code);
            continue;
        }
        if (action.kind != shift_kind) {
            end_of_parse(action, current);
            return;
        }
        const parse_stack& st = ps.stack;
        if (current.code != num_t) {
            state = action.argument;
            const stack_item op{state, current.code, 0, nullptr};
            // Where the push takes no block, it waits for the next token.
            const bool in_block = static_cast<unsigned>(st.fill - 1) < static_cast<unsigned>(block_items - 3);
            if (!in_block) {
                stack_push(ps.stack, op);
            }
            current = next_token(ps.input, ps.nodes);
            action = action_for(state, current.code);
            if (in_block) {
                if (action.kind == shift_kind && current.code == num_t &&
                    st.current_block->items[st.fill - 1].tree != nullptr) {
                    take_word<true>(ps, current, state, state, action, op);
                    continue;
                }
                stack_push(ps.stack, op);
            }
            if (action.kind != shift_kind || current.code != num_t) {
                continue;
            }
        }
        if (st.fill >= block_items - 1) {
            state = action.argument;
            shift_token(ps, current, state);
            action = action_for(state, current.code);
            continue;
        }
        take_word<false>(ps, current, state, state, action, none);
    }
}

}  // namespace

void parse_input(puzzle& parsed, scanner& input, arena& nodes, parse_observer trace) {
    parsed = puzzle{};
    parser ps(parsed, input, nodes);
    scan_start(input);
    stack_init(ps.stack);
    stack_push(ps.stack, stack_item{0, 0, 0, nullptr});
    if (trace != nullptr) {
        run_traced(ps, trace);
    } else {
        run_untraced(ps);
    }
    err_text(*input.io, "Thinking...\n");
}

}  // namespace kalo
