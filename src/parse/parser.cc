// The parser driver: the LR loop over the parse tables, registering the
// letters of each number word and building the trees of the conditions.
// It never recurses: nesting lives on the parse stack alone.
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
    uint8_t slot_of[256] = {};  // a letter's place in var_table, plus one
    // The length of the word shifted last.  A shifted word is always
    // reduced to a leaf next, before any other token is shifted.
    std::size_t word_length = 0;

    parser(puzzle& p, scanner& s, arena& a) : parsed(p), input(s), nodes(a), current{} {}
    parser(const parser&) = delete;
    parser& operator=(const parser&) = delete;
    ~parser() { stack_release(stack); }
};

expr_node* new_node(parser& ps, int16_t op) {
    auto* n = static_cast<expr_node*>(
        arena_alloc(ps.nodes, sizeof(expr_node), alignof(expr_node), "Memory error: tree allocation."));
    *n = expr_node{};
    n->op = op;
    return n;
}

// A node over operands made before it.  An operand further away than a
// link reaches (8 GB of nodes) lies beyond any memory a run may take.
expr_node* new_node(parser& ps, int16_t op, const expr_node* left, const expr_node* right) {
    expr_node* n = new_node(ps, op);
    if ((left != nullptr && !n->set_left(left)) || !n->set_right(right)) {
        fatal("Memory error: tree allocation.", 2);
    }
    return n;
}

// The column of the parse tables that a token is looked up in.
int16_t lookup_symbol(int16_t code) {
    switch (operator_of(code).column) {
    case mulop_column: return mulop;
    case relop_column: return relop;
    default: return code;
    }
}

// Enters the letters of a number word in var_table and flags them in the
// row of the condition being read; digits register nothing.  `slot_of`
// holds each letter's place in var_table plus one (0: not seen yet).  Returns
// the length of the word.
std::size_t register_letters(puzzle& p, uint8_t* slot_of, const char* text) {
    const char* c = text;
    for (; *c != '\0'; c++) {
        auto b = static_cast<uint8_t>(*c);
        if (b >= '0' && b <= '9') {
            continue;
        }
        int k = slot_of[b] - 1;
        if (k < 0) {
            if (p.var_count == max_vars) {
                fatal("Error: over 10 variables.", 1);
            }
            k = p.var_count;
            p.var_table[k] = b;
            p.var_count++;
            slot_of[b] = static_cast<uint8_t>(k + 1);
        }
        if (p.cond_count < max_conds) {  // a condition past the 100th is refused when reduced
            p.use_table[p.cond_count][k] = 1;
        }
    }
    return static_cast<std::size_t>(c - text);
}

void shift_action(parser& ps, int16_t target) {
    stack_push(ps.stack, stack_item{target, ps.current.code, 0, ps.current.text});
    if (ps.current.code == num_t) {
        ps.word_length = register_letters(ps.parsed, ps.slot_of, ps.current.text);
    }
    ps.current = next_token(ps.input, ps.nodes);
}

expr_node* tree_of(const stack_item& item) {
    return static_cast<expr_node*>(item.tree);
}

void reduce_action(parser& ps, int16_t rule) {
    parse_stack& st = ps.stack;
    stack_item work;  // the item that takes the right side's place
    switch (rule) {
    case rule_relation: {  // boolean -> expr relop expr
        stack_item right = stack_pop(st);
        stack_item rel = stack_pop(st);
        work = stack_pop(st);
        puzzle& p = ps.parsed;
        if (p.cond_count == max_conds) {
            fatal("Error: over 100 conditions.", 1);
        }
        p.cond_list[p.cond_count] = new_node(ps, rel.value, tree_of(work), tree_of(right));
        p.cond_count++;
        break;
    }
    case rule_add:
    case rule_subtract:
    case rule_multiply: {  // expr -> expr (+ | - | mulop) expr
        stack_item right = stack_pop(st);
        stack_item op = stack_pop(st);
        work = stack_pop(st);
        work.tree = new_node(ps, op.value, tree_of(work), tree_of(right));
        break;
    }
    case rule_group: {  // expr -> ( expr )
        stack_pop(st);
        work = stack_pop(st);
        stack_pop(st);
        break;
    }
    case rule_negate: {  // expr -> - expr
        work = stack_pop(st);
        stack_pop(st);
        work.tree = new_node(ps, uminus, nullptr, tree_of(work));
        break;
    }
    case rule_word: {  // expr -> num
        work = stack_pop(st);
        expr_node* leaf = new_node(ps, work.value);
        const auto* text = static_cast<const char*>(work.tree);
        leaf->set_word(text, ps.word_length);
        work.tree = leaf;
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
    // Built whole for the push: a store of one field and then a load of the
    // whole item would stall.
    int16_t state = goto_lookup(stack_peek(st).state, rule_table[rule].lhs);
    stack_push(st, stack_item{state, work.value, 0, work.tree});
}

[[noreturn]] void error_action() {
    fatal("Parsing error.", 2);
}

void accept_action(const parser& ps) {
    if (ps.current.code != no_t) {
        fatal("Parsing error.", 2);
    }
    err_text("Thinking...\n");
}

}  // namespace

void parse_input(puzzle& parsed, scanner& input, arena& nodes, parse_observer trace) {
    parsed = puzzle{};
    parser ps(parsed, input, nodes);
    scan_start(input);
    stack_init(ps.stack);
    stack_push(ps.stack, stack_item{0, 0, 0, nullptr});
    ps.current = next_token(input, nodes);
    for (;;) {
        stack_item top = stack_peek(ps.stack);
        action_record action = action_lookup(top.state, lookup_symbol(ps.current.code));
        if (trace != nullptr) {
            int16_t arg = action.kind == shift_kind || action.kind == reduce_kind ? action.argument : 0;
            trace(parse_trace_step{top.state, ps.current.code, action.kind, arg});
        }
        switch (action.kind) {
        case shift_kind:
            shift_action(ps, action.argument);
            break;
        case reduce_kind:
            reduce_action(ps, action.argument);
            break;
        case accept_kind:
            accept_action(ps);
            return;
        default:
            error_action();
        }
    }
}

}  // namespace kalo
