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
#include "solve/lookahead.h"
#include "solve/parallel.h"
#include "solve/report_format.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"

namespace kalo {
namespace {

// What the tests switched and where they want the walk's record (null in a
// real run; solve_testing.h).
const solve_switches* testing_switches = nullptr;
walk_record* testing_record = nullptr;

const solve_switches& switches() {
    static constexpr solve_switches defaults{};
    return testing_switches != nullptr ? *testing_switches : defaults;
}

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
    case test_reference: break;
    }
    return eval_expr(w.eval, t.tree) != 0;
}

// How a walk meets the world at a node: the walk of the program's thread
// asks the keyboard and writes its reports; a worker of the parallel walk
// stops when told and keeps its solutions; the top of the parallel walk,
// once the rest is handed out, runs ahead of the workers and leaves the
// keyboard to the writer.
enum class walk_mode { direct, worker, top };

// The keyboard is asked at every 2^16th node even with no hint, in case
// the signals that set it never come.
constexpr uint64_t keyboard_look_mask = (uint64_t{1} << 16) - 1;

// The part of a node before its candidates: the key test, the tests of its
// depth over the form values and the report of a complete assignment.
// True when the node's candidates are to be walked.
template <walk_mode mode>
inline bool enter_node(const plan& o, walk& w, int depth, const uint32_t* values) {
    w.nodes_visited++;
    if constexpr (mode == walk_mode::worker) {
        if (w.worker->pause->load(std::memory_order_relaxed) != 0) {
            worker_pause(*w.worker);
        }
    } else if (__builtin_expect((w.hint->load(std::memory_order_relaxed) != 0) |
                                    ((w.nodes_visited & keyboard_look_mask) == 0),
                                0) &&
               (mode == walk_mode::direct || !w.handed_off)) {
        // One branch, taken rarely.  (Measured: two branches cost the walk
        // that tests at its leaves a twelfth of its time.)
        check_keyboard(*w.control, w.eval.digit_slots, o.var_count);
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
        if constexpr (mode == walk_mode::worker) {
            worker_record(*w.worker, w.eval.digit_slots, o.var_count);
        } else {
            report_solution(o, w);
        }
        return false;
    }
    return true;
}

constexpr unsigned every_digit = (1u << max_vars) - 1;

// The look-ahead at a node that passed its own tests: false when it cuts
// the node; else `next` holds the digits its first child's letter may take.
template <bool masked>
inline bool lookahead_passes(const plan& o, walk& w, int depth, const uint32_t* values, unsigned free,
                             unsigned& next) {
    next = every_digit;
    return !masked || o.checks_at_depth[depth] == 0 || !lookahead_prunes(*o.ahead, w, depth, values, free, next);
}

// What the top of the parallel walk does with each child at the split depth.
struct split_hook {
    int split;
    void (*at_split)(void*);
    void* context;
};

// Gives variable `depth` each free digit in turn, smallest first.  Each
// candidate is reached by rotating it from its slot s to slot `depth`, and
// rotated back afterwards.  Between two candidates the back rotation of s
// and the forward rotation of s + 1 leave slots depth + 1 to s alone and
// amount to exchanging slots depth and s + 1, so that is all the loop does;
// one back rotation at the end restores the slots.  Every child sees
// exactly the slots that the two rotations would give it.  (Measured: the
// rotations were a third of the instructions of the micro benchmark
// walk_per_node; its figure and the machine are in bench/RESULTS.md.)
// The top of the parallel walk hands each child at the split depth to its
// hook instead of walking it.
//
// With `masked`, the look-ahead runs and says which digits the next letter
// may take (`allowed`), given the free digits (`free`, those of slots
// `depth` to 9; a child has them less its own); a puzzle without
// look-ahead checks walks without the test.  (Measured: it cost
// bench/puzzles/ten_digits_negative.txt, which has no check, 1,585 against
// 1,481 million instructions under callgrind.)
template <walk_mode mode, bool masked>
void walk_candidates(const plan& o, walk& w, int depth, unsigned allowed, unsigned free,
                     const split_hook* hook = nullptr) {
    int16_t* slots = w.eval.digit_slots;
    uint32_t* values = w.form_values.data();
    const slot_term* first = o.terms_at[depth];
    const slot_term* last = o.terms_at[depth + 1];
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
        if (mode == walk_mode::top && depth + 1 == hook->split) {
            hook->at_split(hook->context);
            continue;
        }
        // The child's own tests come first: they are exact and cheaper than
        // the bounds, and where one of them fails the bounds need not run.
        unsigned next;
        unsigned below = masked ? free & ~(1u << digit) : 0;
        if (enter_node<mode>(o, w, depth + 1, values) &&
            lookahead_passes<masked>(o, w, depth + 1, values, below, next)) {
            walk_candidates<mode, masked>(o, w, depth + 1, next, below, hook);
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

// A condition whose program would be longer is tested by walking its tree:
// a program as large as the input would take several times the tree's
// memory, with a form for every word that the walk keeps up to date at
// every node.  (A sum of any length folds into one form, far below it.)
constexpr std::size_t max_program_steps = std::size_t{1} << 14;

uint32_t walk_forms::add(const lin_form& f) {
    auto index = static_cast<uint32_t>(value.size());
    value.push_back(f.constant);
    for (uint32_t t = 0; t < f.count; t++) {
        by_slot[f.slot[t]].push_back(slot_term{index, f.weight[t]});
    }
    return index;
}

plan::plan() = default;
plan::~plan() = default;
walk::walk() = default;
walk::~walk() = default;

void solve_testing_use(const solve_switches* s, walk_record* record) {
    testing_switches = s;
    testing_record = record;
}

bool hand_off_at_once() {
    return switches().hand_off_at_once;
}

void prepare_tests(plan& o) {
    const solve_switches& options = switches();
    o.programs.clear();
    // The tests point into `programs`: it must never move once filled.
    o.programs.reserve(static_cast<std::size_t>(o.cond_count));
    o.tests.clear();
    o.forms = walk_forms{};
    std::size_t need = 0;
    // Each condition's sides are compiled once, for its test and for the
    // look-ahead.
    std::vector<compiled_sides> sides(static_cast<std::size_t>(o.cond_count));
    for (int p = 0; p < o.cond_count; p++) {
        if (operator_of(o.cond_list[p]->op).kind == relation_node) {
            sides[static_cast<std::size_t>(p)] = compile_sides(o.cond_list[p], o.letter_map, max_program_steps);
        }
    }
    std::vector<uint32_t> differences(static_cast<std::size_t>(o.cond_count), no_form);
    std::size_t tests_first[max_depth + 2];
    for (int d = 0; d <= max_depth; d++) {
        tests_first[d] = o.tests.size();
        for (int p = 0; p < o.cond_count; p++) {
            if (o.ready_table[p][d] == 0) {
                continue;
            }
            assert(o.programs.size() < o.programs.capacity() && "a push would move the programs");
            const expr_node* root = o.cond_list[p];
            o.programs.push_back(operator_of(root->op).kind == relation_node
                                     ? join_sides(sides[static_cast<std::size_t>(p)], root->op, max_program_steps)
                                     : compile_expr(root, o.letter_map, max_program_steps));
            const compiled_cond& c = o.programs.back();
            need = std::max(need, c.stack_need);
            auto base = static_cast<uint32_t>(o.forms.value.size());
            for (const lin_form& f : c.forms) {
                o.forms.add(f);
            }
            o.tests.push_back(make_test(c, base));
            if (c.code.size() == 2 && c.code[0].op == op_lin && (c.code[1].op == op_eqz || c.code[1].op == op_nez)) {
                differences[static_cast<std::size_t>(p)] = base + c.code[0].arg;  // a folded = or <>
            }
            if (options.reference_tests || c.too_long) {
                o.tests.back().kind = test_reference;
                o.tests.back().tree = o.cond_list[p];
            }
        }
    }
    tests_first[max_depth + 1] = o.tests.size();
    o.stack_need = need;
    o.ahead = std::make_unique<lookahead_plan>();
    if (options.lookahead) {
        plan_lookahead(o, *o.ahead, sides, differences, options.equation_rules,
                       options.equation_rules && options.tries);
    }
    for (int d = 0; d <= max_depth + 1; d++) {
        o.checks_at_depth[d] = static_cast<uint8_t>(o.ahead->checks_at[d].size());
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
    w.hint = w.control->hint;
    w.form_values = o.forms.value;
    reserve_eval_stack(w.eval, o.stack_need);
    w.ahead.reset(new lookahead_walk);  // lookahead_walk_start fills what the walk reads
    lookahead_walk_start(*w.ahead, *o.ahead);
    w.report = report_state{};
}

namespace {

// A walk from a node whose look-ahead ran elsewhere, or not at all (the
// root): what this walker remembers of the checks' pins above it is not
// its own.
template <walk_mode mode, bool masked>
void walk_from(const plan& o, walk& w, int depth, const split_hook* hook) {
    lookahead_forget(*w.ahead, o.ahead->checks.size(), depth);
    if (enter_node<mode>(o, w, depth, w.form_values.data())) {
        walk_candidates<mode, masked>(o, w, depth, every_digit, free_digits(w.eval.digit_slots, depth), hook);
    }
}

// A child at the split depth, entered as the walk above it would enter it:
// its tests, then its look-ahead.  A worker has not run the look-ahead of
// the parent, so it forgets the pins from there first.
template <walk_mode mode, bool masked>
void walk_child(const plan& o, walk& w, int depth) {
    if (mode == walk_mode::worker) {
        lookahead_forget(*w.ahead, o.ahead->checks.size(), depth - 1);
    }
    const uint32_t* values = w.form_values.data();
    unsigned free = free_digits(w.eval.digit_slots, depth);
    unsigned next;
    if (enter_node<mode>(o, w, depth, values) && lookahead_passes<masked>(o, w, depth, values, free, next)) {
        walk_candidates<mode, masked>(o, w, depth, next, free);
    }
}

}  // namespace

void search(const plan& o, walk& w, int depth) {
    if (o.ahead->checks.empty()) {
        walk_from<walk_mode::direct, false>(o, w, depth, nullptr);
    } else {
        walk_from<walk_mode::direct, true>(o, w, depth, nullptr);
    }
}

void walk_top(const plan& o, walk& w, int split, void (*at_split)(void*), void* context) {
    split_hook hook{split, at_split, context};
    if (o.ahead->checks.empty()) {
        walk_from<walk_mode::top, false>(o, w, 0, &hook);
    } else {
        walk_from<walk_mode::top, true>(o, w, 0, &hook);
    }
}

void walk_direct(const plan& o, walk& w, int depth) {
    if (o.ahead->checks.empty()) {
        walk_child<walk_mode::direct, false>(o, w, depth);
    } else {
        walk_child<walk_mode::direct, true>(o, w, depth);
    }
}

void walk_part_at(const plan& o, walk_worker& worker, int split) {
    if (o.ahead->checks.empty()) {
        walk_child<walk_mode::worker, false>(o, worker.own, split);
    } else {
        walk_child<walk_mode::worker, true>(o, worker.own, split);
    }
}

namespace {

// Leaves what the walk did where the tests asked for it.
void note_walk(const walk& w) {
    if (testing_record != nullptr) {
        *testing_record = walk_record{w.nodes_visited, w.checks_run, w.nodes_before_hand_off != 0,
                                      w.nodes_before_hand_off, w.tries_made};
    }
}

}  // namespace

void solve(const puzzle& parsed, const solve_options& options, walk& w) {
    plan order{};
    plan_search(parsed, order);
    prepare_tests(order);
    walk_start(w, order);
    search_control& c = *w.control;
    w.limit = options.limit != 0 ? options.limit : UINT64_MAX;
    w.reports = options.reports;
    w.careful = c.on_solution != nullptr || !w.reports || options.limit != 0;
    keyboard_open(c, order.var_count);
    bool at_limit = false;
    try {
        if (options.threads <= 1 || !parallel_search(order, w, options)) {
            search(order, w, 0);
        }
    } catch (const limit_reached&) {
        at_limit = true;
    } catch (...) {
        keyboard_close(c);
        note_walk(w);
        throw;
    }
    keyboard_close(c);
    note_walk(w);
    run_io& io = *w.eval.io;
    std::string_view closing = at_limit ? closing_limit : w.solution_count != 0 ? closing_found : closing_none;
    out_bytes(io, closing.data(), closing.size());
    mark_report_end(io, io.out.pos);  // the run's end flushes it, on a terminal too
}

}  // namespace kalo
