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
    std::size_t max_steps;

    // Every step takes its operands and leaves one value.  A program that
    // grows past max_steps is given up: its steps and forms are dropped,
    // and nothing more is emitted.
    void emit(code_op op, uint32_t arg = 0) {
        out.code.push_back(code_step{op, arg});
        depth = depth + 1 - static_cast<std::size_t>(code_arity(op));
        out.stack_need = std::max(out.stack_need, depth);
        if (out.code.size() > max_steps) {
            out = compiled_cond{};
            out.too_long = true;
            forms = {};
        }
    }

    // A new form, made in place by the caller.
    full_form& emit_form() {
        forms.emplace_back();
        emit(op_lin, static_cast<uint32_t>(forms.size() - 1));
        return out.too_long ? forms.emplace_back() : forms.back();
    }

    // Whether the step `back` from the end pushes a form.  An operand's code
    // ends in op_lin only when it is that one step: every other node ends
    // with its own op, or was folded into one form.
    bool tail_is_form(std::size_t back) const {
        return out.code.size() >= back && out.code[out.code.size() - back].op == op_lin;
    }

    // The last step pushes the last form: take both off.
    void drop_form() {
        assert(tail_is_form(1) && out.code.back().arg == forms.size() - 1 &&
               "the forms run in step with the op_lin steps at the tail");
        forms.pop_back();
        out.code.pop_back();
        depth -= 1;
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

// The form of a number word: from its last byte back, each place is
// worth ten times the one after it, so only the word's own letters are
// touched.
void word_form(full_form& f, const expr_node* n, const uint8_t* letter_map) {
    f = full_form{};
    const char* text = n->word();
    uint32_t place = 1;
    for (const char* p = text + n->length; p != text;) {
        auto b = static_cast<uint8_t>(*--p);
        if (b >= '0' && b <= '9') {
            f.constant += place * (b - uint32_t{'0'});
        } else {
            f.weight[letter_map[b]] += place;
        }
        place *= 10u;
    }
}

void scale_form(full_form& a, uint32_t factor) {
    a.constant *= factor;
    for (uint32_t& w : a.weight) {
        w *= factor;
    }
}

// The last two steps are forms x and y: x becomes x + sign * y, in place.
void fold_two(builder& b, uint32_t sign) {
    full_form& x = b.forms[b.forms.size() - 2];
    const full_form& y = b.forms.back();
    x.constant += sign * y.constant;
    for (int k = 0; k < max_vars; k++) {
        x.weight[k] += sign * y.weight[k];
    }
    b.drop_form();
}

// Emits a binary arithmetic node whose operands were just emitted.
void finish_binary(builder& b, const operator_info& info) {
    int16_t op = info.symbol;
    if (b.tail_is_form(1) && b.tail_is_form(2)) {
        if (op == add_t || op == sub_t) {
            fold_two(b, op == add_t ? 1u : 0xFFFFFFFFu);
            return;
        }
        full_form& x = b.forms[b.forms.size() - 2];
        const full_form& y = b.forms.back();
        if (is_constant(x)) {
            uint32_t factor = x.constant;
            x = y;
            scale_form(x, factor);
            b.drop_form();
            return;
        }
        if (is_constant(y)) {
            scale_form(x, y.constant);
            b.drop_form();
            return;
        }
        // a product of two variable forms stays a product
    }
    b.emit(info.code);
}

void finish_relation(builder& b, const operator_info& info) {
    int16_t op = info.symbol;
    if ((op == eq_t || op == ne_t) && b.tail_is_form(1) && b.tail_is_form(2)) {
        fold_two(b, 0xFFFFFFFFu);  // a = b exactly when a - b = 0
        b.emit(op == eq_t ? op_eqz : op_nez);
        return;
    }
    b.emit(info.code);
}

void finish_negation(builder& b) {
    if (b.tail_is_form(1)) {
        scale_form(b.forms.back(), 0xFFFFFFFFu);
        return;
    }
    b.emit(op_neg);
}

struct compiler {
    static constexpr bool divisor_first = true;
    builder& b;
    const uint8_t* letter_map;

    void leaf(const expr_node* n) {
        if (!b.out.too_long) {
            word_form(b.emit_form(), n, letter_map);
        }
    }
    std::vector<uint32_t> open_tests;  // the divisor tests of the divisions being compiled

    // A program given up needs no more of the tree.
    bool done() const { return b.out.too_long; }
    void enter(const operator_info&) {}
    // A division tests its divisor before the dividend; the test's jump is
    // set when the division is emitted.
    bool between(const operator_info& info) {
        if (info.kind == divide_node) {
            open_tests.push_back(static_cast<uint32_t>(b.out.code.size()));
            b.emit(op_divtest);
        }
        return true;
    }
    void leave(const operator_info& info) {
        if (b.out.too_long) {
            return;
        }
        switch (info.kind) {
        case negate_node: finish_negation(b); break;
        case relation_node: finish_relation(b, info); break;
        case divide_node:
            b.emit(info.code);
            if (!b.out.too_long) {
                b.out.code[open_tests.back()].arg = static_cast<uint32_t>(b.out.code.size());
                open_tests.pop_back();
            }
            break;
        default: finish_binary(b, info); break;
        }
    }
    void weird(const expr_node*) {
        if (!b.out.too_long) {
            b.emit(op_weird);
        }
    }
};

}  // namespace

compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map, std::size_t max_steps) {
    builder b;
    b.max_steps = max_steps;
    frame_stack frames;
    compiler c{b, letter_map, {}};
    walk_tree(root, frames, c);
    if (b.out.too_long) {
        return std::move(b.out);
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
