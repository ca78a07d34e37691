// The reference evaluation of a condition tree, with an explicit stack so
// that a tree as deep as the input makes it never exhausts the call stack.
#include "common/fatal.h"
#include "expr/expr.h"

namespace kalo {
namespace {

bool is_binary(int16_t op) {
    return op == add_t || op == sub_t || op == mul_t || (op >= lt_t && op <= ge_t);
}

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

uint32_t combine(int16_t op, uint32_t a, uint32_t b) {
    switch (op) {
    case add_t: return a + b;
    case sub_t: return a - b;
    case mul_t: return a * b;
    case lt_t: return as_signed(a) < as_signed(b);
    case eq_t: return a == b;
    case gt_t: return as_signed(a) > as_signed(b);
    case le_t: return as_signed(a) <= as_signed(b);
    case ne_t: return a != b;
    default: return as_signed(a) >= as_signed(b);
    }
}

uint32_t pop_value(std::vector<uint32_t>& values) {
    uint32_t v = values.back();
    values.pop_back();
    return v;
}

}  // namespace

int32_t eval_expr(eval_state& e, const expr_node* root) {
    std::vector<tree_frame>& frames = e.frames;
    std::vector<uint32_t>& values = e.values;
    frames.clear();
    values.clear();
    frames.push_back(tree_frame{root, 0});
    while (!frames.empty()) {
        tree_frame& f = frames.back();
        const expr_node* n = f.node;
        int16_t op = n->op;
        if (op == num_t) {
            values.push_back(word_value(e, n->text));
            frames.pop_back();
        } else if (is_binary(op)) {
            if (f.stage == 0) {
                f.stage = 1;
                frames.push_back(tree_frame{n->left, 0});
            } else if (f.stage == 1) {
                f.stage = 2;
                frames.push_back(tree_frame{n->right, 0});
            } else {
                uint32_t b = pop_value(values);
                uint32_t a = pop_value(values);
                values.push_back(combine(op, a, b));
                frames.pop_back();
            }
        } else if (op == div_t || op == mod_t) {
            if (f.stage == 0) {
                f.stage = 1;
                frames.push_back(tree_frame{n->right, 0});  // the divisor first
            } else if (f.stage == 1) {
                if (values.back() == 0) {
                    e.divzero_flag = 1;
                    values.back() = 1;
                    frames.pop_back();
                } else {
                    f.stage = 2;
                    frames.push_back(tree_frame{n->left, 0});
                }
            } else {
                uint32_t a = pop_value(values);
                uint32_t b = pop_value(values);
                values.push_back(op == div_t ? wrap_div(a, b) : wrap_mod(a, b));
                frames.pop_back();
            }
        } else if (op == uminus) {
            if (f.stage == 0) {
                f.stage = 1;
                frames.push_back(tree_frame{n->right, 0});
            } else {
                values.back() = 0u - values.back();
                frames.pop_back();
            }
        } else {
            fatal("Internal error: weird tree.", 1);
        }
    }
    return as_signed(values.back());
}

}  // namespace kalo
