// The reference evaluation of a condition tree, by a post-order walk with
// a stack of values.
#include <algorithm>

#include "common/fatal.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

uint32_t word_value(const eval_state& e, const expr_node* n) {
    uint32_t v = 0;
    const char* text = n->word();
    for (const char* p = text; p != text + n->length; p++) {
        auto b = static_cast<uint8_t>(*p);
        uint32_t digit = b >= '0' && b <= '9' ? b - uint32_t{'0'}
                                              : static_cast<uint32_t>(e.digit_slots[e.letter_map[b]]);
        v = v * 10u + digit;
    }
    return v;
}

// Every binary node's code is a step of two operands, one of those that
// combine takes.
constexpr bool binary_codes_take_two() {
    for (const operator_info& info : operator_table) {
        bool binary = info.kind == arith_node || info.kind == divide_node || info.kind == relation_node;
        if (binary && code_arity(info.code) != 2) {
            return false;
        }
    }
    return true;
}
static_assert(binary_codes_take_two());

// The value of a binary node from its operands' values; a relation's comes
// from its bits.
uint32_t combine(code_op code, uint8_t holds, uint32_t a, uint32_t b) {
    switch (code) {
    case op_add: return a + b;
    case op_sub: return a - b;
    case op_mul: return a * b;
    case op_div: return wrap_div(a, b);
    case op_mod: return wrap_mod(a, b);
    case op_lt:
    case op_eq:
    case op_gt:
    case op_le:
    case op_ne:
    case op_ge: return relation_holds(holds, as_signed(a), as_signed(b)) ? 1u : 0u;
    case op_lin:
    case op_neg:
    case op_divtest:
    case op_eqz:
    case op_nez:
    case op_weird: break;  // no binary node has these (the static_assert above)
    }
    // Unreached.  (A call of fatal here would cost the walk of P>5 3 of
    // its 210 instructions.)
    return 0;
}

// A division by a word: the divisor is taken on the way down, and the
// node's frame waits only for the dividend.
bool by_word(const operator_info& info, const expr_node* n) {
    return info.kind == divide_node && n->right()->op == num_t;
}

// The operand that the walk goes down into first: a division's divisor,
// or the dividend of a division by a word.
const expr_node* first_operand(const expr_node* n) {
    const operator_info& info = operator_of(n->op);
    return info.kind == divide_node && !by_word(info, n) ? n->right() : n->left();
}

constexpr uintptr_t second_bit = 1;  // a frame whose second operand is being evaluated

// An entry that multiplies the value on top by a factor: a product with a
// word (taken on the way down; a product's operands may be taken in any
// order), or an odd run of negations (by -1).  Such entries one above the
// other multiply into one, so a chain of a million products takes one.
// Its tag, in the low 32 bits, is none of a frame's or a run's; the factor
// lies in the upper 32 bits where an entry has 64, else in an entry of its
// own below the tag.  (One entry where it fits: with two everywhere, an
// evaluation of eval/tree in bench/micro took 3% more instructions for P>5
// and ABCDEFGHIJ<0 and 6% more for TWO*TWO=SQUARE, by callgrind; with one,
// as many as before.)
constexpr uintptr_t scale_tag = 7;
constexpr bool scale_in_one = sizeof(uintptr_t) >= sizeof(uint64_t);

bool is_scale(uintptr_t f) {
    return static_cast<uint32_t>(f) == scale_tag;
}

uint32_t pop_scale(frame_stack& frames) {
    uintptr_t f = frames.back();
    frames.pop();
    if constexpr (scale_in_one) {
        return static_cast<uint32_t>(static_cast<uint64_t>(f) >> 32);
    }
    auto factor = static_cast<uint32_t>(frames.back());
    frames.pop();
    return factor;
}

void push_scale(frame_stack& frames, uint32_t factor) {
    if (!frames.empty() && is_scale(frames.back())) {
        factor *= pop_scale(frames);
    }
    if constexpr (scale_in_one) {
        frames.push(static_cast<uintptr_t>(uint64_t{factor} << 32 | scale_tag));
    } else {
        frames.push(factor);
        frames.push(scale_tag);
    }
}

// Down the operands that each node takes first, from n, to a word, whose
// value is pushed (or to a division by a zero word, which pushes 1).  The
// binary nodes on the way become frames (a chain of them one run); a
// product with a word and an odd run of negations leave a scale entry,
// and a division by a word pushes its divisor and goes on into the
// dividend.
void eval_down(eval_state& e, run_builder& run, const expr_node* n) {
    for (;;) {
        const operator_info& info = operator_of(n->op);
        if (info.kind == word_node) {  // the most common node, tested first: 2% of the walk of ABCDEFGHIJ<0
            e.values.push_back(word_value(e, n));
            run.end();
            return;
        }
        switch (info.kind) {
        case word_node: break;  // taken above
        case negate_node: {
            run.end();
            uint32_t odd = 0;
            while (n->op == uminus) {
                odd ^= n->negations() & 1u;
                n = n->right();
            }
            if (odd != 0) {
                push_scale(run.frames, 0xFFFFFFFFu);
            }
            break;
        }
        case no_node: fatal("Internal error: weird tree.", 1);
        case arith_node:
        case divide_node:
        case relation_node:
            if (n->op == mul_t && (n->right()->op == num_t || n->left()->op == num_t)) {
                bool right = n->right()->op == num_t;
                run.end();
                push_scale(run.frames, word_value(e, right ? n->right() : n->left()));
                n = right ? n->left() : n->right();
                break;
            }
            if (by_word(info, n)) {
                uint32_t divisor = word_value(e, n->right());
                if (divisor == 0) {
                    // A zero divisor makes the node 1 and sets the flag;
                    // the dividend is never evaluated.
                    e.divzero_flag = 1;
                    e.values.push_back(1);
                    run.end();
                    return;
                }
                e.values.push_back(divisor);  // below the dividend, as if taken first
            }
            run.add(n);
            n = first_operand(n);
            break;
        }
    }
}

// Up the frames, taking each node's second operand and combining.
// Returns the first second operand that is not a word, to be walked down
// next (its node's frame waits for it), or null when the stack is empty
// and the tree's value is on top.
const expr_node* eval_up(eval_state& e) {
    frame_stack& frames = e.frames;
    std::vector<uint32_t>& values = e.values;
    for (;;) {
        if (frames.empty()) {
            return nullptr;
        }
        uintptr_t f = frames.back();
        if (is_scale(f)) {
            values.back() *= pop_scale(frames);
            continue;
        }
        if ((f & run_bit) != 0) {
            open_run(frames, first_operand);
            f = frames.back();
        }
        const auto* m = reinterpret_cast<const expr_node*>(f & ~second_bit);
        const operator_info& info = operator_of(m->op);
        bool divide = info.kind == divide_node;
        if ((f & second_bit) == 0 && !by_word(info, m)) {
            if (divide && values.back() == 0) {
                // A zero divisor makes the node 1 and sets the flag; the
                // dividend is never evaluated.
                e.divzero_flag = 1;
                values.back() = 1;
                frames.pop();
                continue;
            }
            const expr_node* second = divide ? m->left() : m->right();
            if (second->op != num_t) {
                frames.back() = f | second_bit;
                return second;
            }
            values.push_back(word_value(e, second));
        }
        frames.pop();
        uint32_t b = values.back();
        values.pop_back();
        uint32_t a = values.back();
        values.back() = divide ? combine(info.code, 0, b, a)  // the dividend came second
                               : combine(info.code, info.holds, a, b);
    }
}

}  // namespace

// Post order by a walk of its own, like the printer's: down the operands
// that each node takes first (a chain of them as one run of frames), then
// up, taking the second operand of each frame and combining.
int32_t eval_expr(eval_state& e, const expr_node* root) {
    e.frames.clear();
    e.values.clear();
    run_builder run{e.frames};
    for (const expr_node* n = root; n != nullptr; n = eval_up(e)) {
        eval_down(e, run, n);
    }
    return as_signed(e.values.back());
}

}  // namespace kalo

namespace kalo {

// Blocks of 256 frames at first, growing to 64K.
void frame_stack::next_block() {
    std::size_t k = blocks_.empty() ? 0 : block_ + 1;
    if (k == blocks_.size()) {
        // Left uninitialized: a frame is always stored before it is read.
        blocks_.emplace_back(new uintptr_t[std::size_t{256} << std::min<std::size_t>(k, 8)]);
    }
    enter_block(k);
}

void frame_stack::enter_block(std::size_t k) {
    block_ = k;
    begin_ = blocks_[k].get();
    top_ = begin_;
    end_ = begin_ + (std::size_t{256} << std::min<std::size_t>(k, 8));
}

}  // namespace kalo
