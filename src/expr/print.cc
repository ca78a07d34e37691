// The printout of a condition with digits in place of letters: straight
// into the output buffer by a walk of its own, or counted and made into a
// template by the shared post-order walk.
#include <algorithm>
#include <cstring>

#include "common/io.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

// Where the shared walk's printout goes: a template being built, or only
// a count of its bytes.
struct sink {
    printout_template* t;
    const uint8_t* letter_map;
    std::size_t* count = nullptr;  // only count the bytes,
    std::size_t cap = 0;           // up to a count above this

    void put(char c) const {
        if (count != nullptr) {
            ++*count;
        } else {
            t->text.push_back(c);
        }
    }
    void put(const char* s) const {
        while (*s != '\0') {
            put(*s++);
        }
    }
    void put_letter(uint8_t b) const {
        if (count != nullptr) {
            ++*count;
            return;
        }
        uint8_t slot = letter_map[b];
        t->patches.push_back(print_patch{static_cast<uint32_t>(t->text.size()), slot});
        t->text.push_back('0');
    }
};

void print_word(const sink& to, const expr_node* n) {
    if (to.count != nullptr) {
        *to.count += n->length;
        return;
    }
    const char* text = n->word();
    for (const char* p = text; p != text + n->length; p++) {
        auto b = static_cast<uint8_t>(*p);
        if (b >= '0' && b <= '9') {
            to.put(static_cast<char>(b));
        } else {
            to.put_letter(b);
        }
    }
}

// Every binary node in parentheses, a relation with its operator spaced
// out and a line end; a node of no known kind prints nothing.
struct printer {
    static constexpr bool divisor_first = false;
    const sink& to;

    bool done() const { return to.count != nullptr && *to.count > to.cap; }
    void leaf(const expr_node* n) { print_word(to, n); }
    void enter(const operator_info& info) {
        if (info.kind != relation_node) {
            to.put('(');
        }
    }
    void enter_negations(uint64_t count) {
        if (to.count != nullptr) {
            *to.count += count;
            return;
        }
        to.t->text.append(count, '-');
    }
    void leave_negations(uint64_t) {}
    bool between(const operator_info& info) {
        if (info.kind == relation_node) {
            to.put(' ');
            to.put(info.spelling);
            to.put(' ');
        } else {
            to.put(info.spelling);
        }
        return true;
    }
    void leave(const operator_info& info) {
        if (info.kind == relation_node) {
            to.put('\n');
        } else {
            to.put(')');
        }
    }
    void weird(const expr_node*) {}
};

void print_walk(const sink& to, frame_stack& frames, const expr_node* root) {
    printer p{to};
    walk_tree(root, frames, p);
}

// What print_expr writes between a binary node's operands and after them.
struct node_text {
    char between[4];
    uint8_t between_length;
    char close;  // 0: nothing
};

struct node_texts {
    node_text of[symbol_count + 1];  // the last for a code of no symbol
    constexpr node_texts() : of{} {
        for (int op = 0; op < symbol_count; op++) {
            const operator_info& info = operator_table[op];
            node_text& t = of[op];
            int n = 0;
            if (info.kind == relation_node) {
                t.between[n++] = ' ';
            }
            for (const char* c = info.spelling; *c != '\0'; c++) {
                t.between[n++] = *c;
            }
            if (info.kind == relation_node) {
                t.between[n++] = ' ';
            }
            t.between_length = static_cast<uint8_t>(n);
            t.close = info.kind == relation_node ? '\n' : info.kind == no_node || info.kind == word_node ? 0 : ')';
        }
    }
    const node_text& operator[](int16_t op) const { return of[op >= 0 && op < symbol_count ? op : symbol_count]; }
};
constexpr node_texts texts;

// The output buffer as print_expr fills it: a local end and position,
// handed back before every flush.  Each step of the walk asks once for
// room for what it writes of fixed size (piece_room); only a word longer
// than a leaf holds in place asks for more.
constexpr std::size_t piece_room = 16;

struct out_writer {
    char* p = out.pos;
    char* end = out.end;

    void room(std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) {
            out.pos = p;
            out_flush_full();
            p = out.pos;
            end = out.end;
        }
    }
    // `k` copies of `c`, across as many flushes as they take.
    void put_run(char c, std::size_t k) {
        while (k > 0) {
            room(piece_room);
            std::size_t take = std::min(k, static_cast<std::size_t>(end - p));
            std::memset(p, c, take);
            p += take;
            k -= take;
        }
    }
};

// The character each byte of a word prints as: a digit as itself, a letter
// as its digit.
void make_glyphs(char* glyph, const uint8_t* letter_map, const int16_t* digit_slots) {
    for (int b = 0; b < 256; b++) {
        uint8_t slot = letter_map[b];
        glyph[b] = b >= '0' && b <= '9' ? static_cast<char>(b)
                   : slot < max_vars    ? static_cast<char>('0' + digit_slots[slot])
                                        : '?';  // no letter of the puzzle
    }
}

// A word kept in place is translated whole, its 8 bytes at once (the
// ones past its end are zero and overwritten next), with no branch on its
// length; the room for it is piece_room.
void put_word(out_writer& w, const char* glyph, const expr_node* n) {
    static_assert(out_buffer_size > UINT16_MAX + piece_room, "room for a word of any length");
    static_assert(word_in_place <= piece_room);
    std::size_t length = n->length;
    const auto* text = reinterpret_cast<const uint8_t*>(n->word());
    if (length <= word_in_place) {
        char* p = w.p;
        for (std::size_t i = 0; i < word_in_place; i++) {
            p[i] = glyph[text[i]];
        }
        w.p = p + length;
        return;
    }
    w.room(length);
    char* p = w.p;
    for (std::size_t i = 0; i < length; i++) {
        p[i] = glyph[text[i]];
    }
    w.p = p + length;
}


// A node whose right operand is being printed needs only its closing
// character afterwards: such nodes one above the other (a chain nested to
// the right, as in A+(B+(C+...))) are kept as one entry, the character and
// how many times it is due.
constexpr uintptr_t close_bits = 3;

void push_close(frame_stack& frames, char c) {
    auto key = static_cast<uintptr_t>(static_cast<uint8_t>(c)) << 2 | close_bits;
    if (!frames.empty() && (frames.back() & 0x3FF) == key) {
        frames.back() += uintptr_t{1} << 10;
    } else {
        frames.push(uintptr_t{1} << 10 | key);
    }
}

}  // namespace

// Down the left operands, writing each node's opening; then up, writing
// what comes between the operands and after them.  A frame is a binary
// node whose left operand is being printed; a negation prints only before
// its operand and takes no frame, and a word as a right operand is printed
// at once, with no frame.
void print_expr(eval_state& e, const expr_node* root) {
    char glyph[256];
    make_glyphs(glyph, e.letter_map, e.digit_slots);
    out_writer w;
    frame_stack& frames = e.frames;
    frames.clear();
    run_builder run{frames};
    const expr_node* n = root;
    for (;;) {
        for (;;) {
            w.room(piece_room);
            node_kind kind = operator_of(n->op).kind;
            if (kind == word_node) {
                put_word(w, glyph, n);
                break;
            }
            if (kind == negate_node) {
                uint32_t count = n->negations();
                if (count == 1) {
                    *w.p++ = '-';  // within the step's room
                } else {
                    w.put_run('-', count);
                }
                n = n->right();
                run.end();  // a negation breaks the chain
                continue;
            }
            if (kind == no_node) {
                break;
            }
            if (kind != relation_node) {
                *w.p++ = '(';
            }
            run.add(n);
            n = n->left();
        }
        run.end();
        for (;;) {
            if (frames.empty()) {
                out.pos = w.p;
                return;
            }
            uintptr_t f = frames.back();
            if ((f & close_bits) == close_bits) {
                w.put_run(static_cast<char>(f >> 2 & 0xFF), f >> 10);
                frames.pop();
                continue;
            }
            if ((f & run_bit) != 0) {
                open_run(frames, [](const expr_node* x) { return x->left(); });
                f = frames.back();
            }
            const auto* m = reinterpret_cast<const expr_node*>(f);
            const node_text& t = texts[m->op];
            w.room(2 * piece_room);
            std::memcpy(w.p, t.between, sizeof t.between);
            w.p += t.between_length;
            frames.pop();
            const expr_node* right = m->right();
            if (right->op != num_t) {
                push_close(frames, t.close);
                n = right;
                break;
            }
            put_word(w, glyph, right);
            *w.p++ = t.close;
        }
    }
}

std::size_t printout_size(const expr_node* root, std::size_t cap) {
    std::size_t n = 0;
    frame_stack frames;
    print_walk(sink{nullptr, nullptr, &n, cap}, frames, root);
    return n;
}

void add_printout(printout_template& t, const uint8_t* letter_map, const expr_node* root) {
    frame_stack frames;
    print_walk(sink{&t, letter_map}, frames, root);
}

}  // namespace kalo
