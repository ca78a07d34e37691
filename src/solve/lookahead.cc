// Look-ahead for the walk: at a node above a condition's test depth, bounds
// on what the condition's sides can still become, over every way of giving
// the free digits to its unassigned letters.  When the bounds rule the
// relation out, the node's subtree holds no solution and is skipped.
//
// Equations get more: their columns are reasoned over (as a sum is added
// by hand, lowest column first, with carries), which pins the letters they
// determine; a free part that is one word (each letter its own power of
// ten) is spelt out at once; and where a side becomes known with the next
// letter's digit, or where a linear equation has cut most of the nodes of
// the next depth, each of that letter's digits is tried at the node
// itself.  All of it also says which digits the next letter may take, and
// the walk gives it no other.  The letters that a node's equations pin
// narrow the bounds of its inequalities, and a relation that holds under
// every completion at a node is not checked below it.
//
// A condition takes part only when its arithmetic is exact: every value of
// every step, over all digits 0 to 9 for all its letters, within 32 bits.
// Then the 32-bit values that the tests compute are the integers that the
// bounds speak of.
#include <algorithm>
#include <cassert>
#include <iterator>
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

// The least and greatest sum of the weights times distinct free digits,
// the weights sorted as in free_part and the free digits digits[0 ..
// max_vars - 1 - depth] (ascending).
template <class W>
range paired_range(const W* pos, int positives, const W* neg, int negatives, const int16_t* digits,
                   int depth) {
    int last = max_vars - 1 - depth;
    int64_t lo = 0;
    int64_t hi = 0;
    for (int i = 0; i < positives; i++) {
        lo += pos[i] * digits[i];
        hi += pos[i] * digits[last - i];
    }
    for (int j = 0; j < negatives; j++) {
        lo += neg[j] * digits[last - j];
        hi += neg[j] * digits[j];
    }
    return {lo, hi};
}

// The least and greatest share of the free part `p` at `depth`, whose free
// digits are digits[0 .. max_vars - 1 - depth] (ascending).
range free_range(const free_part& p, const int16_t* digits, int depth) {
    return paired_range(p.pos, p.positives, p.neg, p.negatives, digits, depth);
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

struct node_pins;

// What a check reads at a node: the plan's forms and column plans, the
// walker's digits and form values, and its scratch stacks.
struct node_view {
    const std::vector<exact_form>& forms;
    const std::vector<column_plan>& columns;
    walk& w;  // its digit slots and scratch stacks
    int depth;
    const uint32_t* values;
    unsigned free;  // the free digits, a bit for each
    const node_pins* pins;  // where the node shares them, else null
};

// One operator of a side on its two operands, as the test computes it
// (for a division or remainder the lower is the divisor); false when it
// divides by zero.
bool apply(code_op op, int64_t lower, int64_t upper, int64_t& out) {
    switch (op) {
    case op_add: out = lower + upper; break;
    case op_sub: out = lower - upper; break;
    case op_mul: out = lower * upper; break;
    case op_div:
        if (lower == 0) {
            return false;
        }
        out = quotient(upper, lower);
        break;
    case op_mod:
        if (lower == 0) {
            return false;
        }
        out = remainder_of(upper, lower);
        break;
    default: break;  // side_steps lets no other op into a side
    }
    return true;
}

// A side's program with what does not depend on one letter worked out
// once: a step pushes the letter's share (weight times its digit) plus a
// constant, or applies its operator to the values on top, one of them
// perhaps a constant (`with`: 1 for the lower operand, 2 for the upper).
struct folded_step {
    code_op op;
    uint8_t with;
    int64_t constant;
    int64_t weight;
};

struct folded_value {
    bool constant;
    int64_t value;
};

// Folds `code` for letter `letter` into `out`; returns the number of steps,
// or -1 when the side divides by zero whatever digit the letter takes.
int fold_side(const node_view& at, const std::vector<side_step>& code, int letter, folded_step* out) {
    folded_value stack[max_interval_steps];
    int top = 0;
    int n = 0;
    for (const side_step& s : code) {
        if (s.op == op_lin) {
            const exact_form& f = at.forms[s.form];
            int64_t base = as_signed(at.values[f.plus]);
            int64_t w = f.weight[letter];
            if (w != 0) {
                out[n++] = folded_step{op_lin, 0, base, w};
            }
            stack[top++] = folded_value{w == 0, base};
            continue;
        }
        if (s.op == op_neg) {
            folded_value& v = stack[top - 1];
            if (v.constant) {
                v.value = -v.value;
            } else {
                out[n++] = folded_step{op_neg, 0, 0, 0};
            }
            continue;
        }
        folded_value upper = stack[--top];
        folded_value& lower = stack[top - 1];
        if (lower.constant && upper.constant) {
            if (!apply(s.op, lower.value, upper.value, lower.value)) {
                return -1;
            }
            continue;
        }
        if (lower.constant && (s.op == op_div || s.op == op_mod) && lower.value == 0) {
            return -1;
        }
        uint8_t with = lower.constant ? 1 : upper.constant ? 2 : 0;
        out[n++] = folded_step{s.op, with, with == 1 ? lower.value : upper.value, 0};
        lower.constant = false;
    }
    if (stack[0].constant) {
        out[0] = folded_step{op_lin, 0, stack[0].value, 0};
        return 1;
    }
    return n;
}

// The value of a folded side when its letter takes `digit`; false when it
// divides by zero.
bool run_folded(const folded_step* code, int n, int64_t digit, int64_t* base, int64_t& result) {
    int64_t* sp = base;
    for (int i = 0; i < n; i++) {
        const folded_step& s = code[i];
        if (s.op == op_lin) {
            *sp++ = s.constant + s.weight * digit;
        } else if (s.op == op_neg) {
            sp[-1] = -sp[-1];
        } else {
            int64_t lower;
            int64_t upper;
            if (s.with == 0) {
                sp--;
                lower = sp[-1];
                upper = sp[0];
            } else if (s.with == 1) {
                lower = s.constant;
                upper = sp[-1];
            } else {
                lower = sp[-1];
                upper = s.constant;
            }
            if (!apply(s.op, lower, upper, sp[-1])) {
                return false;
            }
        }
    }
    result = base[0];
    return true;
}

// The value of a side whose letters all have digits, as the test will
// compute it; false when it divides by zero.  A zero divisor that the test
// would skip lies inside a division by zero that it does evaluate, so the
// test sets the division flag either way.  (So does a folded side.)
bool run_known(const node_view& at, const std::vector<side_step>& code, range& result) {
    int64_t* base = at.w.known_stack.data();
    int64_t* sp = base;
    for (const side_step& s : code) {
        if (s.op == op_lin) {
            *sp++ = as_signed(at.values[at.forms[s.form].plus]);
        } else if (s.op == op_neg) {
            sp[-1] = -sp[-1];
        } else {
            sp--;
            if (!apply(s.op, sp[-1], sp[0], sp[-1])) {
                return false;
            }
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
    if (!box && code.size() == 1) {
        result = form_range(forms[code[0].form], at->depth, at->w.eval.digit_slots, at->values);
        return true;
    }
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

// Whether the relation holds for every pair of values in the ranges: each
// order that is possible is one it holds for.
bool must_hold(uint8_t holds, range a, range b) {
    bool less = a.lo < b.hi;
    bool equal = a.lo <= b.hi && b.lo <= a.hi;
    bool greater = a.hi > b.lo;
    return (!less || (holds & 0b001) != 0) && (!equal || (holds & 0b010) != 0) &&
           (!greater || (holds & 0b100) != 0);
}

// The digits x (as bits) for which c * x modulo 10 is one of the residues
// r, r + 1, ..., r + w (modulo 10), for c from -4 to 5 and w below 9.
struct residue_table {
    uint16_t mask[10][10][9];
    constexpr residue_table() : mask{} {
        for (int c = -4; c <= 5; c++) {
            for (int x = 0; x < 10; x++) {
                int residue = ((c * x) % 10 + 10) % 10;
                for (int r = 0; r < 10; r++) {
                    for (int w = 0; w < 9; w++) {
                        if ((residue - r + 10) % 10 <= w) {
                            mask[c + 4][r][w] = static_cast<uint16_t>(mask[c + 4][r][w] | (1u << x));
                        }
                    }
                }
            }
        }
    }
};
constexpr residue_table residues;

// The digits of every set of digits (a bit for each), ascending: what the
// slots of a node hold from its depth on, for a child that a parent tests.
struct ascending_digits {
    int16_t digits[1u << max_vars][max_vars];
    constexpr ascending_digits() : digits{} {
        for (unsigned m = 0; m < 1u << max_vars; m++) {
            int n = 0;
            for (int d = 0; d < max_vars; d++) {
                if ((m >> d & 1u) != 0) {
                    digits[m][n++] = static_cast<int16_t>(d);
                }
            }
        }
    }
};
constexpr ascending_digits ascending;

// Far above any value an exact form's free part must make (less than 2^34
// in magnitude), and a multiple of ten.
constexpr uint64_t carry_offset = 1'000'000'000'000;

// What a check has found at a node about the letters below it: the digits
// that letter `depth` may take, and whether it pinned every free letter of
// its form (then each has one digit, and the check holds at the child that
// takes the pinned digit, with the same pins).
//
// Where the node shares its pins among its checks (`share`), the letters
// pinned so far are in `letters` and `digit_of` even when not all are.
struct findings {
    unsigned next;
    bool whole;
    unsigned letters;          // the pinned letters
    int8_t digit_of[max_vars];
    bool entailed = false;     // the condition holds under every completion
    bool share = false;
};

// The pins that a node's equations found, for its other checks: in every
// solution below the node, each of `letters` has its digit_of.
struct node_pins {
    unsigned letters = 0;
    unsigned digits = 0;
    int8_t digit_of[max_vars];

    // Adds the pins `more` of `digit`; false when they contradict those
    // already here (two digits for one letter, or one digit for two), so
    // that no solution is left below the node.
    bool add(unsigned more, const int8_t* digit) {
        for (unsigned m = more; m != 0; m &= m - 1) {
            int k = __builtin_ctz(m);
            unsigned bit = 1u << digit[k];
            if ((letters >> k & 1u) != 0) {
                if (digit_of[k] != digit[k]) {
                    return false;
                }
                continue;
            }
            if ((digits & bit) != 0) {
                return false;
            }
            letters |= 1u << k;
            digits |= bit;
            digit_of[k] = digit[k];
        }
        return true;
    }
};

// Completing a word: the value `gap` that the free part `p` must make
// spells the digit of each of its letters (p.word_sign says it is a word),
// and they must be distinct digits of `free`.  Then every one is pinned.
bool word_spells(const free_part& p, int64_t gap, unsigned free, int depth, findings& out) {
    int64_t v = p.word_sign > 0 ? gap : -gap;
    if (v < 0) {
        return false;
    }
    unsigned used = 0;
    unsigned letters = 0;
    for (int k = 0; k < p.word_powers; k++) {
        auto digit = static_cast<int>(v % 10);
        v /= 10;
        int letter = p.word_letter[k];
        if (letter < 0) {
            if (digit != 0) {
                return false;  // a power of ten that no free letter holds
            }
            continue;
        }
        unsigned bit = 1u << digit;
        if ((free & ~used & bit) == 0) {
            return false;
        }
        used |= bit;
        letters |= 1u << letter;
        out.digit_of[letter] = static_cast<int8_t>(digit);
    }
    if (v != 0) {
        return false;  // more than the word's digits make
    }
    if ((letters >> depth & 1u) != 0) {
        out.next &= 1u << out.digit_of[depth];
    }
    out.whole = true;
    out.letters = letters;
    return true;
}

// The letters that the columns have pinned to one digit so far, and the
// digits each free letter may still take.
struct column_state {
    unsigned forced_letters = 0;
    unsigned forced_digits = 0;
    int8_t digit_of[max_vars];
    unsigned may[max_vars];

    void pin(int letter, unsigned digit_bit) {
        forced_letters |= 1u << letter;
        forced_digits |= digit_bit;
        digit_of[letter] = static_cast<int8_t>(__builtin_ctz(digit_bit));
    }
};

// The range of one column's sum, given that the carried value lies in
// [a, b]; false when no digit fits.  A column whose free letters are all
// pinned but one narrows that letter to the digits whose residue fits,
// and pins it when one is left.
//
// A column of one letter, and one with no letter pinned (where every
// coefficient pairs), skip the pass that sorts pinned from unpinned: the
// same ranges, for fewer instructions.  (Measured: 24.1 against 26.3
// million for planets under callgrind, and fewer on every puzzle of
// bench/puzzles whose equations have columns.)
bool column_range(const column& k, uint64_t a, uint64_t b, const int16_t* digits, int last, column_state& st,
                  range& out) {
    int64_t known = 0;
    int unpinned = 0;
    const column_entry* only = nullptr;
    int n = k.positives + k.negatives;
    if (n == 1) {
        const column_entry& e = k.entry[0];
        if ((st.forced_letters >> e.letter & 1u) != 0) {
            int64_t v = e.coefficient * st.digit_of[e.letter];
            out = {v, v};
            return true;
        }
        unpinned = 1;
        only = &e;
    } else if ((k.letters & st.forced_letters) == 0) {
        // Nothing pinned here: pair every coefficient with the digits.
        int64_t lo = 0;
        int64_t hi = 0;
        const column_entry* e = k.entry;
        for (int i = 0; i < k.positives; i++) {
            lo += e[i].coefficient * digits[i];
            hi += e[i].coefficient * digits[last - i];
        }
        e += k.positives;
        for (int j = 0; j < k.negatives; j++) {
            lo += e[j].coefficient * digits[last - j];
            hi += e[j].coefficient * digits[j];
        }
        out = {lo, hi};
        return true;
    } else {
        for (int i = 0; i < n; i++) {
            const column_entry& e = k.entry[i];
            if ((st.forced_letters >> e.letter & 1u) != 0) {
                known += e.coefficient * st.digit_of[e.letter];
            } else {
                unpinned++;
                only = &e;
            }
        }
    }
    if (unpinned == 0) {
        out = {known, known};
        return true;
    }
    if (unpinned == 1) {
        int c = only->coefficient;
        unsigned m = st.may[only->letter] & ~st.forced_digits;
        if (b - a < 9) {
            m &= residues.mask[c + 4][(a - static_cast<uint64_t>(known)) % 10][b - a];
        }
        if (m == 0) {
            return false;
        }
        st.may[only->letter] = m;
        int low_digit = __builtin_ctz(m);
        int high_digit = 31 - __builtin_clz(m);
        if (low_digit == high_digit) {
            st.pin(only->letter, m);
        }
        int64_t low = c * static_cast<int64_t>(low_digit);
        int64_t high = c * static_cast<int64_t>(high_digit);
        out = {known + std::min(low, high), known + std::max(low, high)};
        return true;
    }
    // Several: pair the unpinned coefficients with digits[0 .. last], a
    // superset of the digits they can take, so the range is wide enough.
    int64_t lo = known;
    int64_t hi = known;
    int used = 0;
    for (int i = 0; i < k.positives; i++) {
        const column_entry& e = k.entry[i];
        if ((st.forced_letters >> e.letter & 1u) == 0) {
            lo += e.coefficient * digits[used];
            hi += e.coefficient * digits[last - used];
            used++;
        }
    }
    used = 0;
    for (int i = k.positives; i < n; i++) {
        const column_entry& e = k.entry[i];
        if ((st.forced_letters >> e.letter & 1u) == 0) {
            lo += e.coefficient * digits[last - used];
            hi += e.coefficient * digits[used];
            used++;
        }
    }
    out = {lo, hi};
    return true;
}

// A column whose sum is known to be `sum`: with two letters not pinned,
// c1 x + c2 y must make the rest for distinct digits x and y that they may
// still take; each keeps the digits of the pairs that do.
bool pair_fits(const column& k, int64_t sum, column_state& st) {
    int64_t rest = sum;
    const column_entry* first = nullptr;
    const column_entry* second = nullptr;
    int n = k.positives + k.negatives;
    for (int i = 0; i < n; i++) {
        const column_entry& e = k.entry[i];
        if ((st.forced_letters >> e.letter & 1u) != 0) {
            rest -= e.coefficient * st.digit_of[e.letter];
        } else if (first == nullptr) {
            first = &e;
        } else if (second == nullptr) {
            second = &e;
        } else {
            return true;  // three or more: no rule
        }
    }
    if (second == nullptr) {
        return true;  // the forward pass has seen to it
    }
    if (rest < -90 || rest > 90) {
        return false;  // beyond what two digits with coefficients -4 to 5 make
    }
    unsigned may_second = st.may[second->letter] & ~st.forced_digits;
    unsigned first_fits = 0;
    unsigned second_fits = 0;
    int c1 = first->coefficient;
    int c2 = second->coefficient;
    for (unsigned m = st.may[first->letter] & ~st.forced_digits; m != 0; m &= m - 1) {
        int x = __builtin_ctz(m);
        int t = static_cast<int>(rest) - c1 * x;
        int y = c2 == 1 ? t : c2 == -1 ? -t : t % c2 == 0 ? t / c2 : -1;
        if (y >= 0 && y <= 9 && y != x && (may_second >> y & 1u) != 0) {
            first_fits |= 1u << x;
            second_fits |= 1u << y;
        }
    }
    for (const column_entry* e : {first, second}) {
        unsigned m = e == first ? first_fits : second_fits;
        st.may[e->letter] = m;
        if (m != 0 && (m & (m - 1)) == 0) {
            st.pin(e->letter, m);
        }
    }
    return first_fits != 0;
}

// The value still to be made before each column, R, is carried as R plus
// carry_offset, which keeps it positive, so the tenths are unsigned
// divisions; the offset is a multiple of ten and leaves every residue as
// it is.
struct carried_range {
    uint64_t lo;
    uint64_t hi;
};

struct column_walk {
    carried_range carried[max_columns];  // R before each column
    range sums[max_columns];             // each column's sum
};

// Up from the lowest column: false when some column leaves no value.
bool carry_up(const column_plan& plan, int64_t target, const int16_t* digits, int last, column_state& st,
              column_walk& w) {
    uint64_t a = static_cast<uint64_t>(target) + carry_offset;
    uint64_t b = a;
    for (int j = 0; j < plan.count; j++) {
        range r;
        if (!column_range(plan.col[j], a, b, digits, last, st, r)) {
            return false;
        }
        w.carried[j] = {a, b};
        w.sums[j] = r;
        // ceil((R - hi) / 10) and floor((R - lo) / 10), each plus the offset
        a = (a + 9 * carry_offset - static_cast<uint64_t>(r.hi) + 9) / 10;
        b = (b + 9 * carry_offset - static_cast<uint64_t>(r.lo)) / 10;
        if (a > b) {
            return false;
        }
    }
    return a <= carry_offset && carry_offset <= b;  // nothing is left at the top
}

// Back down from the top, where nothing is left: R = 10 R' + S narrows
// each carried value, and where that leaves a column's sum one value, a
// column with two letters not pinned takes only the pairs that make it.
bool carry_down(const column_plan& plan, column_state& st, const column_walk& w) {
    uint64_t above_lo = carry_offset;
    uint64_t above_hi = carry_offset;
    for (int j = plan.count - 1; j >= 0; j--) {
        uint64_t lo = std::max(w.carried[j].lo,
                               10 * above_lo - 9 * carry_offset + static_cast<uint64_t>(w.sums[j].lo));
        uint64_t hi = std::min(w.carried[j].hi,
                               10 * above_hi - 9 * carry_offset + static_cast<uint64_t>(w.sums[j].hi));
        if (lo > hi) {
            return false;
        }
        auto sum_lo = static_cast<int64_t>(lo + 9 * carry_offset - 10 * above_hi);
        auto sum_hi = static_cast<int64_t>(hi + 9 * carry_offset - 10 * above_lo);
        const column& k = plan.col[j];
        if (sum_lo == sum_hi && k.positives + k.negatives >= 2 && !pair_fits(k, sum_lo, st)) {
            return false;
        }
        above_lo = lo;
        above_hi = hi;
    }
    return true;
}

// Whether the free letters' columns can make `target` at a node of
// `depth`, with the digits in `free`; what they find goes to `out`.  The
// ranges of columns with several letters pair them with digits[0 .. last]
// (ascending), which hold those of `free`.
bool columns_reach(const column_plan& plan, int64_t target, int depth, const int16_t* digits, int last,
                   unsigned free, findings& out) {
    column_state st;
    for (unsigned& m : st.may) {  // the letters before `depth` are never read: one store for all
        m = free;
    }
    column_walk w;
    if (!carry_up(plan, target, digits, last, st, w)) {
        return false;
    }
    bool all_pinned = (plan.letters & ~st.forced_letters) == 0;
    if (!all_pinned && !carry_down(plan, st, w)) {
        return false;
    }
    out.next &= st.may[depth];
    bool whole = (plan.letters & ~st.forced_letters) == 0;
    if (whole || out.share) {
        out.whole = whole;
        out.letters = st.forced_letters;
        std::copy(st.digit_of, st.digit_of + max_vars, out.digit_of);
    }
    return true;
}

bool has_columns(const exact_form& f, int depth) {
    return f.columns >= 0 && depth >= f.columns_from && depth <= f.columns_to;
}

const column_plan& plan_at(const std::vector<column_plan>& plans, const exact_form& f, int depth) {
    return plans[static_cast<std::size_t>(f.columns + depth - f.columns_from)];
}

// Whether the free part of `f` can equal `gap` at a node of `depth`:
// with one free letter left, gap / w must be a whole free digit; otherwise
// the free letters add a multiple of the gcd of their weights, and their
// columns must make it.
bool free_part_reaches(const node_view& at, const exact_form& f, int64_t gap, findings& out) {
    int depth = at.depth;
    const int16_t* digit_slots = at.w.eval.digit_slots;
    const free_part& p = f.free_at[depth];
    if (p.positives + p.negatives == 1) {
        int64_t w = p.positives == 1 ? p.pos[0] : p.neg[0];
        if (gap % w != 0) {
            return false;
        }
        int64_t x = gap / w;
        if (x < 0 || x > 9 || (at.free >> x & 1u) == 0) {
            return false;
        }
        if (p.only_letter == depth) {
            out.next &= 1u << x;
        }
        out.whole = true;
        out.letters = 1u << p.only_letter;
        out.digit_of[p.only_letter] = static_cast<int8_t>(x);
        return true;
    }
    if (p.word_sign != 0) {
        return word_spells(p, gap, at.free, depth, out);
    }
    if (p.gcd > 1 && gap % p.gcd != 0) {
        return false;
    }
    if (!has_columns(f, depth)) {
        return true;
    }
    return columns_reach(plan_at(at.columns, f, depth), gap, depth, digit_slots + depth, max_vars - 1 - depth,
                         at.free, out);
}

// An equation whose one side is a single value and whose other side is a
// form: the form's free part must make up the difference.
bool side_fails(const node_view& at, const std::vector<side_step>& side, range other, findings& out) {
    if (side.size() != 1 || other.lo != other.hi) {
        return false;
    }
    const exact_form& f = at.forms[side[0].form];
    return !free_part_reaches(at, f, other.lo - assigned_part(f, at.values), out);
}

// Whether the free part of `f` can make `gap` at a child of the node,
// as the child's own check would find; `rest` are the child's free digits
// (the node's less the one its letter takes).
__attribute__((always_inline)) inline bool child_reaches(const node_view& at, const exact_form& f, int64_t gap,
                                                         unsigned rest) {
    int child = at.depth + 1;
    const free_part& p = f.free_at[child];
    int free_count = p.positives + p.negatives;
    if (free_count == 0) {
        return gap == 0;
    }
    if (free_count == 1) {
        int64_t w = p.positives == 1 ? p.pos[0] : p.neg[0];
        return gap % w == 0 && gap / w >= 0 && gap / w <= 9 && (rest >> (gap / w) & 1u) != 0;
    }
    findings scratch{~0u, false, 0, {}};
    if (p.word_sign != 0) {
        return word_spells(p, gap, rest, child, scratch);
    }
    if (p.gcd > 1 && gap % p.gcd != 0) {
        return false;
    }
    if (!has_columns(f, child)) {
        return true;
    }
    return columns_reach(plan_at(at.columns, f, child), gap, child, ascending.digits[rest], max_vars - 1 - child,
                         rest, scratch);
}

// Counts `tried` nodes of `depth` where a check ran, `cut` of them cut.
void count_runs(check_memo& m, int depth, unsigned tried, unsigned cut) {
    unsigned runs = m.runs[depth] + tried;
    unsigned cuts = m.cuts[depth] + cut;
    if (runs > UINT16_MAX) {
        runs >>= 1;
        cuts >>= 1;
    }
    m.runs[depth] = static_cast<uint16_t>(runs);
    m.cuts[depth] = static_cast<uint16_t>(cuts);
}

// Keeps in `out.next` the digits x of letter `depth` under which the free
// part of `f` can still make `target` less the letter's share; false when
// none is left.  Each child is tested here as it would test itself, for
// less than entering it costs.
bool next_digits_fit(const node_view& at, const lookahead_check& c, const exact_form& f, int64_t target,
                     findings& out) {
    int depth = at.depth;
    unsigned fits = 0;
    uint32_t tried = 0;
    uint32_t cut = 0;
    for (unsigned m = at.free & out.next; m != 0; m &= m - 1) {
        int x = __builtin_ctz(m);
        bool fit = child_reaches(at, f, target - f.weight[depth] * x, at.free & ~(1u << x));
        fits |= fit ? 1u << x : 0u;
        tried++;
        cut += fit ? 0 : 1;
    }
    count_runs(at.w.ahead.memo[c.index], depth + 1, tried, cut);
    out.next &= fits;
    return fits != 0;
}

// Whether trying the next letter's digits at a node pays: the check has
// cut at least three quarters of the nodes below it so far.  (Measured
// under callgrind: planets, where it cuts nearly every node of depths 5
// and 6, 19.6 against 22.4 million instructions; where it cuts fewer, the
// children it lets through are checked twice.)
bool children_mostly_cut(const node_view& at, const lookahead_check& c) {
    const check_memo& memo = at.w.ahead.memo[c.index];
    unsigned runs = memo.runs[at.depth + 1];
    return runs >= 64 && memo.cuts[at.depth + 1] >= runs - runs / 4;
}

// An equation whose one side is known once the next letter has a digit,
// and whose other side is one form: each digit the letter may take is
// tried, as cheaply as the children would test it.
bool next_letter_decides(const lookahead_check& c, int depth) {
    int child = depth + 1;
    return c.next_letter &&
           ((c.left_known == child && c.right.size() == 1) || (c.right_known == child && c.left.size() == 1));
}

// Keeps in `out.next` the digits x of letter `depth` under which the known
// side divides by no zero and the form's free letters can still make it
// with the other free digits; false when none is left.
bool next_letter_fits(const node_view& at, const lookahead_check& c, findings& out) {
    int depth = at.depth;
    int child = depth + 1;
    bool left_known = c.left_known == child && c.right.size() == 1;  // else the right, as next_letter_decides says
    const std::vector<side_step>& known = left_known ? c.left : c.right;
    const exact_form& f = at.forms[(left_known ? c.right : c.left)[0].form];
    int64_t assigned = assigned_part(f, at.values);
    folded_step folded[max_interval_steps];
    int steps = fold_side(at, known, depth, folded);
    unsigned fits = 0;
    for (unsigned m = steps < 0 ? 0 : at.free & out.next; m != 0; m &= m - 1) {
        int x = __builtin_ctz(m);
        int64_t k;
        if (!run_folded(folded, steps, x, at.w.known_stack.data(), k)) {
            continue;  // divides by zero
        }
        int64_t gap = k - assigned - f.weight[depth] * x;
        fits |= child_reaches(at, f, gap, at.free & ~(1u << x)) ? 1u << x : 0u;
    }
    out.next &= fits;
    return fits != 0;
}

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

bool check_fails(const lookahead_check& c, const node_view& at, findings& out) {
    int depth = at.depth;
    if (c.linear) {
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
    if (c.rel == eq_t && next_letter_decides(c, depth)) {
        return !next_letter_fits(at, c, out);
    }
    if (c.rel == eq_t) {
        // One side known here and the other one form with columns: as
        // with a linear equation, the columns go first.
        const std::vector<side_step>* known = depth >= c.left_known    ? &c.left
                                              : depth >= c.right_known ? &c.right
                                                                       : nullptr;
        const std::vector<side_step>* other = known == &c.left ? &c.right : &c.left;
        if (known != nullptr && other->size() == 1 && has_columns(at.forms[(*other)[0].form], depth)) {
            range k;
            if (!run_known(at, *known, k)) {
                return true;
            }
            const exact_form& f = at.forms[(*other)[0].form];
            if (!free_part_reaches(at, f, k.lo - assigned_part(f, at.values), out)) {
                return true;
            }
            return !may_hold(c.holds, k, form_range(f, depth, at.w.eval.digit_slots, at.values));
        }
    }
    range a;
    range b;
    range* stack = at.w.interval_stack.data();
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

// Marks each depth's free part of `f` that is a word to complete: two or
// more unassigned letters, each weighing a distinct power of ten, all of
// one sign.  From the deepest depth up, each depth has one more letter.
void mark_words(exact_form& f) {
    int sign = 0;
    int letters = 0;
    int powers = 0;
    int8_t letter_of[max_columns];
    std::fill(letter_of, letter_of + max_columns, int8_t{-1});
    for (int depth = max_depth - 1; depth >= 0; depth--) {
        int64_t w = f.weight[depth];
        if (w != 0) {
            int power = 0;
            for (int64_t m = w < 0 ? -w : w; m % 10 == 0 && power < max_columns - 1; m /= 10) {
                power++;
            }
            int64_t one = w < 0 ? -1 : 1;
            for (int k = 0; k < power; k++) {
                one *= 10;
            }
            int s = w < 0 ? -1 : 1;
            if (w != one || (sign != 0 && s != sign) || letter_of[power] >= 0) {
                return;  // no word here, nor at any depth above
            }
            sign = s;
            letter_of[power] = static_cast<int8_t>(depth);
            powers = std::max(powers, power + 1);
            letters++;
        }
        if (letters >= 2) {
            free_part& p = f.free_at[depth];
            p.word_sign = static_cast<int8_t>(sign);
            p.word_powers = static_cast<int8_t>(powers);
            std::copy(letter_of, letter_of + max_columns, p.word_letter);
        }
    }
}

// The balanced decimal digits of w, lowest first; returns how many.
int balanced_digits(int64_t w, int8_t* digit) {
    int n = 0;
    while (w != 0) {
        int64_t d = ((w % 10) + 10) % 10;
        if (d > 5) {
            d -= 10;
        }
        digit[n++] = static_cast<int8_t>(d);
        w = (w - d) / 10;
    }
    return n;
}

column_plan plan_columns(const exact_form& f, int depth) {
    column_plan plan;
    for (int k = depth; k < max_vars; k++) {
        int8_t digit[max_columns + 1];
        int n = balanced_digits(f.weight[k], digit);
        for (int j = 0; j < n; j++) {
            if (digit[j] != 0) {
                column& c = plan.col[j];
                c.entry[c.positives + c.negatives] = column_entry{digit[j], static_cast<uint8_t>(k)};
                (digit[j] > 0 ? c.positives : c.negatives)++;
                c.letters = static_cast<uint16_t>(c.letters | 1u << k);
                plan.letters |= 1u << k;
                plan.count = std::max(plan.count, j + 1);
            }
        }
    }
    for (int j = 0; j < plan.count; j++) {
        column& c = plan.col[j];
        auto by_coefficient = [](const column_entry& x, const column_entry& y) {
            return x.coefficient > y.coefficient;
        };
        // Positives largest first, then negatives most negative first.
        std::sort(c.entry, c.entry + c.positives + c.negatives, by_coefficient);
        std::reverse(c.entry + c.positives, c.entry + c.positives + c.negatives);
    }
    return plan;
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

// Asks for the column plans of a form at depths from .. to (they are made
// once every form is known).
void want_columns(exact_form& f, int from, int to) {
    f.columns = 0;
    f.columns_from = from;
    f.columns_to = to;
}

void plan_one(plan& o, int p, const compiled_sides& sides) {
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
        if (c.rel == eq_t) {
            want_columns(forms.back(), lowest + 1, depth - 1);
        }
    } else {
        c.linear = false;
        c.form = 0;
    }
    c.left_known = known_from(left);
    c.right_known = known_from(right);
    c.from_depth = lowest + 1;  // from the first of its letters with a digit
    c.to_depth = depth - 1;
    o.ahead.longest_side = std::max({o.ahead.longest_side, c.left.size(), c.right.size()});
    c.index = o.ahead.checks.size();
    o.ahead.checks.push_back(std::move(c));
}

}  // namespace

void plan_lookahead(plan& o, const std::vector<compiled_sides>& sides, bool equation_rules) {
    lookahead_plan& ahead = o.ahead;
    ahead = lookahead_plan{};
    for (int p = 0; p < o.cond_count; p++) {
        plan_one(o, p, sides[static_cast<std::size_t>(p)]);
    }
    for (lookahead_check& c : ahead.checks) {
        c.next_letter = equation_rules && c.rel == eq_t;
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
            ahead.lookahead_checks[t]++;
        }
    }
    // A depth where an equation's columns may pin letters and an inequality
    // may read them shares the pins, the equations first.
    for (int t = 0; t <= max_depth + 1; t++) {
        std::vector<const lookahead_check*>& at = ahead.checks_at[t];
        bool pins = std::any_of(at.begin(), at.end(), [](const lookahead_check* c) { return c->next_letter; });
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
    assert(ahead.checks.size() <= std::size(mine.memo));
    for (std::size_t i = 0; i < ahead.checks.size(); i++) {
        std::fill(mine.memo[i].pins_from, mine.memo[i].pins_from + max_depth + 1, int8_t{-1});
        std::fill(mine.memo[i].runs, mine.memo[i].runs + max_depth + 2, uint16_t{0});
        std::fill(mine.memo[i].cuts, mine.memo[i].cuts + max_depth + 2, uint16_t{0});
    }
}

void lookahead_forget(lookahead_walk& mine, std::size_t checks, int depth) {
    for (std::size_t i = 0; i < checks; i++) {
        mine.memo[i].pins_from[depth] = -1;
    }
}

// What check_memo::pins_from holds at a node where the check held under
// every completion: it holds at every node below, and is not run there.
constexpr int8_t holds_below = -2;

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
    node_view at{ahead.forms, ahead.column_plans, w, depth, values, free, share ? &pins : nullptr};
    // The checks give the same answers in any order, so one that cuts moves
    // a place forward in this walker's order: it settles with the checks
    // that cut most often first.  Where the node shares its equations'
    // pins, those stay ahead of the inequalities that read them.
    const lookahead_check** order = w.ahead.order + w.ahead.first[depth];
    std::size_t count = w.ahead.first[depth + 1] - w.ahead.first[depth];
    for (std::size_t i = 0; i < count; i++) {
        const lookahead_check* c = order[i];
        check_memo& m = w.ahead.memo[c->index];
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
