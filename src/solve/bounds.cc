// The look-ahead's bounds: what a condition's sides can still become at a
// node, over every way of giving the free digits to its unassigned
// letters, by running each side's program over intervals; the exact value
// of a side whose letters all have digits; and a side folded for one
// letter, whose value the next-letter trials take for each of its digits.
//
// A condition takes part only when its arithmetic is exact: every value of
// every step, over all digits 0 to 9 for all its letters, within 32 bits
// (run_side with no node: the box).  Then the 32-bit values that the tests
// compute are the integers that the bounds speak of.
#include <algorithm>
#include <numeric>

#include "solve/lookahead.h"

namespace kalo {
namespace {

constexpr int64_t int32_lo = INT32_MIN;
constexpr int64_t int32_hi = INT32_MAX;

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

}  // namespace

// Interval evaluation of one side; with no node (`at` null) every letter
// ranges over 0 to 9 (the exactness test, while planning), otherwise the
// node's bounds are used.  Returns false when a step leaves 32 bits (only
// checked with no node), or when every completion divides by zero.
bool run_side(const std::vector<exact_form>& forms, const node_view* at, const std::vector<side_step>& code,
              range* base, range& result) {
    bool box = at == nullptr;
    if (!box && code.size() == 1) {
        result = form_range(forms[code[0].form], at->depth, at->w.eval.digit_slots, at->values);
        return true;
    }
    range* sp = base;
    for (const side_step& s : code) {
        switch (s.op) {
        case side_lin: {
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
        case side_add: sp--; sp[-1] = {sp[-1].lo + sp[0].lo, sp[-1].hi + sp[0].hi}; break;
        case side_sub: sp--; sp[-1] = {sp[-1].lo - sp[0].hi, sp[-1].hi - sp[0].lo}; break;
        case side_mul: sp--; sp[-1] = multiply(sp[-1], sp[0]); break;
        case side_neg: sp[-1] = {-sp[-1].hi, -sp[-1].lo}; break;
        case side_div:  // the dividend is on top, the divisor below it
            sp--;
            if (!divide(sp[0], sp[-1], sp[-1])) {
                return false;
            }
            break;
        case side_mod:
            sp--;
            if (!remainder(sp[0], sp[-1], sp[-1])) {
                return false;
            }
            break;
        }
        if (box && (sp[-1].lo < int32_lo || sp[-1].hi > int32_hi)) {
            return false;
        }
    }
    result = base[0];
    return true;
}

// Turns a compiled side into steps over exact forms; false when the side
// holds anything but sums, differences, products, quotients, remainders
// and negations (then its condition gets no check: slower, still right).
bool side_steps(const compiled_cond& c, walk_forms& walk, std::vector<exact_form>& forms,
                std::vector<side_step>& out) {
    for (const code_step& s : c.code) {
        switch (s.op) {
        case op_lin: {
            uint32_t value = walk.add(c.forms[s.arg]);
            forms.push_back(exact_of(c.forms[s.arg], value));
            out.push_back(side_step{side_lin, static_cast<uint32_t>(forms.size() - 1)});
            break;
        }
        case op_add: out.push_back(side_step{side_add, 0}); break;
        case op_sub: out.push_back(side_step{side_sub, 0}); break;
        case op_mul: out.push_back(side_step{side_mul, 0}); break;
        case op_neg: out.push_back(side_step{side_neg, 0}); break;
        case op_div: out.push_back(side_step{side_div, 0}); break;
        case op_mod: out.push_back(side_step{side_mod, 0}); break;
        case op_divtest: break;  // bounds take no shortcut past the dividend
        case op_lt:
        case op_eq:
        case op_gt:
        case op_le:
        case op_ne:
        case op_ge:
        case op_eqz:
        case op_nez:
        case op_weird: return false;  // no side holds them
        }
    }
    return true;
}

// From the deepest depth up, each depth's free part is the one below it
// with one more letter sorted in.
void fill_free_parts(exact_form& f) {
    f.free_at[max_depth] = free_part{};
    for (int depth = max_depth - 1; depth >= 0; depth--) {
        free_part& p = f.free_at[depth];
        p = f.free_at[depth + 1];
        int64_t w = f.weight[depth];
        if (w == 0) {
            continue;
        }
        p.only_letter = p.positives + p.negatives == 0 ? depth : -1;
        if (w > 0) {
            int i = p.positives++;
            for (; i > 0 && p.pos[i - 1] < w; i--) {
                p.pos[i] = p.pos[i - 1];
            }
            p.pos[i] = w;
        } else {
            int i = p.negatives++;
            for (; i > 0 && p.neg[i - 1] > w; i--) {
                p.neg[i] = p.neg[i - 1];
            }
            p.neg[i] = w;
        }
        p.gcd = std::gcd(p.gcd, w < 0 ? -w : w);
    }
}

}  // namespace kalo
