// Compiling a condition tree into a postfix program, and running it.  The
// compiler folds every purely linear part into one form as it emits, by
// looking at the tail of the code: when both operands of a node compiled to
// a single form, the node's own form replaces them.
#include <algorithm>
#include <cassert>

#include "common/fatal.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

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
    std::size_t depth = 0;         // values on the stack after the steps so far

    // Every step takes its operands and leaves one value.
    void emit(code_op op, uint32_t arg = 0) {
        out.code.push_back(code_step{op, arg});
        depth = depth + 1 - static_cast<std::size_t>(code_arity(op));
        out.stack_need = std::max(out.stack_need, depth);
    }

    void emit_form(const full_form& f) {
        forms.push_back(f);
        emit(op_lin, static_cast<uint32_t>(forms.size() - 1));
    }

    // Whether the step `back` from the end pushes a form.  An operand's code
    // ends in op_lin only when it is that one step: every other node ends
    // with its own op, or was folded into one form.
    bool tail_is_form(std::size_t back) const {
        return out.code.size() >= back && out.code[out.code.size() - back].op == op_lin;
    }

    // The last step pushes the last form: take both off and return it.
    full_form take_form() {
        assert(tail_is_form(1) && out.code.back().arg == forms.size() - 1 &&
               "the forms run in step with the op_lin steps at the tail");
        full_form f = forms.back();
        forms.pop_back();
        out.code.pop_back();
        depth -= 1;
        return f;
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
void finish_binary(builder& b, const operator_info& info) {
    int16_t op = info.symbol;
    if (b.tail_is_form(1) && b.tail_is_form(2)) {
        full_form y = b.take_form();
        full_form x = b.take_form();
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
    b.emit(info.code);
}

void finish_relation(builder& b, const operator_info& info) {
    int16_t op = info.symbol;
    if ((op == eq_t || op == ne_t) && b.tail_is_form(1) && b.tail_is_form(2)) {
        full_form y = b.take_form();
        full_form x = b.take_form();
        b.emit_form(combine_forms(x, y, 0xFFFFFFFFu));  // a = b exactly when a - b = 0
        b.emit(op == eq_t ? op_eqz : op_nez);
        return;
    }
    b.emit(info.code);
}

void finish_negation(builder& b) {
    if (b.tail_is_form(1)) {
        b.emit_form(scale_form(b.take_form(), 0xFFFFFFFFu));
        return;
    }
    b.emit(op_neg);
}

struct compiler {
    static constexpr bool divisor_first = true;
    builder& b;
    const uint8_t* letter_map;

    void leaf(const expr_node* n) { b.emit_form(word_form(n->text, letter_map)); }
    void enter(tree_frame&, const operator_info&) {}
    // A division tests its divisor before the dividend; the test's jump is
    // set when the division is emitted.
    bool between(tree_frame& f, const operator_info& info) {
        if (info.kind == divide_node) {
            f.mark = b.out.code.size();
            b.emit(op_divtest);
        }
        return true;
    }
    void leave(tree_frame& f, const operator_info& info) {
        switch (info.kind) {
        case negate_node: finish_negation(b); break;
        case relation_node: finish_relation(b, info); break;
        case divide_node:
            b.emit(info.code);
            b.out.code[f.mark].arg = static_cast<uint32_t>(b.out.code.size());
            break;
        default: finish_binary(b, info); break;
        }
    }
    void weird(const expr_node*) { b.emit(op_weird); }
};

}  // namespace

compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map) {
    builder b;
    std::vector<tree_frame> frames;
    compiler c{b, letter_map};
    walk_tree(root, frames, c);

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
