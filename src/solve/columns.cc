// An equation's columns: as a sum is added by hand, lowest column first,
// with carries, every free letter's weight split into balanced decimal
// digits (-4 to 5) and column j holding each letter's digit j.  Going up,
// each column's sum must leave a carry that the columns above can still
// make; going back down, the carries narrow each column's sum, and a column
// whose free letters are pinned but one or two keeps only their digits
// that fit.  What the columns pin, and the digits they leave for the next
// letter, go to the check's findings.
//
// Also here: a free part that is one word (each letter its own power of
// ten) is spelt out at once, and the next letter's digits are tried at the
// node itself where that is cheaper than entering each child.
#include <algorithm>

#include "solve/lookahead.h"

namespace kalo {

constexpr ascending_digits ascending;

namespace {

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

// Far above any value an exact form's free part must make (less than 2^34
// in magnitude), and a multiple of ten.
constexpr uint64_t carry_offset = 1'000'000'000'000;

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

// A column with no letter pinned: every coefficient pairs with the digits,
// the positive ones largest first with the smallest digits for the least
// sum, the negative ones with the largest.
__attribute__((always_inline)) inline range paired_column(const column& k, const int16_t* digits, int last) {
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
    return {lo, hi};
}

// A column with several letters not pinned: their coefficients pair with
// digits[0 .. last], a superset of the digits they can take, so the range
// is wide enough; the pinned ones add `known`.
__attribute__((always_inline)) inline range paired_unpinned(const column& k, const column_state& st, int64_t known, const int16_t* digits, int last) {
    int64_t lo = known;
    int64_t hi = known;
    int n = k.positives + k.negatives;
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
    return {lo, hi};
}

// A column with one letter not pinned (entry `e`), the others adding
// `known`: the letter keeps the digits whose residue the carried range [a,
// b] allows (all of them when it is ten or more wide), and is pinned when
// one is left.  False when none is.
__attribute__((always_inline)) inline bool narrow_last_letter(const column_entry& e, uint64_t a, uint64_t b, int64_t known, column_state& st,
                        range& out) {
    int c = e.coefficient;
    unsigned m = st.may[e.letter] & ~st.forced_digits;
    if (b - a < 9) {
        m &= residues.mask[c + 4][(a - static_cast<uint64_t>(known)) % 10][b - a];
    }
    if (m == 0) {
        return false;
    }
    st.may[e.letter] = m;
    int low_digit = __builtin_ctz(m);
    int high_digit = 31 - __builtin_clz(m);
    if (low_digit == high_digit) {
        st.pin(e.letter, m);
    }
    int64_t low = c * static_cast<int64_t>(low_digit);
    int64_t high = c * static_cast<int64_t>(high_digit);
    out = {known + std::min(low, high), known + std::max(low, high)};
    return true;
}

// The range of one column's sum, given that the carried value lies in
// [a, b]; false when no digit fits.
//
// A column of one letter, and one with no letter pinned (where every
// coefficient pairs), skip the pass that sorts pinned from unpinned: the
// same ranges, for fewer instructions.  (Measured: 24.1 against 26.3
// million for planets under callgrind, and fewer on every puzzle of
// bench/puzzles whose equations have columns.)
bool column_range(const column& k, uint64_t a, uint64_t b, const int16_t* digits, int last, column_state& st,
                  range& out) {
    int n = k.positives + k.negatives;
    if (n == 1) {
        const column_entry& e = k.entry[0];
        if ((st.forced_letters >> e.letter & 1u) != 0) {
            int64_t v = e.coefficient * st.digit_of[e.letter];
            out = {v, v};
            return true;
        }
        return narrow_last_letter(e, a, b, 0, st, out);
    }
    if ((k.letters & st.forced_letters) == 0) {
        out = paired_column(k, digits, last);
        return true;
    }
    int64_t known = 0;
    int unpinned = 0;
    const column_entry* only = nullptr;
    for (int i = 0; i < n; i++) {
        const column_entry& e = k.entry[i];
        if ((st.forced_letters >> e.letter & 1u) != 0) {
            known += e.coefficient * st.digit_of[e.letter];
        } else {
            unpinned++;
            only = &e;
        }
    }
    if (unpinned == 0) {
        out = {known, known};
        return true;
    }
    if (unpinned == 1) {
        return narrow_last_letter(*only, a, b, known, st, out);
    }
    out = paired_unpinned(k, st, known, digits, last);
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

const column_plan& plan_at(const std::vector<column_plan>& plans, const exact_form& f, int depth) {
    return plans[static_cast<std::size_t>(f.columns + depth - f.columns_from)];
}

}  // namespace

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

namespace {

// A side's program with what does not depend on one letter worked out
// once: a step pushes the letter's share (weight times its digit) plus a
// constant, or applies its operator to the values on top, one of them
// perhaps a constant (`with`: 1 for the lower operand, 2 for the upper).
struct folded_step {
    side_op op;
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
        switch (s.op) {
        case side_lin: {
            const exact_form& f = at.forms[s.form];
            int64_t base = as_signed(at.values[f.plus]);
            int64_t w = f.weight[letter];
            if (w != 0) {
                out[n++] = folded_step{side_lin, 0, base, w};
            }
            stack[top++] = folded_value{w == 0, base};
            break;
        }
        case side_neg: {
            folded_value& v = stack[top - 1];
            if (v.constant) {
                v.value = -v.value;
            } else {
                out[n++] = folded_step{side_neg, 0, 0, 0};
            }
            break;
        }
        case side_add:
        case side_sub:
        case side_mul:
        case side_div:
        case side_mod: {
            folded_value upper = stack[--top];
            folded_value& lower = stack[top - 1];
            if (lower.constant && upper.constant) {
                if (!apply(s.op, lower.value, upper.value, lower.value)) {
                    return -1;
                }
                break;
            }
            if (lower.constant && divides(s.op) && lower.value == 0) {
                return -1;
            }
            uint8_t with = lower.constant ? 1 : upper.constant ? 2 : 0;
            out[n++] = folded_step{s.op, with, with == 1 ? lower.value : upper.value, 0};
            lower.constant = false;
            break;
        }
        }
    }
    if (stack[0].constant) {
        out[0] = folded_step{side_lin, 0, stack[0].value, 0};
        return 1;
    }
    return n;
}

// The value of a folded side when its letter takes `digit`; false when it
// divides by zero.  fold_side lets only a letter's share, a negation and
// binary steps through.  (An if for each: a switch took a tenth more of the
// next-letter trials of ABC/(D%E)=FG ABC%(D%E)=H under callgrind.)
bool run_folded(const folded_step* code, int n, int64_t digit, int64_t* base, int64_t& result) {
    int64_t* sp = base;
    for (int i = 0; i < n; i++) {
        const folded_step& s = code[i];
        if (s.op == side_lin) {
            *sp++ = s.constant + s.weight * digit;
        } else if (s.op == side_neg) {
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

}  // namespace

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
    count_runs(at.mine.memo[c.index], depth + 1, tried, cut);
    out.next &= fits;
    return fits != 0;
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
        if (!run_folded(folded, steps, x, at.mine.known_stack.data(), k)) {
            continue;  // divides by zero
        }
        int64_t gap = k - assigned - f.weight[depth] * x;
        fits |= child_reaches(at, f, gap, at.free & ~(1u << x)) ? 1u << x : 0u;
    }
    out.next &= fits;
    return fits != 0;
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

}  // namespace kalo
