// Compiling a condition tree into a postfix program, and running it.  The
// compiler folds every purely linear part into one form as it emits, by
// looking at the tail of the code: when both operands of a node compiled to
// a single form, the node's own form replaces them.
#include <algorithm>

#include "common/fatal.h"
#include "expr/expr.h"

namespace kalo {
namespace {

// A linear form while it is being built: a weight for every slot.
struct full_form {
    uint32_t constant;
    uint32_t weight[max_vars];
};

struct builder {
    compiled_cond out;
    std::vector<full_form> forms;  // in step with out.forms, compacted at the end
    std::size_t depth = 0;

    void push_depth(std::size_t change_up) {
        depth += change_up;
        out.stack_need = std::max(out.stack_need, depth);
    }

    void emit(code_op op, uint32_t arg = 0) {
        out.code.push_back(code_step{op, arg});
    }

    void emit_form(const full_form& f) {
        forms.push_back(f);
        emit(op_lin, static_cast<uint32_t>(forms.size() - 1));
        push_depth(1);
    }

    bool tail_is_form(std::size_t back) const {
        return out.code.size() >= back && out.code[out.code.size() - back].op == op_lin;
    }

    // The last two steps are forms a and b: take them off and return them.
    void take_two(full_form& a, full_form& b) {
        b = forms.back();
        forms.pop_back();
        a = forms.back();
        forms.pop_back();
        out.code.pop_back();
        out.code.pop_back();
        depth -= 2;
    }
};

bool is_constant(const full_form& f) {
    for (uint32_t w : f.weight) {
        if (w != 0) {
            return false;
        }
    }
    return true;
}

full_form word_form(const char* text, const uint8_t* letter_map) {
    full_form f{};
    for (const char* p = text; *p != '\0'; p++) {
        auto b = static_cast<uint8_t>(*p);
        f.constant *= 10u;
        for (uint32_t& w : f.weight) {
            w *= 10u;
        }
        if (b >= '0' && b <= '9') {
            f.constant += b - uint32_t{'0'};
        } else {
            f.weight[letter_map[b]] += 1u;
        }
    }
    return f;
}

full_form combine_forms(const full_form& a, const full_form& b, uint32_t sign) {
    full_form r{};
    r.constant = a.constant + sign * b.constant;
    for (int k = 0; k < max_vars; k++) {
        r.weight[k] = a.weight[k] + sign * b.weight[k];
    }
    return r;
}

full_form scale_form(const full_form& a, uint32_t factor) {
    full_form r{};
    r.constant = a.constant * factor;
    for (int k = 0; k < max_vars; k++) {
        r.weight[k] = a.weight[k] * factor;
    }
    return r;
}

// Emits a binary arithmetic node whose operands were just emitted.
void finish_binary(builder& b, int16_t op) {
    if (b.tail_is_form(1) && b.tail_is_form(2)) {
        full_form x;
        full_form y;
        b.take_two(x, y);
        if (op == add_t) {
            b.emit_form(combine_forms(x, y, 1u));
            return;
        }
        if (op == sub_t) {
            b.emit_form(combine_forms(x, y, 0xFFFFFFFFu));
            return;
        }
        if (is_constant(x)) {
            b.emit_form(scale_form(y, x.constant));
            return;
        }
        if (is_constant(y)) {
            b.emit_form(scale_form(x, y.constant));
            return;
        }
        b.emit_form(x);  // a product of two variable forms stays a product
        b.emit_form(y);
    }
    b.emit(op == add_t ? op_add : op == sub_t ? op_sub : op_mul);
    b.depth -= 1;
}

void finish_relation(builder& b, int16_t op) {
    if ((op == eq_t || op == ne_t) && b.tail_is_form(1) && b.tail_is_form(2)) {
        full_form x;
        full_form y;
        b.take_two(x, y);
        b.emit_form(combine_forms(x, y, 0xFFFFFFFFu));  // a = b exactly when a - b = 0
        b.emit(op == eq_t ? op_eqz : op_nez);
        return;
    }
    static constexpr code_op rel_ops[] = {op_lt, op_eq, op_gt, op_le, op_ne, op_ge};
    b.emit(rel_ops[op - lt_t]);
    b.depth -= 1;
}

void finish_negation(builder& b) {
    if (b.tail_is_form(1)) {
        full_form x = b.forms.back();
        b.forms.pop_back();
        b.out.code.pop_back();
        b.depth -= 1;
        b.emit_form(scale_form(x, 0xFFFFFFFFu));
        return;
    }
    b.emit(op_neg);
}

struct frame {
    const expr_node* node;
    int stage;
    std::size_t test_at;  // the divisor test of a div or mod node
};

}  // namespace

compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map) {
    builder b;
    std::vector<frame> frames;
    frames.push_back(frame{root, 0, 0});
    while (!frames.empty()) {
        frame& f = frames.back();
        const expr_node* n = f.node;
        int16_t op = n->op;
        if (op == num_t) {
            b.emit_form(word_form(n->text, letter_map));
            frames.pop_back();
        } else if (op == add_t || op == sub_t || op == mul_t || (op >= lt_t && op <= ge_t)) {
            if (f.stage < 2) {
                f.stage++;
                frames.push_back(frame{f.stage == 1 ? n->left : n->right, 0, 0});
            } else {
                if (op >= lt_t) {
                    finish_relation(b, op);
                } else {
                    finish_binary(b, op);
                }
                frames.pop_back();
            }
        } else if (op == div_t || op == mod_t) {
            if (f.stage == 0) {
                f.stage = 1;
                frames.push_back(frame{n->right, 0, 0});
            } else if (f.stage == 1) {
                f.stage = 2;
                f.test_at = b.out.code.size();
                b.emit(op_divtest);
                frames.push_back(frame{n->left, 0, 0});
            } else {
                b.emit(op == div_t ? op_div : op_mod);
                b.depth -= 1;
                b.out.code[f.test_at].arg = static_cast<uint32_t>(b.out.code.size());
                frames.pop_back();
            }
        } else if (op == uminus) {
            if (f.stage == 0) {
                f.stage = 1;
                frames.push_back(frame{n->right, 0, 0});
            } else {
                finish_negation(b);
                frames.pop_back();
            }
        } else {
            b.emit(op_weird);
            b.push_depth(1);
            frames.pop_back();
        }
    }

    // Keep only the terms that matter, so a form costs what its letters do.
    b.out.forms.resize(b.forms.size());
    for (std::size_t i = 0; i < b.forms.size(); i++) {
        lin_form& dst = b.out.forms[i];
        dst = lin_form{};
        dst.constant = b.forms[i].constant;
        for (int k = 0; k < max_vars; k++) {
            if (b.forms[i].weight[k] != 0) {
                dst.slot[dst.count] = static_cast<uint8_t>(k);
                dst.weight[dst.count] = b.forms[i].weight[k];
                dst.count++;
            }
        }
    }
    return std::move(b.out);
}

void reserve_eval_stack(eval_state& e, std::size_t values) {
    if (e.stack.size() < values + 1) {
        e.stack.resize(values + 1);
    }
}

int32_t eval_compiled(eval_state& e, const compiled_cond& c) {
    if (e.form_scratch.size() < c.forms.size()) {
        e.form_scratch.resize(c.forms.size());
    }
    for (std::size_t i = 0; i < c.forms.size(); i++) {
        e.form_scratch[i] = eval_form(c.forms[i], e.digit_slots);
    }
    return run_compiled(e, c, e.form_scratch.data());
}

int32_t run_compiled(eval_state& e, const compiled_cond& c, const uint32_t* form_values) {
    uint32_t* sp = e.stack.data();  // sp[-1] is the top
    const code_step* code = c.code.data();
    std::size_t n = c.code.size();
    for (std::size_t pc = 0; pc < n; pc++) {
        const code_step& s = code[pc];
        switch (s.op) {
        case op_lin: *sp++ = form_values[s.arg]; break;
        case op_add: sp--; sp[-1] += sp[0]; break;
        case op_sub: sp--; sp[-1] -= sp[0]; break;
        case op_mul: sp--; sp[-1] *= sp[0]; break;
        case op_neg: sp[-1] = 0u - sp[-1]; break;
        case op_divtest:
            if (sp[-1] == 0) {
                e.divzero_flag = 1;
                sp[-1] = 1;
                pc = s.arg - 1;  // on to the step after the division
            }
            break;
        case op_div: sp--; sp[-1] = wrap_div(sp[0], sp[-1]); break;
        case op_mod: sp--; sp[-1] = wrap_mod(sp[0], sp[-1]); break;
        case op_lt: sp--; sp[-1] = as_signed(sp[-1]) < as_signed(sp[0]); break;
        case op_eq: sp--; sp[-1] = sp[-1] == sp[0]; break;
        case op_gt: sp--; sp[-1] = as_signed(sp[-1]) > as_signed(sp[0]); break;
        case op_le: sp--; sp[-1] = as_signed(sp[-1]) <= as_signed(sp[0]); break;
        case op_ne: sp--; sp[-1] = sp[-1] != sp[0]; break;
        case op_ge: sp--; sp[-1] = as_signed(sp[-1]) >= as_signed(sp[0]); break;
        case op_eqz: sp[-1] = sp[-1] == 0; break;
        case op_nez: sp[-1] = sp[-1] != 0; break;
        case op_weird: fatal("Internal error: weird tree.", 1);
        }
    }
    return as_signed(sp[-1]);
}

}  // namespace kalo
