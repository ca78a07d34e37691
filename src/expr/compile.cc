// Compiling a condition tree into a postfix program, and running it.  The
// compiler folds every purely linear part into one form as it emits, by
// looking at the tail of the code: when both operands of a node compiled to
// a single form, the node's own form replaces them.
#include <algorithm>
#include <array>
#include <cassert>

#include "common/fatal.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

// A linear form while it is being built: the constant in term 0, then a
// weight for every slot (slot k in term 1 + k).
struct full_form {
    uint32_t term[max_vars + 1];
};
inline constexpr int constant_term = 0;

struct builder {
    compiled_cond out;
    std::vector<full_form> forms;  // in step with out.forms, compacted at the end
    std::size_t depth = 0;         // values on the stack after the steps so far
    std::size_t max_steps;

    // Every step takes its operands and leaves one value.  A program that
    // grows past max_steps is given up: its steps and forms are dropped,
    // and nothing more is emitted.
    void emit(code_op op, uint32_t arg = 0) {
        if (out.too_long) {
            return;
        }
        out.code.push_back(code_step{op, arg});
        depth = depth + 1 - static_cast<std::size_t>(code_arity(op));
        out.stack_need = std::max(out.stack_need, depth);
        if (out.code.size() > max_steps) {
            give_up();
        }
    }

    // Its steps and forms are dropped, and nothing more is emitted.
    void give_up() {
        out = compiled_cond{};
        out.too_long = true;
        forms = {};
    }

    // A new form, made in place by the caller (in a scratch one when the
    // program is given up).
    full_form& emit_form() {
        if (!out.too_long) {
            forms.emplace_back();
            emit(op_lin, static_cast<uint32_t>(forms.size() - 1));
        }
        if (out.too_long) {
            forms.assign(1, full_form{});
        }
        return forms.back();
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
    for (int t = constant_term + 1; t <= max_vars; t++) {
        if (f.term[t] != 0) {
            return false;
        }
    }
    return true;
}

// What each byte of a word adds to a form, times its place: a digit its
// value to the constant, a letter 1 to its slot's weight.  Made once for a
// condition, so that adding a word takes no branch per byte.  The zero
// byte, which no word holds, is what pads a short word: it adds nothing.
struct word_bytes {
    uint8_t term[256];
    uint32_t value[256];
};

word_bytes byte_terms(const uint8_t* letter_map) {
    word_bytes w;
    for (int b = 0; b < 256; b++) {
        w.term[b] = static_cast<uint8_t>(1 + letter_map[b]);
        w.value[b] = 1u;
    }
    for (int d = 0; d < 10; d++) {
        w.term['0' + d] = constant_term;
        w.value['0' + d] = static_cast<uint32_t>(d);
    }
    w.term[0] = constant_term;
    w.value[0] = 0u;
    return w;
}

// place_rows[n][i]: the place of byte i of a word of n bytes kept in
// place, and 0 past its end, so that the padding counts for nothing.
inline constexpr auto place_rows = [] {
    std::array<std::array<uint32_t, word_in_place>, word_in_place + 1> rows{};
    for (std::size_t n = 0; n <= word_in_place; n++) {
        uint32_t place = 1u;
        for (std::size_t i = n; i-- > 0;) {
            rows[n][i] = place;
            place *= 10u;
        }
    }
    return rows;
}();

// Adds `factor` times the form of a number word to the sum of the forms
// acc[0] to acc[lanes - 1]: each place is worth ten times the one after
// it, so only the word's own letters are touched.  A word kept in place
// (the most of them) is taken as 4 or 8 bytes with their places from a
// table, with no branch on its length or its bytes; byte i goes to form
// i % lanes, so that the bytes of one word, and the padding of many, do
// not all wait on one sum in memory.
template <std::size_t lanes>
__attribute__((always_inline)) inline void add_word(full_form* acc, const expr_node* n, const word_bytes& bytes,
                                                    uint32_t factor) {
    const auto* text = reinterpret_cast<const uint8_t*>(n->word());
    auto add = [&](std::size_t lane, const uint8_t* p, uint32_t place) __attribute__((always_inline)) {
        acc[lane % lanes].term[bytes.term[*p]] += bytes.value[*p] * place;
    };
    if (n->length <= word_in_place) {
        const std::array<uint32_t, word_in_place>& place = place_rows[n->length];
        constexpr std::size_t half = word_in_place / 2;
        for (std::size_t i = 0; i < half; i++) {
            add(i, text + i, place[i] * factor);
        }
        if (n->length > half) {
            for (std::size_t i = half; i < word_in_place; i++) {
                add(i, text + i, place[i] * factor);
            }
        }
        return;
    }
    uint32_t place = factor;
    for (const uint8_t* p = text + n->length; p != text;) {
        add(0, --p, place);
        place *= 10u;
    }
}

void word_form(full_form& f, const expr_node* n, const word_bytes& bytes) {
    f = full_form{};
    add_word<1>(&f, n, bytes, 1u);
}

void scale_form(full_form& a, uint32_t factor) {
    for (uint32_t& t : a.term) {
        t *= factor;
    }
}

// The last two steps are forms x and y: x becomes x + sign * y, in place.
void fold_two(builder& b, uint32_t sign) {
    full_form& x = b.forms[b.forms.size() - 2];
    const full_form& y = b.forms.back();
    for (int t = 0; t <= max_vars; t++) {
        x.term[t] += sign * y.term[t];
    }
    b.drop_form();
}

// A product of two forms whose operands were just emitted, folded into
// one form when either is a constant; false when both hold letters (the
// product stays a step).
bool scale_by_constant(builder& b) {
    full_form& x = b.forms[b.forms.size() - 2];
    const full_form& y = b.forms.back();
    if (is_constant(x)) {
        uint32_t factor = x.term[constant_term];
        x = y;
        scale_form(x, factor);
        b.drop_form();
        return true;
    }
    if (is_constant(y)) {
        scale_form(x, y.term[constant_term]);
        b.drop_form();
        return true;
    }
    return false;
}

// Emits a binary arithmetic node whose operands were just emitted: a sum
// or difference of two forms folds into one, and so does a product with
// a constant form.
void finish_binary(builder& b, const operator_info& info) {
    bool forms = b.tail_is_form(1) && b.tail_is_form(2);
    switch (info.code) {
    case op_add:
    case op_sub:
        if (forms) {
            fold_two(b, info.code == op_add ? 1u : 0xFFFFFFFFu);
            return;
        }
        break;
    case op_mul:
        if (forms && scale_by_constant(b)) {
            return;
        }
        break;
    case op_lin:
    case op_neg:
    case op_divtest:
    case op_div:
    case op_mod:
    case op_lt:
    case op_eq:
    case op_gt:
    case op_le:
    case op_ne:
    case op_ge:
    case op_eqz:
    case op_nez:
    case op_weird: break;  // no arithmetic node but the three above folds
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

// The value of a number word of digits alone, behind any run of
// negations; false when the operand is anything else.
bool literal_value(const expr_node* n, uint32_t& value) {
    uint32_t sign = 1u;
    while (n->op == uminus) {
        if ((n->negations() & 1u) != 0) {
            sign = 0u - sign;
        }
        n = n->right();
    }
    if (n->op != num_t) {
        return false;
    }
    const char* text = n->word();
    uint32_t v = 0;
    for (const char* p = text; p != text + n->length; p++) {
        auto b = static_cast<uint8_t>(*p);
        if (b < '0' || b > '9') {
            return false;
        }
        v = v * 10u + (b - uint32_t{'0'});
    }
    value = sign * v;
    return true;
}

// A node as fold_tree goes through it: the one reading of a node that the
// fold and the test whether a subtree folds share.
enum fold_kind : uint8_t {
    fold_word,      // a number word: added
    fold_sum,       // + and -: one operand, `aside`, is added (a word) or held; the fold goes on into `down`
    fold_negation,  // a run of negations: the fold goes on into `down`, with the factor negated for an odd run
    fold_product,   // a product with a literal: the fold goes on into `down`, with the factor times `literal`
    fold_none,      // any other node: the fold stops
};

struct fold_node {
    fold_kind kind;
    const expr_node* down = nullptr;
    const expr_node* aside = nullptr;
    uint32_t literal = 0;
    bool down_right = false;  // fold_sum: `down` is the right operand
};

// Inlined: called out of line it costs the fold of a long sum a third more
// (callgrind, the 1 MB sum of bench/scaling: 21.0 against 16.0 million
// instructions).
__attribute__((always_inline)) inline fold_node fold_node_of(const expr_node* n) {
    uint32_t c;
    switch (static_cast<symbol>(n->op)) {
    case num_t: return {fold_word};
    case add_t:
    case sub_t:
        // Down the left operand unless it is a word and the right one not.
        if (n->right()->op == num_t || n->left()->op != num_t) {
            return {fold_sum, n->left(), n->right()};
        }
        return {fold_sum, n->right(), n->left(), 0, true};
    case uminus: return {fold_negation, n->right()};
    case mul_t:
        if (literal_value(n->right(), c)) {
            return {fold_product, n->left(), nullptr, c};
        }
        if (literal_value(n->left(), c)) {
            return {fold_product, n->right(), nullptr, c};
        }
        return {fold_none};
    case div_t:
    case mod_t:
    case lt_t:
    case eq_t:
    case gt_t:
    case le_t:
    case ne_t:
    case ge_t:
    case no_t:
    case left_t:
    case right_t: return {fold_none};
    }
    return {fold_none};  // a code of no symbol
}

// Whether fold_tree goes through the node itself (it may still stop
// below it).
bool folds_through(const expr_node* n) {
    return fold_node_of(n).kind != fold_none;
}

// A word whose last byte is a letter has no constant form: that letter's
// weight is odd.
bool never_constant(const expr_node* n) {
    if (n->op != num_t) {
        return false;
    }
    auto last = static_cast<uint8_t>(n->word()[n->length - 1]);
    return last < '0' || last > '9';
}

// Whether the node's program certainly ends in a step of its own that no
// fold above it takes away: a division, a remainder, a relation, a node
// of no known kind, and a product of two operands that are no constant
// form (words that end in a letter, or nodes of the kinds before).  Never
// true wrongly: a program is given up on these steps only when it would
// surely pass its limit.
bool certainly_keeps_a_step(const expr_node* n) {
    auto kept = [](const expr_node* x) {
        node_kind kind = operator_of(x->op).kind;
        return kind == divide_node || kind == relation_node || kind == no_node;
    };
    if (kept(n)) {
        return true;
    }
    auto no_constant = [&](const expr_node* x) { return never_constant(x) || kept(x); };
    return n->op == mul_t && no_constant(n->left()) && no_constant(n->right());
}

// An operand still to be added, and the factor it is added with.
struct fold_item {
    const expr_node* node;
    uint32_t factor;
};

// f plus the partial forms.
template <std::size_t lanes>
void add_lanes(full_form& f, const full_form (&acc)[lanes]) {
    for (const full_form& a : acc) {
        for (int t = 0; t <= max_vars; t++) {
            f.term[t] += a.term[t];
        }
    }
}

// Adds the form of the tree under `n` to f when the whole tree is linear:
// words, sums, differences, negations and products with a literal, which
// is what the compiler would fold into one form.  The factor that a node
// is added with carries its sign and the literals above it, so a chain of
// sums, a run of negations or nested parentheses takes one pass with no
// form per node; only an operand pair of two subtrees waits in `pending`.
// False, with f as it was, at the first node of any other kind; then
// `held` is a number of steps that the program of the tree surely holds:
// when that node surely keeps a step of its own, so does every sum and
// difference on the way down to it, and each one's other operand holds
// a step too.  (0 when nothing is sure.)
bool fold_tree(const expr_node* n, const word_bytes& bytes, full_form& f, std::vector<fold_item>& pending,
               std::size_t& held) {
    pending.clear();
    constexpr std::size_t lanes = word_in_place;
    full_form acc[lanes]{};
    uint32_t factor = 1u;
    bool popped = false;  // n was taken from a pair: the way down to it is not counted
    std::size_t sums = 0;  // sums and differences on the way down from the top, while not popped
    auto fail = [&](const expr_node* x) {
        held = !popped && certainly_keeps_a_step(x) ? 2 * sums + 1 : 0;
        return false;
    };
    for (;;) {
        fold_node step = fold_node_of(n);
        switch (step.kind) {
        case fold_sum: {
            sums++;
            // The right operand is added with the factor negated for a
            // difference.
            uint32_t right_factor = n->op == add_t ? factor : 0u - factor;
            uint32_t aside_factor = step.down_right ? factor : right_factor;
            if (step.down_right) {
                factor = right_factor;
            }
            if (step.aside->op == num_t) {
                add_word<lanes>(acc, step.aside, bytes, aside_factor);
            } else {
                // An operand that does not fold fails the fold: found now,
                // it spares holding a pair for every node above it.
                if (!folds_through(step.aside)) {
                    return fail(step.aside);
                }
                pending.push_back(fold_item{step.aside, aside_factor});
            }
            n = step.down;
            break;
        }
        case fold_negation:
            if ((n->negations() & 1u) != 0) {
                factor = 0u - factor;
            }
            n = step.down;
            break;
        case fold_product:
            factor *= step.literal;
            n = step.down;
            break;
        case fold_none: return fail(n);
        case fold_word:
            add_word<lanes>(acc, n, bytes, factor);
            if (pending.empty()) {
                add_lanes(f, acc);
                return true;
            }
            n = pending.back().node;
            factor = pending.back().factor;
            popped = true;
            pending.pop_back();
            break;
        }
    }
}

// Whether the node's program is taken to end in a step of its own that no
// fold above it takes away: a division, a remainder, a relation, a node of
// no known kind, and a product of two operands that are not constant
// forms.  An estimate, unlike certainly_keeps_a_step: for a product whose
// left operand is a product, that one is taken to be no constant either
// (it is one only when the chain below it folds into a constant, as
// (A-A)*B*C does, and counting wrongly only gives up a program that the
// tree walk then stands in for).  It lets the walk give up a chain of
// products early.
bool estimated_to_keep_a_step(const expr_node* n) {
    switch (operator_of(n->op).kind) {
    case divide_node:
    case relation_node:
    case no_node: return true;
    case arith_node:
        return n->op == mul_t && never_constant(n->right()) &&
               (never_constant(n->left()) || operator_of(n->left()->op).kind == divide_node ||
                n->left()->op == mul_t);
    case word_node:
    case negate_node: return false;
    }
    return false;
}

struct compiler {
    static constexpr bool divisor_first = true;
    builder& b;
    const word_bytes& bytes;

    void leaf(const expr_node* n) {
        if (!b.out.too_long) {
            word_form(b.emit_form(), n, bytes);
        }
    }
    std::vector<uint32_t> open_tests;  // the divisor tests of the divisions being compiled

    std::vector<fold_item> pending;  // fold_tree's
    std::size_t kept_steps = 0;      // nodes met that are taken to keep a step of their own
    std::size_t sure_steps = 0;      // steps that the program surely holds, counted at sums

    // A sum or difference that the walk takes step by step keeps its own
    // step, and its operand's, when an operand surely keeps a step of its
    // own: those steps are counted, and a program that surely holds more
    // than its limit (a sum of a million products) is given up.
    bool count_sure_steps(const expr_node* n) {
        if (n->op != add_t && n->op != sub_t) {
            return false;
        }
        std::size_t kept = std::size_t{certainly_keeps_a_step(n->left())} + std::size_t{certainly_keeps_a_step(n->right())};
        if (kept == 0) {
            return false;
        }
        sure_steps += 1 + kept;
        if (sure_steps > b.max_steps) {
            b.give_up();
            return true;
        }
        return false;
    }

    // A program given up needs no more of the tree.
    bool done() const { return b.out.too_long; }

    // A linear subtree under a node that is not linear itself (or the
    // root) is folded in one pass, when it folds whole; each linear region
    // is tried once, from its top, so the passes that find a node that does
    // not fold cost no more than one walk of the tree.  The steps that
    // nodes keep are counted as the walk goes down, so a program past its
    // limit (a chain of a million products) is given up before the walk
    // reaches the chain's bottom; a region whose pass ends at such a step
    // below more sums than the limit allows (a million words added to a
    // quotient) is given up with no walk at all.
    bool subtree(const expr_node* n, const expr_node* parent) {
        if (b.out.too_long) {
            return true;
        }
        if (!folds_through(n)) {
            if (estimated_to_keep_a_step(n) && ++kept_steps > b.max_steps) {
                b.give_up();
                return true;
            }
            return false;
        }
        if (parent != nullptr && folds_through(parent)) {
            return count_sure_steps(n);
        }
        full_form f{};
        std::size_t held = 0;
        if (!fold_tree(n, bytes, f, pending, held)) {
            // Past the limit for sure: given up with no walk down to it.
            if (held > b.max_steps) {
                b.give_up();
                return true;
            }
            return count_sure_steps(n);
        }
        b.emit_form() = f;
        return true;
    }
    void enter(const operator_info&) {}
    void enter_negations(uint64_t) {}
    // An even run of negations is no step at all.
    void leave_negations(uint64_t count) {
        if (!b.out.too_long && count % 2 != 0) {
            finish_negation(b);
        }
    }
    // A division tests its divisor before the dividend; the test's jump is
    // set when the division is emitted.
    void between(const operator_info& info) {
        if (info.kind == divide_node) {
            open_tests.push_back(static_cast<uint32_t>(b.out.code.size()));
            b.emit(op_divtest);
        }
    }
    void leave(const operator_info& info) {
        if (b.out.too_long) {
            return;
        }
        switch (info.kind) {
        case relation_node: finish_relation(b, info); break;
        case divide_node:
            b.emit(info.code);
            if (!b.out.too_long) {
                b.out.code[open_tests.back()].arg = static_cast<uint32_t>(b.out.code.size());
                open_tests.pop_back();
            }
            break;
        case arith_node: finish_binary(b, info); break;
        case word_node:
        case negate_node:
        case no_node: break;  // the walk leaves only binary nodes
        }
    }
    void weird(const expr_node*) {
        if (!b.out.too_long) {
            b.emit(op_weird);
        }
    }
};

// Keeps only the terms that matter, so a form costs what its letters do.
lin_form compact(const full_form& f) {
    lin_form dst{};
    dst.constant = f.term[constant_term];
    for (int k = 0; k < max_vars; k++) {
        if (f.term[1 + k] != 0) {
            dst.slot[dst.count] = static_cast<uint8_t>(k);
            dst.weight[dst.count] = f.term[1 + k];
            dst.count++;
        }
    }
    return dst;
}

compiled_cond given_up() {
    compiled_cond c;
    c.too_long = true;
    return c;
}

compiled_cond compile_tree(const expr_node* root, const word_bytes& bytes, std::size_t max_steps) {
    builder b;
    b.max_steps = max_steps;
    frame_stack frames;
    compiler c{b, bytes, {}, {}};
    walk_tree(root, frames, c);
    if (b.out.too_long) {
        return std::move(b.out);
    }
    b.out.forms.resize(b.forms.size());
    for (std::size_t i = 0; i < b.forms.size(); i++) {
        b.out.forms[i] = compact(b.forms[i]);
    }
    return std::move(b.out);
}

full_form expand(const lin_form& f) {
    full_form x{};
    x.term[constant_term] = f.constant;
    for (uint32_t t = 0; t < f.count; t++) {
        x.term[1 + f.slot[t]] = f.weight[t];
    }
    return x;
}

}  // namespace

compiled_sides compile_sides(const expr_node* root, const uint8_t* letter_map, std::size_t max_steps) {
    word_bytes bytes = byte_terms(letter_map);
    return {compile_tree(root->left(), bytes, max_steps), compile_tree(root->right(), bytes, max_steps)};
}

// The left side's steps, then the right side's with its forms and jumps
// moved past the left's, then the relation: what the compiler's walk
// emits for the whole tree, = and <> of two forms folded into one.
compiled_cond join_sides(const compiled_sides& sides, int16_t relation, std::size_t max_steps) {
    const compiled_cond& left = sides.left;
    const compiled_cond& right = sides.right;
    if (left.too_long || right.too_long || left.code.size() + right.code.size() > max_steps) {
        return given_up();
    }
    const operator_info& info = operator_of(relation);
    compiled_cond c;
    auto one_form = [](const compiled_cond& side) { return side.code.size() == 1 && side.code[0].op == op_lin; };
    if ((relation == eq_t || relation == ne_t) && one_form(left) && one_form(right)) {
        full_form d = expand(left.forms[0]);
        const lin_form& r = right.forms[0];
        d.term[constant_term] -= r.constant;  // a = b exactly when a - b = 0
        for (uint32_t t = 0; t < r.count; t++) {
            d.term[1 + r.slot[t]] -= r.weight[t];
        }
        c.code = {code_step{op_lin, 0}, code_step{relation == eq_t ? op_eqz : op_nez, 0}};
        c.forms.push_back(compact(d));
        c.stack_need = 2;  // both sides' forms, before they fold
        return c;
    }
    if (left.code.size() + right.code.size() + 1 > max_steps) {
        return given_up();
    }
    c.code = left.code;
    c.forms = left.forms;
    auto form_shift = static_cast<uint32_t>(left.forms.size());
    auto jump_shift = static_cast<uint32_t>(left.code.size());
    for (code_step s : right.code) {
        if (s.op == op_lin) {
            s.arg += form_shift;
        } else if (s.op == op_divtest) {
            s.arg += jump_shift;
        }
        c.code.push_back(s);
    }
    c.forms.insert(c.forms.end(), right.forms.begin(), right.forms.end());
    c.code.push_back(code_step{info.kind == relation_node ? info.code : op_weird, 0});
    c.stack_need = std::max(left.stack_need, right.stack_need + 1);
    return c;
}

compiled_cond compile_expr(const expr_node* root, const uint8_t* letter_map, std::size_t max_steps) {
    if (operator_of(root->op).kind == relation_node) {
        return join_sides(compile_sides(root, letter_map, max_steps), root->op, max_steps);
    }
    return compile_tree(root, byte_terms(letter_map), max_steps);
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
