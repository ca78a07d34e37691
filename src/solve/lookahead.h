// Inside the solver only (search.cc and the look-ahead's files; nothing
// outside src/solve includes it): the look-ahead's records and what its
// three files share.
//
// Above a condition's test depth the walk may skip a subtree when no way of
// giving the free digits to the remaining letters can make that condition
// hold.  Bounds and columns speak of conditions whose 32-bit arithmetic
// provably never wraps (for an equation of linear sides, the difference of
// its sides), so they speak of the very values the tests compute; an
// equation of linear sides whose difference may wrap takes part through
// the trie of its solutions modulo 2^32.  The set of nodes that are visited
// shrinks, and nothing that is printed changes.
//
//   bounds.cc      intervals over a side's program, the exact value of a
//                  side whose letters are known, and a side folded for one
//                  letter
//   columns.cc     an equation's columns (a sum added by hand, with
//                  carries), a free part that is one word, and the next
//                  letter's digits tried at the node
//   congruence.cc  an equation's solutions modulo 2^32 as a trie in walk
//                  order, and the letters' domains
//   checks.cc      which checks run at which depth, in what order, what
//                  they tell each other at a node (pins), what a parent
//                  tells its children (the checks that hold below), and
//                  when an equation's trie is made
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "solve/solve.h"

namespace kalo {

// Balanced decimal digits of a 32-bit weight, and so the columns of an
// equation's free letters.
constexpr int max_columns = 12;

struct range {
    int64_t lo;
    int64_t hi;
};

// The free digits' share of a form at one depth: the weights of its
// unassigned letters, the positive ones largest first and the negative ones
// most negative first.
struct free_part {
    int positives = 0;
    int negatives = 0;
    int64_t pos[max_vars];
    int64_t neg[max_vars];
    int64_t gcd = 0;  // of the unassigned weights
    int only_letter = -1;  // the letter, when there is just one
    // A word to complete: every unassigned weight is a distinct power of
    // ten, all of one sign (`word_sign`, 0: not a word), so the value the
    // free part must make spells their digits.  word_letter[k] is the
    // letter of 10^k (-1: none), up to 10^(word_powers - 1).
    int8_t word_sign = 0;
    int8_t word_powers = 0;
    int8_t word_letter[max_columns];
};

// A linear form with exact weights; its assigned part is value[plus] (minus
// value[minus] when `minus` is set), each read as a signed 32-bit value.
struct exact_form {
    uint32_t plus;
    uint32_t minus;
    bool has_minus;
    int64_t constant;
    int64_t weight[max_vars];
    free_part free_at[max_depth + 1];
    int columns = -1;  // equations: where its column plans start in lookahead_plan::column_plans
    int columns_from = 0;  // the depths they are for
    int columns_to = -1;
};

// An equation's columns at one depth (columns.cc says how they are used):
// every free letter's weight split into balanced decimal digits, -4 to 5,
// and column j holding each letter's digit j.
struct column_entry {
    int8_t coefficient;
    uint8_t letter;
};

struct column {
    uint8_t positives;  // entries: the positive coefficients largest first,
    uint8_t negatives;  // then the negative ones most negative first
    uint16_t letters;   // a bit for each
    column_entry entry[max_vars];
};

struct column_plan {
    unsigned letters = 0;  // its free letters
    int count = 0;         // columns up to the highest that holds a free letter
    column col[max_columns] = {};
};

// The operators of a side that the look-ahead bounds; a compiled side with
// any other step gets no check (side_steps).
enum side_op : uint8_t {
    side_lin,  // push the exact form `form`
    side_add,
    side_sub,
    side_mul,
    side_neg,
    side_div,  // the dividend on top, the divisor below it, as the test computes it
    side_mod,
};

struct side_step {
    side_op op;
    uint32_t form;
};

// The solutions of an equation that holds modulo 2^32 (congruence.cc), as
// a trie in walk order: a node's `digits` are those its letter takes in the
// solutions with the digits of the path to it, and its children, one for
// each of them in ascending order, start at nodes[first].
struct congruence_node {
    uint16_t digits;
    bool single;  // one solution passes through it
    uint32_t first;
};

struct congruence_trie {
    int count = 0;               // its letters: those of nonzero weight
    int8_t letter[max_vars] = {};  // their depths, ascending
    std::vector<congruence_node> nodes;  // nodes[0] is the root
};

// An equation that holds for more assignments than this is left to the walk.
constexpr std::size_t max_congruence_solutions = 4096;

// An equation whose columns the walk reasons over, and whose trie is made
// only once they have run `runs_before` times on the walk that has the
// program's thread to itself (congruence.cc says why); the walkers that
// start later read it.
struct pending_trie {
    uint32_t weight[max_vars];
    uint32_t constant;
    const plan* order;  // its conditions on one letter give the domains
    uint32_t runs_before;
    bool tried = false;  // made, or found to hold too widely
    congruence_trie trie;  // made when it has letters
};

struct lookahead_check {
    int16_t rel;
    uint8_t holds;                 // the relation's bits (operator_table)
    int from_depth;                // the checks run at nodes of depths from_depth .. to_depth
    int to_depth;
    bool linear;                   // the condition is form - 0 REL 0 on one exact form
    uint32_t form;                 // linear: the difference of the two sides
    std::vector<side_step> left;   // otherwise: the programs of the two sides
    std::vector<side_step> right;
    int left_known;                // the depths from which every letter of a side has a digit
    int right_known;
    std::size_t index = 0;         // its place in lookahead_plan::checks
    bool next_letter = false;      // may try the next letter's digits (an equation)
    std::unique_ptr<congruence_trie> trie;  // an equation that holds modulo 2^32: its solutions
    std::unique_ptr<pending_trie> pending;  // the same, for an equation of columns, made later
};

struct lookahead_plan {
    std::vector<exact_form> forms;
    std::vector<lookahead_check> checks;
    std::vector<const lookahead_check*> checks_at[max_depth + 2];
    bool share_pins[max_depth + 2] = {};  // its equations' pins go to its inequalities
    std::size_t longest_side = 0;
    std::vector<column_plan> column_plans;
};

// What one walker keeps of a check: what it found at the last node of each
// depth where it ran: the depth whose pins hold for every free letter of
// its form there (-1: none; holds_below: the condition held under every
// completion, so it holds below), and the pins found at each depth.
//
// It also counts, for each depth, the nodes where the check ran (or where
// a parent tried it for the child) and those where it cut: a check that
// cuts most children is tried for them at the parent instead.
struct check_memo {
    int8_t pins_from[max_depth + 1];
    unsigned letters_at[max_depth + 1];
    int8_t digit_at[max_depth + 1][max_vars];
    uint16_t runs[max_depth + 2];  // both halved when runs would overflow
    uint16_t cuts[max_depth + 2];
    uint32_t trie_runs;  // runs before its pending trie is made
};

constexpr int8_t holds_below = -2;

// What one walker owns of the look-ahead.
struct lookahead_walk {
    // The checks of depth d: order[first[d] .. first[d + 1]).  A check runs
    // at depths 1 to 9, so there are fewer than max_conds * max_depth.  A
    // check that cuts moves a place forward in this walker's order.
    const lookahead_check* order[max_conds * max_depth];
    std::size_t first[max_depth + 3] = {};
    check_memo memo[max_conds];  // by check index
    std::vector<range> interval_stack;  // as long as the longest side
    std::vector<int64_t> known_stack;
};

// ---- Between the solver and the look-ahead -----------------------------------

// Plans the checks for the conditions in cond_list order, from the sides
// that prepare_tests compiled (by cond_list position); their forms are
// added to order.forms.  `differences` holds, by position, the walk's value
// of the difference of an equation's or inequation's two linear sides (the
// form its test reads), else no_form.  Without `equation_rules` only the
// bounds are left; without `tries` no equation follows the trie of its
// solutions (congruence.cc).
constexpr uint32_t no_form = UINT32_MAX;
void plan_lookahead(plan& order, lookahead_plan& ahead, const std::vector<compiled_sides>& sides,
                    const std::vector<uint32_t>& differences, bool equation_rules, bool tries);

// Sets a walker's look-ahead up for `ahead`.
void lookahead_walk_start(lookahead_walk& mine, const lookahead_plan& ahead);

// Forgets what the checks found at `depth`: a walk that starts at a node of
// that depth has not run them there.
void lookahead_forget(lookahead_walk& mine, std::size_t checks, int depth);

// True when some condition pending at a node of `depth` cannot hold under
// any completion; `values` are the current form values and `free` the free
// digits (free_digits: a bit for each).  Otherwise clears in `next` (a bit
// for each digit) the digits that letter `depth` cannot take in any
// solution below the node.
bool lookahead_prunes(const lookahead_plan& ahead, walk& w, int depth, const uint32_t* values, unsigned free,
                      unsigned& next);

// The digits of slots `depth` to 9, a bit for each: those not yet given.
unsigned free_digits(const int16_t* digit_slots, int depth);

// ---- Between the look-ahead's files ------------------------------------------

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

// What a check reads at a node: the plan's forms and column plans, the
// walker's digits and form values, and its scratch stacks.
struct node_view {
    const std::vector<exact_form>& forms;
    const std::vector<column_plan>& columns;
    walk& w;  // its digit slots
    lookahead_walk& mine;  // its scratch stacks and memo
    int depth;
    const uint32_t* values;
    unsigned free;  // the free digits, a bit for each
    const node_pins* pins;  // where the node shares them, else null
};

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

// The least and greatest sum of the weights times distinct free digits,
// the weights sorted as in free_part and the free digits digits[0 ..
// max_vars - 1 - depth] (ascending).
inline range paired_range(const int64_t* pos, int positives, const int64_t* neg, int negatives,
                          const int16_t* digits, int depth) {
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
inline range free_range(const free_part& p, const int16_t* digits, int depth) {
    return paired_range(p.pos, p.positives, p.neg, p.negatives, digits, depth);
}

inline int64_t assigned_part(const exact_form& f, const uint32_t* values) {
    int64_t v = as_signed(values[f.plus]);
    if (f.has_minus) {
        v -= as_signed(values[f.minus]);
    }
    return v;
}

inline range form_range(const exact_form& f, int depth, const int16_t* digit_slots, const uint32_t* values) {
    int64_t base = assigned_part(f, values);
    range r = free_range(f.free_at[depth], digit_slots + depth, depth);
    return {base + r.lo, base + r.hi};
}

// Whether the relation can hold for some pair of values in the ranges: one
// of the orders it holds for is possible.  (Measured: 133 against 140
// million instructions for a switch on the relation, the micro benchmark
// search/planets under callgrind, on the machine of bench/RESULTS.md.)
inline bool may_hold(uint8_t holds, range a, range b) {
    bool less = a.lo < b.hi;
    bool equal = a.lo <= b.hi && b.lo <= a.hi;
    bool greater = a.hi > b.lo;
    return ((holds & 0b001) != 0 && less) || ((holds & 0b010) != 0 && equal) ||
           ((holds & 0b100) != 0 && greater);
}

// Whether the relation holds for every pair of values in the ranges: each
// order that is possible is one it holds for.
inline bool must_hold(uint8_t holds, range a, range b) {
    bool less = a.lo < b.hi;
    bool equal = a.lo <= b.hi && b.lo <= a.hi;
    bool greater = a.hi > b.lo;
    return (!less || (holds & 0b001) != 0) && (!equal || (holds & 0b010) != 0) &&
           (!greater || (holds & 0b100) != 0);
}

// The exact value of a side's step, as the test computes it.  The values
// are 32-bit ones (the box check saw to it), and a 32-bit division is
// several times cheaper than a 64-bit one; only the smallest value divided
// by -1 leaves 32 bits.
inline int64_t quotient(int64_t x, int64_t y) {
    if (x == INT32_MIN) {
        return x / y;
    }
    return static_cast<int32_t>(x) / static_cast<int32_t>(y);
}

inline int64_t remainder_of(int64_t x, int64_t y) {
    if (y == -1) {
        return 0;
    }
    return static_cast<int32_t>(x) % static_cast<int32_t>(y);
}

// One binary operator of a side on its two operands, as the test computes
// it (for a division or remainder the lower is the divisor); false when it
// divides by zero.
inline bool apply(side_op op, int64_t lower, int64_t upper, int64_t& result) {
    switch (op) {
    case side_add: result = lower + upper; return true;
    case side_sub: result = lower - upper; return true;
    case side_mul: result = lower * upper; return true;
    case side_div:
        if (lower == 0) {
            return false;
        }
        result = quotient(upper, lower);
        return true;
    case side_mod:
        if (lower == 0) {
            return false;
        }
        result = remainder_of(upper, lower);
        return true;
    case side_lin:
    case side_neg: break;  // not binary: their callers take them first
    }
    return true;
}

inline bool divides(side_op op) {
    return op == side_div || op == side_mod;
}

// The value of a side whose letters all have digits, as the test will
// compute it; false when it divides by zero.  A zero divisor that the test
// would skip lies inside a division by zero that it does evaluate, so the
// test sets the division flag either way.  (So does a folded side.)
inline bool run_known(const node_view& at, const std::vector<side_step>& code, range& result) {
    int64_t* base = at.mine.known_stack.data();
    int64_t* sp = base;
    for (const side_step& s : code) {
        switch (s.op) {
        case side_lin: *sp++ = as_signed(at.values[at.forms[s.form].plus]); break;
        case side_neg: sp[-1] = -sp[-1]; break;
        case side_add:
        case side_sub:
        case side_mul:
        case side_div:
        case side_mod:
            sp--;
            if (!apply(s.op, sp[-1], sp[0], sp[-1])) {
                return false;
            }
            break;
        }
    }
    result = {base[0], base[0]};
    return true;
}

// Counts `tried` nodes of `depth` where a check ran, `cut` of them cut.
inline void count_runs(check_memo& m, int depth, unsigned tried, unsigned cut) {
    unsigned runs = m.runs[depth] + tried;
    unsigned cuts = m.cuts[depth] + cut;
    if (runs > UINT16_MAX) {
        runs >>= 1;
        cuts >>= 1;
    }
    m.runs[depth] = static_cast<uint16_t>(runs);
    m.cuts[depth] = static_cast<uint16_t>(cuts);
}

// Whether trying the next letter's digits at a node pays: the check has
// cut at least three quarters of the nodes below it so far, as this
// walker counted them.  (Measured under callgrind: planets, where it cuts
// nearly every node of depths 5 and 6, 19.6 against 22.4 million
// instructions; where it cuts fewer, the children it lets through are
// checked twice.)  The counts make a walk's node count depend on what the
// walker saw before (a worker's counts start at zero), and they pay for
// it: trying the digits always, in process, took 1.45x the time of
// SO+MANY+...=TESTS, 1.21x of ABCDE+FGHIJ=99999 ABCDE>FGHIJ and 1.16x of
// planets; never, 1.22x of DONALD+GERALD=ROBERT and 1.17x of
// SEND+MORE=MONEY; the rule of the counts is within 5% of the better of
// the two on every puzzle of bench/RESULTS.md ("The look-ahead's
// heuristics").
inline bool children_mostly_cut(const node_view& at, const lookahead_check& c) {
    const check_memo& memo = at.mine.memo[c.index];
    unsigned runs = memo.runs[at.depth + 1];
    return runs >= 64 && memo.cuts[at.depth + 1] >= runs - runs / 4;
}

// A product's sides are bounded by running them over intervals at every
// node above the test depth; longer ones would cost more there than the
// subtrees they could cut.
constexpr std::size_t max_interval_steps = 64;

// bounds.cc
bool run_side(const std::vector<exact_form>& forms, const node_view* at, const std::vector<side_step>& code,
              range* base, range& result);
bool side_steps(const compiled_cond& c, walk_forms& walk, std::vector<exact_form>& forms,
                std::vector<side_step>& out);
void fill_free_parts(exact_form& f);

// Whether f has column plans at a node of `depth`.  Inline: called from
// checks.cc out of line, it cost the search with the bounds alone 4%
// (callgrind, SATURN+URANUS+NEPTUNE+PLUTO=PLANETS: 566.6 against 547.3
// million instructions).
inline bool has_columns(const exact_form& f, int depth) {
    return f.columns >= 0 && depth >= f.columns_from && depth <= f.columns_to;
}

// columns.cc
bool free_part_reaches(const node_view& at, const exact_form& f, int64_t gap, findings& out);
bool side_fails(const node_view& at, const std::vector<side_step>& side, range other, findings& out);
bool next_digits_fit(const node_view& at, const lookahead_check& c, const exact_form& f, int64_t target,
                     findings& out);
bool next_letter_decides(const lookahead_check& c, int depth);
bool next_letter_fits(const node_view& at, const lookahead_check& c, findings& out);
void mark_words(exact_form& f);
column_plan plan_columns(const exact_form& f, int depth);

// congruence.cc
// The trie of the solutions of sum weight[k] * digit_k + constant = 0
// modulo 2^32 over the letters of nonzero weight, with distinct digits,
// each from its domain (a bit for each digit); false when it has no letter
// or more than max_congruence_solutions solutions.
bool plan_congruence(const uint32_t* weight, uint32_t constant, const unsigned* domain, congruence_trie& out);
// About how many assignments plan_congruence goes through for these
// weights and domains.
std::size_t congruence_steps(const uint32_t* weight, const unsigned* domain);
// Whether no solution of the trie is left below the node; else clears in
// out.next the digits that letter `depth` takes in none of them.
bool congruence_fails(const node_view& at, const congruence_trie& t, findings& out);
// The digits that each letter may take by the conditions on it alone.
void letter_domains(const plan& o, unsigned* domain);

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
extern const ascending_digits ascending;

}  // namespace kalo
