// The depth-first walk over every assignment of distinct digits, in the
// plan's letter order, testing each condition at its own depth and
// reporting every complete assignment that survives.
//
// The walk keeps the value of every linear form of every condition up to
// date as digits are given and taken back (wrapping arithmetic is a ring,
// so adding and later subtracting a term is exact).  A test is then a load
// and a compare for the common shapes; only other conditions run their
// compiled program.
#include <cassert>
#include <vector>

#include "common/io.h"
#include "expr/expr.h"
#include "solve/solve.h"

namespace kalo {
namespace {

constexpr unsigned every_digit = (1u << max_vars) - 1;

cond_test make_test(const compiled_cond& c, uint32_t base) {
    cond_test t{test_program, 0, 0, 0, base, &c, nullptr};
    const std::vector<code_step>& code = c.code;
    if (code.size() == 2 && code[0].op == op_lin && (code[1].op == op_eqz || code[1].op == op_nez)) {
        t.kind = code[1].op == op_eqz ? test_zero : test_nonzero;
        t.a = base + code[0].arg;
    } else if (code.size() == 3 && code[0].op == op_lin && code[1].op == op_lin &&
               code_holds(code[2].op) != 0) {
        t.kind = test_compare;
        t.holds = code_holds(code[2].op);
        t.a = base + code[0].arg;
        t.b = base + code[1].arg;
    }
    return t;
}

bool passes(walk& w, const cond_test& t, const uint32_t* v) {
    switch (t.kind) {
    case test_zero: return v[t.a] == 0;
    case test_nonzero: return v[t.a] != 0;
    case test_compare:
        // A bit of `holds`, with no branch on the relation.  (Measured: the
        // switch on the relation cost a tenth of a walk that tests at its
        // leaves, ABCDE+FGHIJ<0 against bench/limit/leaf_test; the machine
        // and today's ratio are in bench/RESULTS.md.)
        return relation_holds(t.holds, as_signed(v[t.a]), as_signed(v[t.b]));
    case test_program: return run_compiled(w.eval, *t.program, v + t.base) != 0;
    default: return eval_expr(w.eval, t.tree) != 0;
    }
}

// The keyboard is asked at every 2^16th node even with no hint, in case
// the signals that set it never come.
constexpr uint64_t keyboard_look_mask = (uint64_t{1} << 16) - 1;

// The part of a node before its candidates: the key test, the tests of its
// depth over the form values and the report of a complete assignment.
// True when the node's candidates are to be walked.
inline bool enter_node(const plan& o, walk& w, int depth, const uint32_t* values) {
    w.nodes_visited++;
    // One branch, taken rarely.  (Measured: two branches cost the walk that
    // tests at its leaves a twelfth of its time.)
    if (__builtin_expect((key_hint != 0) | ((w.nodes_visited & keyboard_look_mask) == 0), 0)) {
        check_keyboard(w.eval.digit_slots, o.var_count);
    }
    for (const cond_test* t = o.tests_at[depth]; t != o.tests_at[depth + 1]; t++) {
        if (!passes(w, *t, values)) {
            w.eval.divzero_flag = 0;
            return false;
        }
    }
    if (w.eval.divzero_flag != 0) {
        w.eval.divzero_flag = 0;
        return false;
    }
    if (depth == o.var_count) {
        report_solution(o, w);
        return false;
    }
    return true;
}

// Gives variable `depth` each free digit in turn, smallest first.  Each
// candidate is reached by rotating it from its slot s to slot `depth`, and
// rotated back afterwards.  Between two candidates the back rotation of s
// and the forward rotation of s + 1 leave slots depth + 1 to s alone and
// amount to exchanging slots depth and s + 1, so that is all the loop does;
// one back rotation at the end restores the slots.  Every child sees
// exactly the slots that the two rotations would give it.  (Measured: the
// rotations were a third of the instructions of the micro benchmark
// walk_per_node; its figure and the machine are in bench/RESULTS.md.)
//
// With `masked`, the look-ahead runs and says which digits the next letter
// may take (`allowed`); a puzzle without look-ahead checks walks without
// the test.  (Measured: it cost bench/puzzles/ten_digits_negative.txt,
// which has no check, 1,585 against 1,481 million instructions under
// callgrind.)
template <bool masked>
void walk_candidates(const plan& o, walk& w, int depth, unsigned allowed) {
    int16_t* slots = w.eval.digit_slots;
    uint32_t* values = w.form_values.data();
    const slot_term* first = o.terms_at[depth];
    const slot_term* last = o.terms_at[depth + 1];
    const int* checks = o.ahead.lookahead_checks;
    uint32_t given = 0;  // the digit whose terms are in the form values
    for (int s = depth; s < max_vars; s++) {
        if (s > depth) {
            int16_t t = slots[depth];
            slots[depth] = slots[s];
            slots[s] = t;
        }
        auto digit = static_cast<uint32_t>(slots[depth]);
        if (masked && (allowed >> digit & 1u) == 0) {
            continue;  // the look-ahead found no solution with this digit here
        }
        for (const slot_term* t = first; t != last; t++) {
            values[t->value] += t->weight * (digit - given);
        }
        given = digit;
        // The child's own tests come first: they are exact and cheaper than
        // the bounds, and where one of them fails the bounds need not run.
        unsigned next = every_digit;
        if (enter_node(o, w, depth + 1, values) &&
            (!masked || checks[depth + 1] == 0 || !lookahead_prunes(o.ahead, w, depth + 1, values, next))) {
            walk_candidates<masked>(o, w, depth + 1, next);
        }
    }
    for (const slot_term* t = first; t != last; t++) {
        values[t->value] -= t->weight * given;
    }
    int16_t top = slots[depth];  // slots depth..9 are now the candidate of slot 9, then the rest
    for (int k = depth; k < max_vars - 1; k++) {
        slots[k] = slots[k + 1];
    }
    slots[max_vars - 1] = top;
}

}  // namespace

void prepare_tests(plan& o, const solve_options& options) {
    o.programs.clear();
    // The tests point into `programs`: it must never move once filled.
    o.programs.reserve(static_cast<std::size_t>(o.cond_count));
    o.tests.clear();
    o.forms = walk_forms{};
    std::size_t need = 0;
    std::size_t tests_first[max_depth + 2];
    for (int d = 0; d <= max_depth; d++) {
        tests_first[d] = o.tests.size();
        for (int p = 0; p < o.cond_count; p++) {
            if (o.ready_table[p][d] == 0) {
                continue;
            }
            assert(o.programs.size() < o.programs.capacity() && "a push would move the programs");
            o.programs.push_back(compile_expr(o.cond_list[p], o.letter_map));
            const compiled_cond& c = o.programs.back();
            need = std::max(need, c.stack_need);
            auto base = static_cast<uint32_t>(o.forms.value.size());
            for (const lin_form& f : c.forms) {
                o.forms.add(f);
            }
            o.tests.push_back(make_test(c, base));
            if (options.reference_tests) {
                o.tests.back().kind = test_reference;
                o.tests.back().tree = o.cond_list[p];
            }
        }
    }
    tests_first[max_depth + 1] = o.tests.size();
    o.stack_need = need;
    o.ahead = lookahead_plan{};
    if (options.lookahead) {
        plan_lookahead(o, options.equation_rules);
    }

    o.slot_terms.clear();
    std::size_t terms_first[max_vars + 1];
    for (int k = 0; k < max_vars; k++) {
        terms_first[k] = o.slot_terms.size();
        const std::vector<slot_term>& terms = o.forms.by_slot[static_cast<std::size_t>(k)];
        o.slot_terms.insert(o.slot_terms.end(), terms.begin(), terms.end());
    }
    terms_first[max_vars] = o.slot_terms.size();

    for (int d = 0; d <= max_depth + 1; d++) {
        o.tests_at[d] = o.tests.data() + tests_first[d];
    }
    for (int k = 0; k <= max_vars; k++) {
        o.terms_at[k] = o.slot_terms.data() + terms_first[k];
    }
}

void walk_start(walk& w, const plan& o) {
    w.eval.letter_map = o.letter_map;
    w.form_values = o.forms.value;
    reserve_eval_stack(w.eval, o.stack_need);
    w.interval_stack.resize(o.ahead.longest_side);
    w.known_stack.resize(o.ahead.longest_side);
    lookahead_walk_start(w.ahead, o.ahead);
    w.report = report_state{};
}

void search(const plan& o, walk& w, int depth) {
    lookahead_forget(w.ahead, o.ahead.checks.size(), depth);
    if (enter_node(o, w, depth, w.form_values.data())) {
        if (o.ahead.checks.empty()) {
            walk_candidates<false>(o, w, depth, every_digit);
        } else {
            walk_candidates<true>(o, w, depth, every_digit);
        }
    }
}

void solve(const puzzle& parsed, const solve_options& options, walk& w) {
    plan order{};
    plan_search(parsed, order);
    prepare_tests(order, options);
    walk_start(w, order);
    keyboard_open();
    try {
        search(order, w, 0);
    } catch (...) {
        keyboard_close();
        throw;
    }
    keyboard_close();
    out_text(w.solution_count != 0 ? "No more solutions.\n" : "No solution.\n");
    mark_report_end(out.pos);
    if (out_is_terminal()) {
        out_flush();
    }
}

}  // namespace kalo
