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
    stack_item work;  // the item the actions fill before they push it

    parser(puzzle& p, scanner& s, arena& a) : parsed(p), input(s), nodes(a), current{}, work{} {}
    parser(const parser&) = delete;
    parser& operator=(const parser&) = delete;
    ~parser() { stack_release(stack); }
};

expr_node* new_node(parser& ps, int16_t op, expr_node* left, expr_node* right) {
    auto* n = static_cast<expr_node*>(
        arena_alloc(ps.nodes, sizeof(expr_node), alignof(expr_node), "Memory error: tree allocation."));
    n->op = op;
    n->left = left;
    n->right = right;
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
// row of the condition being read; digits register nothing.
void register_letters(puzzle& p, const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        auto b = static_cast<uint8_t>(*c);
        if (b >= '0' && b <= '9') {
            continue;
        }
        int k = 0;
        while (k < max_vars && p.var_table[k] != 0 && p.var_table[k] != b) {
            k++;
        }
        if (k == max_vars) {
            fatal("Error: over 10 variables.", 1);
        }
        if (p.var_table[k] == 0) {
            p.var_table[k] = b;
            p.var_count++;
        }
        if (p.cond_count < max_conds) {  // a condition past the 100th is refused when reduced
            p.use_table[p.cond_count][k] = 1;
        }
    }
}

void shift_action(parser& ps, int16_t target) {
    ps.work.state = target;
    ps.work.value = ps.current.code;
    ps.work.tree = ps.current.text;
    stack_push(ps.stack, ps.work);
    if (ps.current.code == num_t) {
        register_letters(ps.parsed, ps.current.text);
    }
    ps.current = next_token(ps.input, ps.nodes);
}

expr_node* tree_of(const stack_item& item) {
    return static_cast<expr_node*>(item.tree);
}

void reduce_action(parser& ps, int16_t rule) {
    parse_stack& st = ps.stack;
    switch (rule) {
    case rule_relation: {  // boolean -> expr relop expr
        stack_item right = stack_pop(st);
        stack_item rel = stack_pop(st);
        ps.work = stack_pop(st);
        puzzle& p = ps.parsed;
        if (p.cond_count == max_conds) {
            fatal("Error: over 100 conditions.", 1);
        }
        p.cond_list[p.cond_count] = new_node(ps, rel.value, tree_of(ps.work), tree_of(right));
        p.cond_count++;
        break;
    }
    case rule_add:
    case rule_subtract:
    case rule_multiply: {  // expr -> expr (+ | - | mulop) expr
        stack_item right = stack_pop(st);
        stack_item op = stack_pop(st);
        ps.work = stack_pop(st);
        ps.work.tree = new_node(ps, op.value, tree_of(ps.work), tree_of(right));
        break;
    }
    case rule_group: {  // expr -> ( expr )
        stack_pop(st);
        ps.work = stack_pop(st);
        stack_pop(st);
        break;
    }
    case rule_negate: {  // expr -> - expr
        ps.work = stack_pop(st);
        stack_pop(st);
        ps.work.tree = new_node(ps, uminus, nullptr, tree_of(ps.work));
        break;
    }
    case rule_word: {  // expr -> num
        ps.work = stack_pop(st);
        expr_node* leaf = new_node(ps, ps.work.value, nullptr, nullptr);
        leaf->text = static_cast<const char*>(ps.work.tree);
        ps.work.tree = leaf;
        break;
    }
    default: {  // program rules: the right side is dropped
        for (int i = 0; i < rule_table[rule].length; i++) {
            stack_pop(st);
        }
        ps.work = stack_peek(st);
        break;
    }
    }
    ps.work.state = goto_lookup(stack_peek(st).state, rule_table[rule].lhs);
    stack_push(st, ps.work);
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
    stack_push(ps.stack, stack_item{0, 0, nullptr});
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
