// Which look-ahead checks run where, and what they tell each other.
//
// A condition's check runs at the depths from its first letter with a
// digit to just above its test depth.  At a node, each check of that depth
// runs in this walker's order (one that cuts moves a place forward); the
// letters that the node's equations pin narrow the bounds of its
// inequalities; a check that pinned every free letter of its form holds at
// the child that takes the pinned digit, and one that held under every
// completion holds at every node below: neither runs there again.
#include <algorithm>
#include <cassert>
#include <iterator>

#include "solve/lookahead.h"

namespace kalo {

namespace {

// Whether a check reads the pins of the node's equations: an inequality
// on one form.
bool reads_pins(const lookahead_check& c) {
    return c.linear && c.rel != eq_t;
}

// The least and greatest value of the free part of `f` at a node whose
// equations pinned some of its letters: the pinned ones with their digits,
// the others paired with the free digits left.  False when the pins leave
// fewer digits than letters.
bool pinned_range(const exact_form& f, int depth, const node_pins& pins, unsigned free, range& out) {
    const free_part& p = f.free_at[depth];
    int64_t pos[max_vars];
    int64_t neg[max_vars];
    int positives = p.positives;
    int negatives = p.negatives;
    std::copy(p.pos, p.pos + positives, pos);
    std::copy(p.neg, p.neg + negatives, neg);
    int64_t known = 0;
    int count = max_vars - depth;
    for (unsigned m = pins.letters >> depth << depth; m != 0; m &= m - 1) {
        int k = __builtin_ctz(m);
        int64_t w = f.weight[k];
        if (w == 0) {
            continue;
        }
        int digit = pins.digit_of[k];
        known += w * digit;
        if ((free >> digit & 1u) != 0) {
            free &= ~(1u << digit);
            count--;
        }
        // Equal weights pair alike, so any one of them may go.
        int64_t* list = w > 0 ? pos : neg;
        int& n = w > 0 ? positives : negatives;
        int i = static_cast<int>(std::find(list, list + n, w) - list);
        std::copy(list + i + 1, list + n, list + i);
        n--;
    }
    if (positives + negatives > count) {
        return false;
    }
    range r = paired_range(pos, positives, neg, negatives, ascending.digits[free], max_vars - count);
    out = {known + r.lo, known + r.hi};
    return true;
}

// An equation's columns run at a node cost about as much as this many of
// the assignments that plan_congruence goes through, twice over: the trie
// is made once they have cost about twice what making it does, so a puzzle
// that its columns settle quickly never pays for it.  Every solution the
// walk reports adds as many runs again to the wait: where the columns lead
// to solutions at a fair rate (ABCDE+FGHIJ=99999 ABCDE>FGHIJ, 1,920 of
// them), they are doing well, and the many solutions would make the trie
// large.  (Measured in process, bench/wrapping/run.sh over 129 sums like
// those of bench/wrapping/puzzles.txt and the puzzles of bench/puzzles and
// bench/classic, against the same build with the trie never made for such
// equations: 0.31 of the total time, the worst puzzle 0.83 against 7.65
// ms, every puzzle of bench/puzzles and bench/classic within 5% or faster;
// making it at the first run instead took 0.24 of the total but up to 3.5
// times as long on puzzles that the columns settle in 50 microseconds, and
// 2.4 times on ABCDE+FGHIJ=99999 ABCDE>FGHIJ.)
constexpr std::size_t steps_a_column_run = 64;

// A walk that its columns settle within this many runs makes no trie,
// however small: P+Q=R R+S=T Q-S=1 P>5 made three of three letters each,
// for 129,400 against 102,264 instructions of its solve under callgrind.
constexpr std::size_t least_runs_before_trie = 64;

// The trie of an equation of columns, once it is made: on the walk that
// has the program's thread to itself, when its columns have run long
// enough there.  Later walkers, the workers among them, only read what it
// left (they start after it stopped making tries).  Null while the
// columns go on.
const congruence_trie* pending_trie_of(const node_view& at, const lookahead_check& c) {
    pending_trie& t = *c.pending;
    if (!t.tried) {
        uint64_t runs = ++at.mine.memo[c.index].trie_runs;
        if (at.w.worker != nullptr || at.w.handed_off ||
            runs < t.runs_before * (1 + static_cast<uint64_t>(at.w.solution_count))) {
            return nullptr;
        }
        t.tried = true;
        at.w.tries_made++;
        unsigned domain[max_vars];
        letter_domains(*t.order, domain);
        plan_congruence(t.weight, t.constant, domain, t.trie);
    }
    return t.trie.count > 0 ? &t.trie : nullptr;
}

// A check on one form (form REL 0): its bounds, narrowed by the pins of
// the node's equations for an inequality, and for an equation its columns
// and the next letter's digits.
bool linear_check_fails(const lookahead_check& c, const node_view& at, findings& out) {
    if (c.pending != nullptr) {
        if (const congruence_trie* t = pending_trie_of(at, c)) {
            return congruence_fails(at, *t, out);
        }
    }
    int depth = at.depth;
    const exact_form& f = at.forms[c.form];
    int64_t assigned = assigned_part(f, at.values);
    // Where an equation's columns are reasoned over, they cut whatever
    // the bounds cut, or nearly, so they go first.  (Measured: the same
    // node counts on every puzzle of bench/puzzles, and 25.2 against
    // 27.6 million instructions for planets under callgrind.)
    bool columns_first = c.rel == eq_t && has_columns(f, depth);
    if (columns_first && !free_part_reaches(at, f, -assigned, out)) {
        return true;
    }
    range r;
    if (c.rel != eq_t && at.pins != nullptr && (at.pins->letters >> depth) != 0) {
        if (!pinned_range(f, depth, *at.pins, at.free, r)) {
            return true;
        }
    } else {
        r = free_range(f.free_at[depth], at.w.eval.digit_slots + depth, depth);
    }
    range d{assigned + r.lo, assigned + r.hi};
    if (!may_hold(c.holds, d, range{0, 0})) {
        return true;
    }
    if (c.rel != eq_t) {
        // Every completion's value lies in the range, and a node below
        // has only some of these completions: there the check holds too.
        out.entailed = must_hold(c.holds, d, range{0, 0});
        return false;
    }
    if (!columns_first && !free_part_reaches(at, f, -assigned, out)) {
        return true;
    }
    // The pins of a whole completion already leave the next letter one
    // digit; otherwise each of its digits is tried.
    return c.next_letter && !out.whole && f.weight[depth] != 0 && children_mostly_cut(at, c) &&
           !next_digits_fit(at, c, f, -assigned, out);
}

// An equation of two sides, one of them known at this node and the other
// one form whose columns are reasoned over here: the form, else null.
const exact_form* form_meeting_known_side(const lookahead_check& c, const node_view& at,
                                          const std::vector<side_step>*& known) {
    int depth = at.depth;
    known = depth >= c.left_known ? &c.left : depth >= c.right_known ? &c.right : nullptr;
    if (known == nullptr) {
        return nullptr;
    }
    const std::vector<side_step>& other = known == &c.left ? c.right : c.left;
    if (other.size() != 1 || !has_columns(at.forms[other[0].form], depth)) {
        return nullptr;
    }
    return &at.forms[other[0].form];
}

bool check_fails(const lookahead_check& c, const node_view& at, findings& out) {
    int depth = at.depth;
    if (c.trie != nullptr) {
        return congruence_fails(at, *c.trie, out);
    }
    if (c.linear) {
        return linear_check_fails(c, at, out);
    }
    if (c.rel == eq_t && next_letter_decides(c, depth)) {
        return !next_letter_fits(at, c, out);
    }
    if (c.rel == eq_t) {
        // As with a linear equation, the columns go first.
        const std::vector<side_step>* known;
        if (const exact_form* f = form_meeting_known_side(c, at, known)) {
            range k;
            if (!run_known(at, *known, k)) {
                return true;
            }
            if (!free_part_reaches(at, *f, k.lo - assigned_part(*f, at.values), out)) {
                return true;
            }
            return !may_hold(c.holds, k, form_range(*f, depth, at.w.eval.digit_slots, at.values));
        }
    }
    // Otherwise the intervals of both sides, and for an equation whose one
    // side comes to one value, the other side's form must make it.
    range a;
    range b;
    range* stack = at.mine.interval_stack.data();
    bool left = depth >= c.left_known ? run_known(at, c.left, a) : run_side(at.forms, &at, c.left, stack, a);
    bool right = left && (depth >= c.right_known ? run_known(at, c.right, b)
                                                 : run_side(at.forms, &at, c.right, stack, b));
    if (!right) {
        return true;  // every completion divides by zero
    }
    if (!may_hold(c.holds, a, b)) {
        return true;
    }
    return c.rel == eq_t && (side_fails(at, c.left, b, out) || side_fails(at, c.right, a, out));
}

// The smallest variable number among the letters of a compiled side.
int lowest_letter(const compiled_cond& c, int lowest) {
    for (const lin_form& f : c.forms) {
        for (uint32_t t = 0; t < f.count; t++) {
            lowest = std::min(lowest, static_cast<int>(f.slot[t]));
        }
    }
    return lowest;
}

// The depth from which every letter of a compiled side has a digit.
int known_from(const compiled_cond& c) {
    int depth = 0;
    for (const lin_form& f : c.forms) {
        for (uint32_t t = 0; t < f.count; t++) {
            depth = std::max(depth, static_cast<int>(f.slot[t]) + 1);
        }
    }
    return depth;
}

// Asks for the column plans of a form at depths from .. to (they are made
// once every form is known).
void want_columns(exact_form& f, int from, int to) {
    f.columns = 0;
    f.columns_from = from;
    f.columns_to = to;
}

// The weights of left - right by letter, modulo 2^32; returns its constant.
uint32_t difference_weights(const lin_form& left, const lin_form& right, uint32_t* weight) {
    std::fill(weight, weight + max_vars, 0u);
    for (uint32_t t = 0; t < left.count; t++) {
        weight[left.slot[t]] += left.weight[t];
    }
    for (uint32_t t = 0; t < right.count; t++) {
        weight[right.slot[t]] -= right.weight[t];
    }
    return left.constant - right.constant;
}

// The digits each letter may take by the conditions on it alone, worked
// out when first asked for.
struct domains_once {
    bool known = false;
    unsigned domain[max_vars];

    const unsigned* of(const plan& o) {
        if (!known) {
            letter_domains(o, domain);
            known = true;
        }
        return domain;
    }
};

// The difference of an equation's (or an inequation's) two linear sides
// as one exact form over `value`, the walk's value of the difference (the
// form of its test), when that form never leaves 32 bits.  The test holds
// when the difference is 0 modulo 2^32; the weights and the constant read
// as signed 32-bit values make an integer form congruent to it, so where
// that form stays within 32 bits over every digit of every letter, it is 0
// exactly when the test holds, and so is each depth's assigned part (a part
// of the same sums) the signed value of `value`.  This holds for sides
// whose words wrap but whose long words cancel, as the first letters of
// CENTOEDEZOITO and CENTOENOVENTA do.  (Measured in process:
// CINCO+OITO+DEZ+ONZE+DEZOITO+VINTE+CENTOEDEZOITO=CENTOENOVENTA with its
// leading letters, 25.5 ms without, where it had no check, 0.45 ms with.)
bool difference_form(const lin_form& left, const lin_form& right, uint32_t value, exact_form& out) {
    uint32_t weight[max_vars];
    uint32_t constant = difference_weights(left, right, weight);
    out = exact_form{};
    out.plus = value;
    out.has_minus = false;
    out.constant = as_signed(constant);
    int64_t lo = out.constant;
    int64_t hi = out.constant;
    for (int k = 0; k < max_vars; k++) {
        out.weight[k] = as_signed(weight[k]);
        (out.weight[k] > 0 ? hi : lo) += 9 * out.weight[k];
    }
    return lo >= INT32_MIN && hi <= INT32_MAX;
}

// The trie of an equation of two linear sides, made now; null when no
// letter has a weight or it holds too widely.
std::unique_ptr<congruence_trie> trie_of(const plan& o, const compiled_sides& sides, domains_once& domains) {
    uint32_t weight[max_vars];
    uint32_t constant = difference_weights(sides.left.forms[0], sides.right.forms[0], weight);
    auto trie = std::make_unique<congruence_trie>();
    if (!plan_congruence(weight, constant, domains.of(o), *trie)) {
        return nullptr;
    }
    return trie;
}

// The same, to be made while the walk runs, once the equation's columns
// have run long (pending_trie_of).
std::unique_ptr<pending_trie> pending_of(const plan& o, const compiled_sides& sides) {
    auto t = std::make_unique<pending_trie>();
    t->constant = difference_weights(sides.left.forms[0], sides.right.forms[0], t->weight);
    t->order = &o;
    unsigned every[max_vars];
    std::fill(every, every + max_vars, (1u << max_vars) - 1);
    t->runs_before = static_cast<uint32_t>(
        std::max(least_runs_before_trie, congruence_steps(t->weight, every) / steps_a_column_run));
    return t;
}

void plan_one(plan& o, lookahead_plan& ahead, int p, const compiled_sides& sides, uint32_t difference,
              bool tries, domains_once& domains) {
    const expr_node* root = o.cond_list[p];
    const operator_info& relation = operator_of(root->op);
    if (relation.kind != relation_node) {
        return;
    }
    int depth = test_depth(o, p);
    if (depth <= 0) {
        return;
    }
    walk_forms& walk = o.forms;
    std::vector<exact_form>& forms = ahead.forms;
    const compiled_cond& left = sides.left;
    const compiled_cond& right = sides.right;
    bool linear = left.code.size() == 1 && right.code.size() == 1;
    if (left.too_long || right.too_long || (!linear && left.code.size() + right.code.size() > max_interval_steps)) {
        return;  // neither one linear form nor short enough for intervals
    }
    int lowest = lowest_letter(right, lowest_letter(left, max_vars));

    std::size_t forms_before = forms.size();
    std::size_t values_before = walk.value.size();
    std::vector<std::size_t> terms_before(max_vars);
    for (int k = 0; k < max_vars; k++) {
        terms_before[k] = walk.by_slot[static_cast<std::size_t>(k)].size();
    }
    lookahead_check c;
    c.rel = root->op;
    c.holds = relation.holds;
    c.left_known = known_from(left);
    c.right_known = known_from(right);
    c.from_depth = lowest + 1;  // from the first of its letters with a digit
    c.to_depth = depth - 1;
    auto add_check = [&]() {
        ahead.longest_side = std::max({ahead.longest_side, c.left.size(), c.right.size()});
        c.index = ahead.checks.size();
        ahead.checks.push_back(std::move(c));
    };
    // An equation of linear sides, which may follow the trie of its solutions.
    bool equation = linear && c.rel == eq_t && difference != no_form && tries;
    exact_form d;
    if (linear && (c.rel == eq_t || c.rel == ne_t) && difference != no_form &&
        difference_form(left.forms[0], right.forms[0], difference, d)) {
        forms.push_back(d);
        c.linear = true;
        c.form = static_cast<uint32_t>(forms.size() - 1);
        if (c.rel == eq_t) {
            want_columns(forms.back(), lowest + 1, depth - 1);
        }
        if (equation) {
            c.pending = pending_of(o, sides);
        }
        add_check();
        return;
    }
    range a;
    range b;
    std::vector<range> box_stack(left.code.size() + right.code.size());
    bool exact = side_steps(left, walk, forms, c.left) && side_steps(right, walk, forms, c.right) &&
                 run_side(forms, nullptr, c.left, box_stack.data(), a) &&
                 run_side(forms, nullptr, c.right, box_stack.data(), b);
    if (!exact) {
        forms.resize(forms_before);  // forget what this condition added
        walk.value.resize(values_before);
        for (int k = 0; k < max_vars; k++) {
            walk.by_slot[static_cast<std::size_t>(k)].resize(terms_before[static_cast<std::size_t>(k)]);
        }
        if (equation) {  // its difference may wrap: the trie now
            c.trie = trie_of(o, sides, domains);
        }
        if (c.trie != nullptr) {
            // From the depth whose next letter is its first (the walk looks
            // ahead from depth 1 on).
            c.from_depth = std::max(1, static_cast<int>(c.trie->letter[0]));
            c.left.clear();
            c.right.clear();
            c.linear = false;
            if (c.from_depth <= c.to_depth) {
                add_check();
            }
        }
        return;
    }
    if (!linear && c.rel == eq_t) {
        // A side that is one form may meet a known other side.
        for (const std::vector<side_step>* side : {&c.left, &c.right}) {
            if (side->size() == 1) {
                want_columns(forms[(*side)[0].form], lowest + 1, depth - 1);
            }
        }
    }
    if (linear) {
        // Both sides linear and exact, their difference perhaps not: one
        // form for it, of their two values.
        d = forms[c.left[0].form];
        const exact_form& r = forms[c.right[0].form];
        d.minus = r.plus;
        d.has_minus = true;
        d.constant -= r.constant;
        for (int k = 0; k < max_vars; k++) {
            d.weight[k] -= r.weight[k];
        }
        forms.push_back(d);
        c.linear = true;
        c.form = static_cast<uint32_t>(forms.size() - 1);
        if (c.rel == eq_t) {
            want_columns(forms.back(), lowest + 1, depth - 1);
        }
        if (equation) {
            c.pending = pending_of(o, sides);
        }
    } else {
        c.linear = false;
        c.form = 0;
    }
    add_check();
}

}  // namespace

void plan_lookahead(plan& o, lookahead_plan& ahead, const std::vector<compiled_sides>& sides,
                    const std::vector<uint32_t>& differences, bool equation_rules, bool tries) {
    ahead = lookahead_plan{};
    domains_once domains;
    for (int p = 0; p < o.cond_count; p++) {
        auto at = static_cast<std::size_t>(p);
        plan_one(o, ahead, p, sides[at], differences[at], tries, domains);
    }
    for (lookahead_check& c : ahead.checks) {
        c.next_letter = equation_rules && c.rel == eq_t && c.trie == nullptr;
    }
    for (exact_form& f : ahead.forms) {
        fill_free_parts(f);
        if (!equation_rules) {
            f.columns = -1;
        }
        if (f.columns >= 0) {  // the forms that equations complete
            mark_words(f);
            f.columns = static_cast<int>(ahead.column_plans.size());
            for (int t = f.columns_from; t <= f.columns_to; t++) {
                ahead.column_plans.push_back(plan_columns(f, t));
            }
        }
    }
    for (const lookahead_check& c : ahead.checks) {
        for (int t = c.from_depth; t <= c.to_depth; t++) {
            ahead.checks_at[t].push_back(&c);
        }
    }
    // A depth where an equation's columns may pin letters and an inequality
    // may read them shares the pins, the equations first.  (Measured in
    // process: ABCDE+FGHIJ=99999 ABCDE>FGHIJ, 12,771 against 16,209 nodes
    // and 0.71 against 0.93 ms without; the other puzzles of
    // bench/RESULTS.md, "The look-ahead's heuristics", walk the same nodes
    // in the same time.)
    for (int t = 0; t <= max_depth + 1; t++) {
        std::vector<const lookahead_check*>& at = ahead.checks_at[t];
        bool pins = std::any_of(at.begin(), at.end(),
                                [](const lookahead_check* c) { return c->next_letter || c->trie != nullptr; });
        ahead.share_pins[t] = pins && std::any_of(at.begin(), at.end(), [](const lookahead_check* c) {
                                  return reads_pins(*c);
                              });
        if (ahead.share_pins[t]) {
            std::stable_partition(at.begin(), at.end(), [](const lookahead_check* c) { return c->rel == eq_t; });
        }
    }
}

void lookahead_walk_start(lookahead_walk& mine, const lookahead_plan& ahead) {
    std::size_t n = 0;
    for (int d = 0; d <= max_depth + 1; d++) {
        mine.first[d] = n;
        for (const lookahead_check* c : ahead.checks_at[d]) {
            assert(n < std::size(mine.order) && "a check runs at more depths than a condition has");
            mine.order[n++] = c;
        }
    }
    mine.first[max_depth + 2] = n;
    mine.interval_stack.resize(ahead.longest_side);
    mine.known_stack.resize(ahead.longest_side);
    assert(ahead.checks.size() <= std::size(mine.memo));
    for (std::size_t i = 0; i < ahead.checks.size(); i++) {
        std::fill(mine.memo[i].pins_from, mine.memo[i].pins_from + max_depth + 1, int8_t{-1});
        std::fill(mine.memo[i].runs, mine.memo[i].runs + max_depth + 2, uint16_t{0});
        std::fill(mine.memo[i].cuts, mine.memo[i].cuts + max_depth + 2, uint16_t{0});
        mine.memo[i].trie_runs = 0;
    }
}

void lookahead_forget(lookahead_walk& mine, std::size_t checks, int depth) {
    for (std::size_t i = 0; i < checks; i++) {
        mine.memo[i].pins_from[depth] = -1;
    }
}

unsigned free_digits(const int16_t* digit_slots, int depth) {
    unsigned m = 0;
    for (int k = depth; k < max_vars; k++) {
        m |= 1u << digit_slots[k];
    }
    return m;
}

namespace {

// The checks of a node, with or without sharing the pins of its equations
// (two copies, so that a node that shares none pays nothing for them).
template <bool share>
bool run_checks(const lookahead_plan& ahead, walk& w, int depth, const uint32_t* values, unsigned free,
                unsigned& next) {
    node_pins pins;
    lookahead_walk& mine = *w.ahead;
    node_view at{ahead.forms, ahead.column_plans, w, mine, depth, values, free, share ? &pins : nullptr};
    // The checks give the same answers in any order, so one that cuts moves
    // a place forward in this walker's order: it settles with the checks
    // that cut most often first.  Where the node shares its equations'
    // pins, those stay ahead of the inequalities that read them.  The order
    // changes what a node costs, never which nodes are walked.  (Measured
    // in process: ABC/(D%E)=FG ABC%(D%E)=H, 0.67 against 0.76 ms in the
    // plan's order; the other puzzles of bench/RESULTS.md, "The
    // look-ahead's heuristics", within 1.2% either way.)
    const lookahead_check** order = mine.order + mine.first[depth];
    std::size_t count = mine.first[depth + 1] - mine.first[depth];
    for (std::size_t i = 0; i < count; i++) {
        const lookahead_check* c = order[i];
        check_memo& m = mine.memo[c->index];
        int up = depth - 1;
        if (up >= c->from_depth && m.pins_from[up] == holds_below) {
            m.pins_from[depth] = holds_below;
            continue;
        }
        if (up >= c->from_depth && m.pins_from[up] >= 0) {
            int from = m.pins_from[up];
            if ((m.letters_at[from] >> up & 1u) != 0) {
                // The parent pinned every free letter of this check, and
                // this node's letter took its pinned digit (the parent
                // allowed no other): the check holds here with those pins.
                m.pins_from[depth] = static_cast<int8_t>(from);
                if ((m.letters_at[from] >> depth & 1u) != 0) {
                    next &= 1u << m.digit_at[from][depth];
                }
                if (share && !pins.add(m.letters_at[from] >> depth << depth, m.digit_at[from])) {
                    return true;
                }
                continue;
            }
        }
        findings f{next, false, 0, {}};
        f.share = share;
        bool counted = c->next_letter && c->linear;  // only these try the children (children_mostly_cut)
        bool fails = check_fails(*c, at, f);
        w.checks_run++;
        if (counted) {
            count_runs(m, depth, 1, fails ? 1 : 0);
        }
        if (fails) {
            if (i > 0 && !(share && reads_pins(*c) && order[i - 1]->rel == eq_t)) {
                std::swap(order[i - 1], order[i]);
            }
            return true;
        }
        if (share && !pins.add(f.letters, f.digit_of)) {
            return true;
        }
        next = f.next;
        m.pins_from[depth] = static_cast<int8_t>(f.whole ? depth : f.entailed ? holds_below : -1);
        if (f.whole) {
            m.letters_at[depth] = f.letters;
            std::copy(f.digit_of, f.digit_of + max_vars, m.digit_at[depth]);
        }
    }
    return false;
}

}  // namespace

bool lookahead_prunes(const lookahead_plan& ahead, walk& w, int depth, const uint32_t* values, unsigned free,
                      unsigned& next) {
    assert(free == free_digits(w.eval.digit_slots, depth) && "the walk's free digits are its slots'");
    return ahead.share_pins[depth] ? run_checks<true>(ahead, w, depth, values, free, next)
                                   : run_checks<false>(ahead, w, depth, values, free, next);
}

}  // namespace kalo
