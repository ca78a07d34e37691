// Look-ahead for the walk: at a node above a condition's test depth, bounds
// on what the condition's sides can still become, over every way of giving
// the free digits to its unassigned letters.  When the bounds rule the
// relation out, the node's subtree holds no solution and is skipped.
//
// A condition takes part only when its arithmetic is exact: every value of
// every step, over all digits 0 to 9 for all its letters, within 32 bits.
// Then the 32-bit values that the tests compute are the integers that the
// bounds speak of.
#include <algorithm>
#include <numeric>

#include "solve/solve.h"

namespace kalo {

uint32_t walk_forms::add(const lin_form& f) {
    auto index = static_cast<uint32_t>(value.size());
    value.push_back(f.constant);
    for (uint32_t t = 0; t < f.count; t++) {
        by_slot[f.slot[t]].push_back(slot_term{index, f.weight[t]});
    }
    return index;
}

namespace {

constexpr int64_t int32_lo = INT32_MIN;
// A product's sides are bounded by running them over intervals at every
// node above the test depth; longer ones would cost more there than the
// subtrees they could cut.
constexpr std::size_t max_interval_steps = 64;
constexpr int64_t int32_hi = INT32_MAX;

// The least and greatest share of the free part `p` at `depth`, whose free
// digits are digits[0 .. max_vars - 1 - depth] (ascending).
range free_range(const free_part& p, const int16_t* digits, int depth) {
    int last = max_vars - 1 - depth;
    int64_t lo = 0;
    int64_t hi = 0;
    for (int i = 0; i < p.positives; i++) {
        lo += p.pos[i] * digits[i];
        hi += p.pos[i] * digits[last - i];
    }
    for (int j = 0; j < p.negatives; j++) {
        lo += p.neg[j] * digits[last - j];
        hi += p.neg[j] * digits[j];
    }
    return {lo, hi};
}

int64_t assigned_part(const exact_form& f, const uint32_t* values) {
    int64_t v = as_signed(values[f.plus]);
    if (f.has_minus) {
        v -= as_signed(values[f.minus]);
    }
    return v;
}

range form_range(const exact_form& f, int depth, const int16_t* digit_slots, const uint32_t* values) {
    int64_t base = assigned_part(f, values);
    range r = free_range(f.free_at[depth], digit_slots + depth, depth);
    return {base + r.lo, base + r.hi};
}

range multiply(range a, range b) {
    int64_t p[] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}

// Division and remainder are bounded over the completions that divide by
// no zero: one that does sets the division flag (at the outermost division
// whose divisor is zero, since that one is always evaluated) and is never a
// solution.  Both return false when every divisor in range is zero.
//
// Over a divisor range of one sign, a truncated quotient is monotone in each
// operand, so its extremes lie at the corners.
// The values are 32-bit ones (the box check saw to it), and a 32-bit
// division is several times cheaper than a 64-bit one; only the smallest
// value divided by -1 leaves 32 bits.
int64_t quotient(int64_t x, int64_t y) {
    if (x == int32_lo) {
        return x / y;
    }
    return static_cast<int32_t>(x) / static_cast<int32_t>(y);
}

bool divide(range a, range b, range& q) {
    range parts[2];
    int n = 0;
    if (b.lo <= -1) {
        parts[n++] = {b.lo, std::min<int64_t>(b.hi, -1)};
    }
    if (b.hi >= 1) {
        parts[n++] = {std::max<int64_t>(b.lo, 1), b.hi};
    }
    if (n == 0) {
        return false;
    }
    q = {INT64_MAX, INT64_MIN};
    for (int i = 0; i < n; i++) {
        int64_t y0 = parts[i].lo;
        int64_t y1 = parts[i].hi;
        for (int64_t x : {a.lo, a.hi}) {
            int64_t v0 = quotient(x, y0);
            int64_t v1 = y1 == y0 ? v0 : quotient(x, y1);
            q.lo = std::min({q.lo, v0, v1});
            q.hi = std::max({q.hi, v0, v1});
            if (a.lo == a.hi) {
                break;
            }
        }
    }
    return true;
}

int64_t remainder_of(int64_t x, int64_t y) {
    if (y == -1) {
        return 0;
    }
    return static_cast<int32_t>(x) % static_cast<int32_t>(y);
}

// A remainder has the sign of the dividend and is smaller than the divisor
// in magnitude; a dividend smaller than every divisor is its own remainder.
bool remainder(range a, range b, range& r) {
    if (b.lo == 0 && b.hi == 0) {
        return false;
    }
    if (a.lo == a.hi && b.lo == b.hi) {
        int64_t v = remainder_of(a.lo, b.lo);
        r = {v, v};
        return true;
    }
    int64_t largest = std::max(b.lo < 0 ? -b.lo : b.lo, b.hi < 0 ? -b.hi : b.hi);
    int64_t smallest = b.lo > 0 ? b.lo : b.hi < 0 ? -b.hi : 1;
    int64_t m = largest - 1;
    if (a.lo >= 0) {
        r = a.hi < smallest ? a : range{0, std::min(a.hi, m)};
    } else if (a.hi <= 0) {
        r = -a.lo < smallest ? a : range{std::max(a.lo, -m), 0};
    } else {
        r = {std::max(a.lo, -m), std::min(a.hi, m)};
    }
    return true;
}

// What a check reads at a node: the plan's forms, the walker's digits and
// form values, and its scratch stacks.
struct node_view {
    const std::vector<exact_form>& forms;
    walk& w;  // its digit slots and scratch stacks
    int depth;
    const uint32_t* values;
};

// The value of a side whose letters all have digits, as the test will
// compute it; false when it divides by zero.  A zero divisor that the test
// would skip lies inside a division by zero that it does evaluate, so the
// test sets the division flag either way.
bool run_known(const node_view& at, const std::vector<side_step>& code, range& result) {
    const std::vector<exact_form>& forms = at.forms;
    const uint32_t* values = at.values;
    int64_t* base = at.w.known_stack.data();
    int64_t* sp = base;
    for (const side_step& s : code) {
        switch (s.op) {
        case op_lin: *sp++ = as_signed(values[forms[s.form].plus]); break;
        case op_add: sp--; sp[-1] += sp[0]; break;
        case op_sub: sp--; sp[-1] -= sp[0]; break;
        case op_mul: sp--; sp[-1] *= sp[0]; break;
        case op_neg: sp[-1] = -sp[-1]; break;
        case op_div:  // the dividend is on top, the divisor below it
            sp--;
            if (sp[-1] == 0) {
                return false;
            }
            sp[-1] = quotient(sp[0], sp[-1]);
            break;
        case op_mod:
            sp--;
            if (sp[-1] == 0) {
                return false;
            }
            sp[-1] = remainder_of(sp[0], sp[-1]);
            break;
        default: break;  // side_steps lets no other op into a side
        }
    }
    result = {base[0], base[0]};
    return true;
}

// Interval evaluation of one side; with `box` every letter ranges over 0
// to 9 (the exactness test, while planning: no node), otherwise the node's
// bounds are used.
// Returns false when a step leaves 32 bits (only checked with `box`), or
// when every completion divides by zero.
bool run_side(const std::vector<exact_form>& forms, const node_view* at,
              const std::vector<side_step>& code, range* base, range& result) {
    bool box = at == nullptr;
    range* sp = base;
    for (const side_step& s : code) {
        switch (s.op) {
        case op_lin: {
            const exact_form& f = forms[s.form];
            if (box) {
                range r{f.constant, f.constant};
                for (int64_t w : f.weight) {
                    (w > 0 ? r.hi : r.lo) += 9 * w;
                }
                *sp++ = r;
            } else {
                *sp++ = form_range(f, at->depth, at->w.eval.digit_slots, at->values);
            }
            break;
        }
        case op_add: sp--; sp[-1] = {sp[-1].lo + sp[0].lo, sp[-1].hi + sp[0].hi}; break;
        case op_sub: sp--; sp[-1] = {sp[-1].lo - sp[0].hi, sp[-1].hi - sp[0].lo}; break;
        case op_mul: sp--; sp[-1] = multiply(sp[-1], sp[0]); break;
        case op_neg: sp[-1] = {-sp[-1].hi, -sp[-1].lo}; break;
        case op_div:  // the dividend is on top, the divisor below it
            sp--;
            if (!divide(sp[0], sp[-1], sp[-1])) {
                return false;
            }
            break;
        case op_mod:
            sp--;
            if (!remainder(sp[0], sp[-1], sp[-1])) {
                return false;
            }
            break;
        default: break;  // side_steps lets no other op into a side
        }
        if (box && (sp[-1].lo < int32_lo || sp[-1].hi > int32_hi)) {
            return false;
        }
    }
    result = base[0];
    return true;
}

// Whether the relation can hold for some pair of values in the ranges: one
// of the orders it holds for is possible.  (Measured: 133 against 140
// million instructions for a switch on the relation, the micro benchmark
// search/planets under callgrind, on the machine of bench/RESULTS.md.)
bool may_hold(uint8_t holds, range a, range b) {
    bool less = a.lo < b.hi;
    bool equal = a.lo <= b.hi && b.lo <= a.hi;
    bool greater = a.hi > b.lo;
    return ((holds & 0b001) != 0 && less) || ((holds & 0b010) != 0 && equal) ||
           ((holds & 0b100) != 0 && greater);
}

// With one free letter left in a form, the form equals `target` only for
// x = (target - assigned) / w, which must be a whole free digit.
bool forced_letter_fails(const free_part& p, int64_t gap, int depth, const int16_t* digit_slots) {
    int64_t w = p.positives == 1 ? p.pos[0] : p.neg[0];
    if (gap % w != 0) {
        return true;
    }
    int64_t x = gap / w;
    for (int k = depth; k < max_vars; k++) {
        if (digit_slots[k] == x) {
            return false;
        }
    }
    return true;
}

bool one_free_letter(const free_part& p) {
    return p.positives + p.negatives == 1;
}

// An equation whose one side is a single value and whose other side is a
// form with one free letter left.
bool forced_side_fails(const node_view& at, const std::vector<side_step>& side, range other) {
    if (side.size() != 1 || other.lo != other.hi) {
        return false;
    }
    const exact_form& f = at.forms[side[0].form];
    const free_part& p = f.free_at[at.depth];
    return one_free_letter(p) &&
           forced_letter_fails(p, other.lo - assigned_part(f, at.values), at.depth, at.w.eval.digit_slots);
}

bool check_fails(const lookahead_check& c, const std::vector<exact_form>& forms, walk& w, int depth,
                 const uint32_t* values) {
    const int16_t* digit_slots = w.eval.digit_slots;
    if (c.linear) {
        const exact_form& f = forms[c.form];
        const free_part& p = f.free_at[depth];
        int64_t assigned = assigned_part(f, values);
        range r = free_range(p, digit_slots + depth, depth);
        range d{assigned + r.lo, assigned + r.hi};
        if (!may_hold(c.holds, d, range{0, 0})) {
            return true;
        }
        if (c.rel != eq_t) {
            return false;
        }
        if (one_free_letter(p)) {
            return forced_letter_fails(p, -assigned, depth, digit_slots);
        }
        // The free letters add a multiple of the gcd of their weights.
        return p.gcd > 1 && assigned % p.gcd != 0;
    }
    range a;
    range b;
    node_view at{forms, w, depth, values};
    range* stack = w.interval_stack.data();
    bool left = depth >= c.left_known ? run_known(at, c.left, a) : run_side(at.forms, &at, c.left, stack, a);
    bool right = left && (depth >= c.right_known ? run_known(at, c.right, b)
                                                 : run_side(at.forms, &at, c.right, stack, b));
    if (!right) {
        return true;  // every completion divides by zero
    }
    if (!may_hold(c.holds, a, b)) {
        return true;
    }
    return c.rel == eq_t && (forced_side_fails(at, c.left, b) || forced_side_fails(at, c.right, a));
}

// The exact weights of a form of a side: its 32-bit weights read as signed.
exact_form exact_of(const lin_form& f, uint32_t value) {
    exact_form e{};
    e.plus = value;
    e.constant = as_signed(f.constant);
    for (uint32_t t = 0; t < f.count; t++) {
        e.weight[f.slot[t]] = as_signed(f.weight[t]);
    }
    return e;
}

void fill_free_parts(exact_form& f) {
    for (int depth = 0; depth <= max_depth; depth++) {
        free_part& p = f.free_at[depth];
        for (int k = depth; k < max_vars; k++) {
            int64_t w = f.weight[k];
            if (w > 0) {
                p.pos[p.positives++] = w;
            } else if (w < 0) {
                p.neg[p.negatives++] = w;
            }
            p.gcd = std::gcd(p.gcd, w < 0 ? -w : w);
        }
        std::sort(p.pos, p.pos + p.positives, std::greater<int64_t>());
        std::sort(p.neg, p.neg + p.negatives);
    }
}

// Turns a compiled side into steps over exact forms; false when the side
// holds anything but sums, differences, products and negations.
bool side_steps(const compiled_cond& c, walk_forms& walk, std::vector<exact_form>& forms,
                std::vector<side_step>& out) {
    for (const code_step& s : c.code) {
        switch (s.op) {
        case op_lin: {
            uint32_t value = walk.add(c.forms[s.arg]);
            forms.push_back(exact_of(c.forms[s.arg], value));
            out.push_back(side_step{op_lin, static_cast<uint32_t>(forms.size() - 1)});
            break;
        }
        case op_add:
        case op_sub:
        case op_mul:
        case op_neg:
        case op_div:
        case op_mod: out.push_back(side_step{s.op, 0}); break;
        case op_divtest: break;  // bounds take no shortcut past the dividend
        default: return false;
        }
    }
    return true;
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

void plan_one(plan& o, int p) {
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
    std::vector<exact_form>& forms = o.ahead.forms;
    compiled_cond left = compile_expr(root->left(), o.letter_map, max_interval_steps);
    compiled_cond right = compile_expr(root->right(), o.letter_map, max_interval_steps);
    if (left.too_long || right.too_long) {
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
    range a;
    range b;
    bool linear = left.code.size() == 1 && right.code.size() == 1;
    std::vector<range> box_stack(left.code.size() + right.code.size());
    bool exact = (linear || left.code.size() + right.code.size() <= max_interval_steps) &&
                 side_steps(left, walk, forms, c.left) && side_steps(right, walk, forms, c.right) &&
                 run_side(forms, nullptr, c.left, box_stack.data(), a) &&
                 run_side(forms, nullptr, c.right, box_stack.data(), b);
    if (!exact) {
        forms.resize(forms_before);  // forget what this condition added
        walk.value.resize(values_before);
        for (int k = 0; k < max_vars; k++) {
            walk.by_slot[static_cast<std::size_t>(k)].resize(terms_before[static_cast<std::size_t>(k)]);
        }
        return;
    }
    if (linear) {
        // Both sides linear: one form for their difference.
        exact_form d = forms[c.left[0].form];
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
    } else {
        c.linear = false;
        c.form = 0;
    }
    c.left_known = known_from(left);
    c.right_known = known_from(right);
    c.from_depth = lowest + 1;  // from the first of its letters with a digit
    c.to_depth = depth - 1;
    o.ahead.longest_side = std::max({o.ahead.longest_side, c.left.size(), c.right.size()});
    o.ahead.checks.push_back(std::move(c));
}

}  // namespace

void plan_lookahead(plan& o) {
    lookahead_plan& ahead = o.ahead;
    ahead = lookahead_plan{};
    for (int p = 0; p < o.cond_count; p++) {
        plan_one(o, p);
    }
    for (exact_form& f : ahead.forms) {
        fill_free_parts(f);
    }
    for (const lookahead_check& c : ahead.checks) {
        for (int t = c.from_depth; t <= c.to_depth; t++) {
            ahead.checks_at[t].push_back(&c);
            ahead.lookahead_checks[t]++;
        }
    }
}

bool lookahead_prunes(const lookahead_plan& ahead, walk& w, int depth, const uint32_t* values) {
    for (const lookahead_check* c : ahead.checks_at[depth]) {
        if (check_fails(*c, ahead.forms, w, depth, values)) {
            return true;
        }
    }
    return false;
}

}  // namespace kalo
