// The solutions of an equation of linear sides, as a trie in walk order.
//
// The test of such an equation holds exactly when the difference of its
// sides is 0 modulo 2^32: the conversion to a signed 32-bit value is one
// to one modulo 2^32, and sums, differences and products with a literal
// commute with the reduction.  So its solutions are those of one
// congruence over the letters of nonzero weight, and they are found by
// meeting in the middle: the letters are cut into two halves (in walk
// order), and an assignment of the second half completes one of the first
// when their values add up to minus the constant.  Sorted in walk order,
// the solutions become a trie that the walk follows: a node whose digits
// leave it is cut, and the next letter keeps only the digits its trie node
// holds.  Letters' domains come from the conditions on one letter alone
// (S>0).
//
// For random weights a congruence over ten letters has about
// 10! / 2^32 < 0.001 solutions beyond those of the exact sum, so the trie
// of a sum whose words wrap holds one path or a few.  Such a sum has no
// columns to reason over (its values are not the integers that the
// columns speak of), so its trie is made while planning; an equation that
// the columns do reason over gets its trie only once they have run long
// (checks.cc).  An equation that holds for very many assignments gets no
// trie.  (Measured in process, bench/wrapping/run.sh beside c42b88c, whose
// walk had no check for them: the 1,000 sums of the field collection whose
// words wrap, 22.1 s against 0.17 s in all, the slowest 0.35 ms; the sums
// of 2 to 6 words of 10 to 20 letters of bench/wrapping, 35.7 against
// 0.21 ms the median.  bench/RESULTS.md has the runs.)
#include <algorithm>
#include <vector>

#include "expr/expr.h"
#include "solve/lookahead.h"

namespace kalo {
namespace {

// For a set of digits m (a bit for each) and a digit x, the digits of m
// below x: where x's child stands among a trie node's children.
struct digits_below {
    uint8_t below[1u << max_vars][max_vars];
    constexpr digits_below() : below{} {
        for (unsigned m = 0; m < 1u << max_vars; m++) {
            for (int x = 0; x < max_vars; x++) {
                int count = 0;
                for (int y = 0; y < x; y++) {
                    count += static_cast<int>(m >> y & 1u);
                }
                below[m][x] = static_cast<uint8_t>(count);
            }
        }
    }
};
constexpr digits_below ones;

// Every assignment of distinct digits to letters i .. n - 1 (n > i), each
// from its domain and none in `used`, in ascending order: `visit` gets its
// value (weights times digits plus `value`, modulo 2^32), its digits packed
// four bits each after those of `packed` (the first letter highest) and the
// digits it uses.  Stops, returning false, when `visit` does.  The last
// letter is a loop of its own, where nearly all the work is.
template <class Visit>
bool each_assignment(const uint32_t* weight, const unsigned* domain, int i, int n, uint32_t value,
                     uint32_t packed, unsigned used, Visit& visit) {
    unsigned m = domain[i] & ~used;
    uint32_t w = weight[i];
    if (i == n - 1) {
        for (; m != 0; m &= m - 1) {
            auto x = static_cast<unsigned>(__builtin_ctz(m));
            if (!visit(value + w * x, packed << 4 | x, used | 1u << x)) {
                return false;
            }
        }
        return true;
    }
    for (; m != 0; m &= m - 1) {
        auto x = static_cast<unsigned>(__builtin_ctz(m));
        if (!each_assignment(weight, domain, i + 1, n, value + w * x, packed << 4 | x, used | 1u << x, visit)) {
            return false;
        }
    }
    return true;
}

// The same for letters 0 .. n - 1, n from 0 up: with none, the one empty
// assignment.
template <class Visit>
bool each_of(const uint32_t* weight, const unsigned* domain, int n, Visit& visit) {
    return n == 0 ? visit(0u, 0u, 0u) : each_assignment(weight, domain, 0, n, 0, 0, 0, visit);
}

// The most assignments of distinct digits that n letters with these
// domains can have: the smallest domain first, each letter has one digit
// fewer to choose from than its domain holds.
std::size_t most_assignments(const unsigned* domain, int n) {
    int size[max_vars];
    for (int i = 0; i < n; i++) {  // sorted as they come in
        int k = i;
        for (; k > 0 && size[k - 1] > __builtin_popcount(domain[i]); k--) {
            size[k] = size[k - 1];
        }
        size[k] = __builtin_popcount(domain[i]);
    }
    std::size_t most = 1;
    for (int i = 0; i < n; i++) {
        most *= static_cast<std::size_t>(std::max(0, size[i] - i));
    }
    return most;
}

// A multiplicative hash: the values of a half whose weights share a power
// of two agree in their low bits, so those alone would collide.
unsigned bucket_of(uint32_t value, int bits) {
    return static_cast<unsigned>((value * 0x9E3779B1u) >> (32 - bits));
}

// A set of values that may hold a few more than were added: a bit for each
// hash, about eight for each value (for the halves of ten letters, 32 KB:
// small enough to stay in the nearest cache while a half is enumerated
// against it).
struct value_filter {
    int bits;
    std::vector<uint64_t> word;

    explicit value_filter(std::size_t values) {
        bits = 9;
        while (bits < 18 && (std::size_t{1} << bits) < 8 * values) {
            bits++;
        }
        word.assign(std::size_t{1} << (bits - 6), 0);
    }
    void clear() { std::fill(word.begin(), word.end(), 0); }
    void add(uint32_t v) {
        unsigned h = bucket_of(v, bits);
        word[h >> 6] |= uint64_t{1} << (h & 63);
    }
    bool may_hold(uint32_t v) const {
        unsigned h = bucket_of(v, bits);
        return (word[h >> 6] >> (h & 63) & 1u) != 0;
    }
};

// An assignment of the second half whose completing value (`want`) may be
// one of the first half's.
struct candidate {
    uint32_t want;
    uint32_t packed;
    unsigned used;
};

// Past this many pairs of halves whose values meet, the digits they share
// aside, the equation is taken to hold too widely to be worth a trie.
constexpr std::size_t max_meetings = std::size_t{1} << 18;

// The solutions of the congruence over letters 0 .. n - 1 (weights,
// domains, constant), packed as each_assignment packs them, in any order;
// false past `cap` of them.
//
// Three passes, none of which stores a half: the first half's values go
// into a filter; the second half keeps the assignments whose completing
// value passes it (for random weights about a ninth of them, false ones
// included); those are hashed, and the first half, enumerated again, looks
// its values up among them.  (Measured against storing the first half in a
// hash table of 360 KB and looking every assignment of the second up in
// it: ten letters of a wrapping sum, a plan repeated in a loop, 146
// against 305 to 380 microseconds, for about as many instructions, 3.1
// million under callgrind: the table's cache misses and page faults.)
bool meet_in_the_middle(const uint32_t* weight, const unsigned* domain, int n, uint32_t constant, std::size_t cap,
                        std::vector<uint64_t>& solutions) {
    int first = n / 2;
    int second = n - first;
    value_filter filter(most_assignments(domain, first));
    auto add = [&filter](uint32_t value, uint32_t, unsigned) {
        filter.add(value);
        return true;
    };
    each_of(weight, domain, first, add);
    std::vector<candidate> candidates;
    auto keep = [&](uint32_t value, uint32_t packed, unsigned used) {
        uint32_t want = 0u - constant - value;
        if (filter.may_hold(want)) {
            candidates.push_back(candidate{want, packed, used});
        }
        return true;
    };
    each_of(weight + first, domain + first, second, keep);
    if (candidates.empty()) {
        return true;
    }
    filter.clear();
    int bits = 1;
    while ((std::size_t{1} << bits) < candidates.size()) {
        bits++;
    }
    // Chains of candidate numbers plus one, 0 ending one.
    std::vector<uint32_t> heads(std::size_t{1} << bits, 0);
    std::vector<uint32_t> next(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); i++) {
        filter.add(candidates[i].want);
        unsigned b = bucket_of(candidates[i].want, bits);
        next[i] = heads[b];
        heads[b] = static_cast<uint32_t>(i + 1);
    }
    std::size_t meetings = 0;
    auto meet = [&](uint32_t value, uint32_t packed, unsigned used) {
        if (!filter.may_hold(value)) {
            return true;
        }
        for (uint32_t e = heads[bucket_of(value, bits)]; e != 0; e = next[e - 1]) {
            const candidate& b = candidates[e - 1];
            if (b.want != value) {
                continue;
            }
            if (++meetings > max_meetings) {
                return false;
            }
            if ((b.used & used) == 0) {
                if (solutions.size() == cap) {
                    return false;
                }
                solutions.push_back(uint64_t{packed} << (4 * second) | b.packed);
            }
        }
        return true;
    };
    return each_of(weight, domain, first, meet);
}

}  // namespace

std::size_t congruence_steps(const uint32_t* weight, const unsigned* domain) {
    unsigned d[max_vars];
    int n = 0;
    for (int k = 0; k < max_vars; k++) {
        if (weight[k] != 0) {
            d[n++] = domain[k];
        }
    }
    int first = n / 2;
    return 2 * most_assignments(d, first) + most_assignments(d + first, n - first);
}

bool plan_congruence(const uint32_t* weight, uint32_t constant, const unsigned* domain, congruence_trie& out) {
    out = congruence_trie{};
    uint32_t w[max_vars];
    unsigned d[max_vars];
    for (int k = 0; k < max_vars; k++) {
        if (weight[k] != 0) {
            out.letter[out.count] = static_cast<int8_t>(k);
            w[out.count] = weight[k];
            d[out.count] = domain[k];
            out.count++;
        }
    }
    int n = out.count;
    std::vector<uint64_t> solutions;
    if (n == 0 || !meet_in_the_middle(w, d, n, constant, max_congruence_solutions, solutions)) {
        out = congruence_trie{};
        return false;
    }
    // Packed with the first letter highest, ascending order is walk order.
    std::sort(solutions.begin(), solutions.end());
    // Level by level: each solution's node at the level (the root at first),
    // and a new child wherever its digit there starts a new group.  The
    // solutions of one node are contiguous and ascending, so its children
    // are too.
    out.nodes.assign(1, congruence_node{0, false, 0});
    std::vector<uint32_t> at(solutions.size(), 0);
    std::vector<uint32_t> through(1, static_cast<uint32_t>(solutions.size()));  // solutions below each node
    for (int level = 0; level < n; level++) {
        int shift = 4 * (n - 1 - level);
        uint32_t group = UINT32_MAX;
        unsigned group_digit = 16;
        for (std::size_t i = 0; i < solutions.size(); i++) {
            auto x = static_cast<unsigned>(solutions[i] >> shift & 15u);
            if (at[i] != group || x != group_digit) {
                group = at[i];
                group_digit = x;
                congruence_node& parent = out.nodes[group];
                if (parent.digits == 0) {
                    parent.first = static_cast<uint32_t>(out.nodes.size());
                }
                parent.digits = static_cast<uint16_t>(parent.digits | 1u << x);
                out.nodes.push_back(congruence_node{0, false, 0});
                through.push_back(0);
            }
            at[i] = static_cast<uint32_t>(out.nodes.size() - 1);
            through[at[i]]++;
        }
    }
    for (std::size_t k = 0; k < out.nodes.size(); k++) {
        out.nodes[k].single = through[k] == 1;
    }
    return true;
}

bool congruence_fails(const node_view& at, const congruence_trie& t, findings& out) {
    const int16_t* slots = at.w.eval.digit_slots;
    const congruence_node* nodes = t.nodes.data();
    const congruence_node* n = nodes;
    int i = 0;
    for (; i < t.count && t.letter[i] < at.depth; i++) {
        auto x = static_cast<unsigned>(slots[t.letter[i]]);
        unsigned m = n->digits;
        if ((m >> x & 1u) == 0) {
            return true;
        }
        n = nodes + n->first + ones.below[m][x];
    }
    if (i == t.count) {
        out.entailed = true;  // the difference is 0 modulo 2^32: the equation holds
        return false;
    }
    unsigned m = n->digits & at.free;
    if (m == 0) {
        return true;
    }
    if (t.letter[i] == at.depth) {
        out.next &= m;
    }
    if (n->single) {
        // One solution left: its letters are pinned, on free digits.
        unsigned letters = 0;
        for (; i < t.count; i++) {
            unsigned d = n->digits;
            if ((d & at.free) == 0) {
                return true;
            }
            out.digit_of[t.letter[i]] = static_cast<int8_t>(__builtin_ctz(d));
            letters |= 1u << t.letter[i];
            n = nodes + n->first;
        }
        out.whole = true;
        out.letters = letters;
    }
    return false;
}

void letter_domains(const plan& o, unsigned* domain) {
    std::fill(domain, domain + max_vars, (1u << max_vars) - 1);
    eval_state e;
    e.letter_map = o.letter_map;
    for (int p = 0; p < o.cond_count; p++) {
        int letters = 0;
        int letter = 0;
        for (int k = 0; k < o.var_count; k++) {
            if (o.use_table[p][k] != 0) {
                letters++;
                letter = k;
            }
        }
        if (letters != 1) {
            continue;
        }
        for (int x = 0; x < max_vars; x++) {
            e.digit_slots[letter] = static_cast<int16_t>(x);
            e.divzero_flag = 0;
            if (eval_expr(e, o.cond_list[p]) == 0 || e.divzero_flag != 0) {
                domain[letter] &= ~(1u << x);
            }
        }
    }
}

}  // namespace kalo
