// The parser driver: the LR loop over the parse tables, registering the
// letters of each number word and building the trees of the conditions.
// It never recurses: nesting lives on the parse stack alone.
#include <cstring>

#include "parse/parse.h"
#include "scan/scan.h"

namespace kalo {

parse_observer parse_trace = nullptr;

namespace {

token current;     // the last token read
stack_item work;   // the item the actions fill before they push it

expr_node* new_node(int16_t op, expr_node* left, expr_node* right) {
    auto* n = static_cast<expr_node*>(
        arena_alloc(sizeof(expr_node), alignof(expr_node), "Memory error: tree allocation."));
    n->op = op;
    n->left = left;
    n->right = right;
    return n;
}

int16_t lookup_symbol(int16_t code) {
    if (code >= lt_t && code <= ge_t) {
        return relop;
    }
    if (code >= mul_t && code <= mod_t) {
        return mulop;
    }
    return code;
}

// Enters the letters of a number word in var_table and flags them in the
// row of the condition being read; digits register nothing.
void register_letters(const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        auto b = static_cast<uint8_t>(*p);
        if (b >= '0' && b <= '9') {
            continue;
        }
        int k = 0;
        while (k < max_vars && var_table[k] != 0 && var_table[k] != b) {
            k++;
        }
        if (k == max_vars) {
            fatal("Error: over 10 variables.", 1);
        }
        if (var_table[k] == 0) {
            var_table[k] = b;
            var_count++;
        }
        if (cond_count < max_conds) {  // a condition past the 100th is refused when reduced
            use_table[cond_count][k] = 1;
        }
    }
}

void shift_action() {
    work.state = shift_state;
    work.value = current.code;
    work.tree = current.text;
    stack_push(work);
    if (current.code == num_t) {
        register_letters(current.text);
    }
    current = next_token();
}

void reduce_action() {
    int16_t rule = reduce_rule;
    switch (rule) {
    case 3: {  // boolean -> expr relop expr
        stack_item right = stack_pop();
        stack_item rel = stack_pop();
        work = stack_pop();
        if (cond_count == max_conds) {
            fatal("Error: over 100 conditions.", 1);
        }
        cond_list[cond_count] = new_node(rel.value, static_cast<expr_node*>(work.tree),
                                         static_cast<expr_node*>(right.tree));
        cond_count++;
        break;
    }
    case 4:
    case 5:
    case 6: {  // expr -> expr (+ | - | mulop) expr
        stack_item right = stack_pop();
        stack_item op = stack_pop();
        work = stack_pop();
        work.tree = new_node(op.value, static_cast<expr_node*>(work.tree),
                             static_cast<expr_node*>(right.tree));
        break;
    }
    case 7: {  // expr -> ( expr )
        stack_pop();
        work = stack_pop();
        stack_pop();
        break;
    }
    case 8: {  // expr -> - expr
        work = stack_pop();
        stack_pop();
        work.tree = new_node(uminus, nullptr, static_cast<expr_node*>(work.tree));
        break;
    }
    case 9: {  // expr -> num
        work = stack_pop();
        expr_node* leaf = new_node(work.value, nullptr, nullptr);
        leaf->text = static_cast<const char*>(work.tree);
        work.tree = leaf;
        break;
    }
    default: {  // program rules: the right side is dropped
        for (int i = 0; i < rule_table[rule].length; i++) {
            stack_pop();
        }
        work = stack_peek();
        break;
    }
    }
    work.state = goto_lookup(stack_peek().state, rule_table[rule].lhs);
    stack_push(work);
}

[[noreturn]] void error_action() {
    fatal("Parsing error.", 2);
}

void accept_action() {
    if (current.code != no_t) {
        fatal("Parsing error.", 2);
    }
    err_text("Thinking...\n");
}

}  // namespace

void parse_input() {
    std::memset(var_table, 0, sizeof var_table);
    std::memset(use_table, 0, sizeof use_table);
    scan_start();
    build_action_rows();
    build_goto_rows();
    stack_init();
    stack_push(stack_item{0, 0, nullptr});
    current = next_token();
    for (;;) {
        stack_item top = stack_peek();
        int16_t kind = action_lookup(top.state, lookup_symbol(current.code));
        if (parse_trace != nullptr) {
            int16_t arg = kind == shift_kind ? shift_state : kind == reduce_kind ? reduce_rule : 0;
            parse_trace(parse_trace_step{top.state, current.code, kind, arg});
        }
        switch (kind) {
        case shift_kind:
            shift_action();
            break;
        case reduce_kind:
            reduce_action();
            break;
        case accept_kind:
            accept_action();
            return;
        default:
            error_action();
        }
    }
}

}  // namespace kalo
