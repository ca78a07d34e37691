// The reference evaluation of a condition tree, by the shared post-order
// walk with a stack of values.
#include "common/fatal.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

uint32_t word_value(const eval_state& e, const char* text) {
    uint32_t v = 0;
    for (const char* p = text; *p != '\0'; p++) {
        auto b = static_cast<uint8_t>(*p);
        uint32_t digit = b >= '0' && b <= '9' ? b - uint32_t{'0'}
                                              : static_cast<uint32_t>(e.digit_slots[e.letter_map[b]]);
        v = v * 10u + digit;
    }
    return v;
}

uint32_t combine(code_op code, uint8_t holds, uint32_t a, uint32_t b) {
    switch (code) {
    case op_add: return a + b;
    case op_sub: return a - b;
    case op_mul: return a * b;
    case op_div: return wrap_div(a, b);
    case op_mod: return wrap_mod(a, b);
    default: return relation_holds(holds, as_signed(a), as_signed(b)) ? 1u : 0u;
    }
}

struct evaluator {
    static constexpr bool divisor_first = true;
    eval_state& e;
    std::vector<uint32_t>& values;

    uint32_t pop() {
        uint32_t v = values.back();
        values.pop_back();
        return v;
    }
    void leaf(const expr_node* n) { values.push_back(word_value(e, n->text)); }
    void enter(tree_frame&, const operator_info&) {}
    // A zero divisor makes the node 1 and sets the flag; the dividend is
    // never evaluated.
    bool between(tree_frame&, const operator_info& info) {
        if (info.kind == divide_node && values.back() == 0) {
            e.divzero_flag = 1;
            values.back() = 1;
            return false;
        }
        return true;
    }
    void leave(tree_frame&, const operator_info& info) {
        if (info.arity == 1) {
            values.back() = 0u - values.back();
            return;
        }
        uint32_t second = pop();
        uint32_t first = pop();
        if (info.kind == divide_node) {
            values.push_back(combine(info.code, 0, second, first));  // the dividend came second
        } else {
            values.push_back(combine(info.code, info.holds, first, second));
        }
    }
    [[noreturn]] void weird(const expr_node*) { fatal("Internal error: weird tree.", 1); }
};

}  // namespace

int32_t eval_expr(eval_state& e, const expr_node* root) {
    e.values.clear();
    evaluator v{e, e.values};
    walk_tree(root, e.frames, v);
    return as_signed(e.values.back());
}

}  // namespace kalo
