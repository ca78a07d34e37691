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

uint32_t combine(code_op code, uint8_t holds, uint32_t a, uint32_t b) {
    switch (code) {
    case op_add: return a + b;
    case op_sub: return a - b;
    case op_mul: return a * b;
    case op_div: return wrap_div(a, b);
    case op_mod: return wrap_mod(a, b);
    default: return relation_holds(holds, as_signed(a), as_signed(b)) ? 1u : 0u;
    }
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

// Two entries that multiply the value on top by a factor: the factor, and
// above it the tag, which is no frame's or run's entry (a node lies above
// address 4).  A product with a word (taken on the way down; a product's
// operands may be taken in any order), or an odd run of negations (by -1).
// Such entries one above the other multiply into one, so a chain of a
// million products takes one.  Two entries, not one, so that a 32-bit
// entry holds the factor whole.
constexpr uintptr_t scale_tag = 7;

void push_scale(frame_stack& frames, uint32_t factor) {
    if (!frames.empty() && frames.back() == scale_tag) {
        frames.pop();
        factor *= static_cast<uint32_t>(frames.back());
        frames.pop();
    }
    frames.push(factor);
    frames.push(scale_tag);
}

}  // namespace

// Post order by a walk of its own, like the printer's: down the operands
// that each node takes first (a chain of them as one run of frames), then
// up, taking the second operand of each frame and combining.  A division
// by a word takes its divisor on the way down and goes on into the
// dividend, so a chain of divisions is a run too.  A product with a word
// and a run of negations leave a scale entry.
int32_t eval_expr(eval_state& e, const expr_node* root) {
    frame_stack& frames = e.frames;
    frames.clear();
    run_builder run{frames};
    std::vector<uint32_t>& values = e.values;
    values.clear();
    const expr_node* n = root;
    for (;;) {
        for (;;) {
            const operator_info& info = operator_of(n->op);
            if (info.kind == word_node) {
                values.push_back(word_value(e, n));
                break;
            }
            if (info.kind == negate_node) {
                run.end();
                uint32_t odd = 0;
                while (n->op == uminus) {
                    odd ^= n->negations() & 1u;
                    n = n->right();
                }
                if (odd != 0) {
                    push_scale(frames, 0xFFFFFFFFu);
                }
                continue;
            }
            if (info.kind == no_node) {
                fatal("Internal error: weird tree.", 1);
            }
            if (n->op == mul_t && (n->right()->op == num_t || n->left()->op == num_t)) {
                bool right = n->right()->op == num_t;
                run.end();
                push_scale(frames, word_value(e, right ? n->right() : n->left()));
                n = right ? n->left() : n->right();
                continue;
            }
            if (by_word(info, n)) {
                uint32_t divisor = word_value(e, n->right());
                if (divisor == 0) {
                    // A zero divisor makes the node 1 and sets the flag;
                    // the dividend is never evaluated.
                    e.divzero_flag = 1;
                    values.push_back(1);
                    break;
                }
                values.push_back(divisor);  // below the dividend, as if taken first
            }
            run.add(n);
            n = first_operand(n);
        }
        run.end();
        for (;;) {
            if (frames.empty()) {
                return as_signed(values.back());
            }
            uintptr_t f = frames.back();
            if (f == scale_tag) {
                frames.pop();
                values.back() *= static_cast<uint32_t>(frames.back());
                frames.pop();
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
                    // A zero divisor makes the node 1 and sets the flag;
                    // the dividend is never evaluated.
                    e.divzero_flag = 1;
                    values.back() = 1;
                    frames.pop();
                    continue;
                }
                const expr_node* second = divide ? m->left() : m->right();
                if (second->op != num_t) {
                    frames.back() = f | second_bit;
                    n = second;
                    break;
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
