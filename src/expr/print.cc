// The printout of a condition with digits in place of letters.  One walk
// makes it, through one of three writers: into the output buffer
// (print_expr), only counted (printout_size), or into a report's template
// with a placeholder for each letter (add_printout).
#include <algorithm>
#include <cstring>

#include "common/io.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

// What a node of each kind writes after its last operand; 0: nothing.
constexpr char close_of(node_kind kind) {
    switch (kind) {
    case relation_node: return '\n';
    case arith_node:
    case divide_node: return ')';
    case no_node:
    case word_node:
    case negate_node: return 0;
    }
    return 0;
}

// What a binary node writes between its operands and after them.
struct node_text {
    char between[4];
    uint8_t between_length;
    char close;
};

struct node_texts {
    node_text of[symbol_count + 1];  // the last for a code of no symbol
    constexpr node_texts() : of{} {
        for (int op = 0; op < symbol_count; op++) {
            const operator_info& info = operator_table[op];
            node_text& t = of[op];
            bool spaced = info.kind == relation_node;
            int n = 0;
            if (spaced) {
                t.between[n++] = ' ';
            }
            for (const char* c = info.spelling; *c != '\0'; c++) {
                t.between[n++] = *c;
            }
            if (spaced) {
                t.between[n++] = ' ';
            }
            t.between_length = static_cast<uint8_t>(n);
            t.close = close_of(info.kind);
        }
    }
    const node_text& operator[](int16_t op) const { return of[op >= 0 && op < symbol_count ? op : symbol_count]; }
};
constexpr node_texts texts;

// ---- The writers -------------------------------------------------------------
//
// A writer has a position p and an end: each step of the walk asks once
// (room) for room for what it writes of fixed size, piece_room bytes; only
// a word longer than a leaf holds in place asks for more.  word_at(at, n)
// is told where each word went.  A writer that `counts` takes long words
// and runs of one character by their length alone, and is asked at every
// step whether it is over its cap.
constexpr std::size_t piece_room = 16;

// Into the output buffer: a local end and position, handed back before
// every flush.
struct out_writer {
    static constexpr bool counts = false;
    run_io& io;
    char* p = io.out.pos;
    char* end = io.out.end;

    void room(std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) {
            io.out.pos = p;
            out_flush_full(io);
            p = io.out.pos;
            end = io.out.end;
        }
    }
    void word_at(const char*, const expr_node*) {}
};

// Only counted: what is written of fixed size goes to a scratch buffer that
// goes back to its start whenever it fills.  It gives up once the count
// has passed `cap` (checked at each step down and up).
struct count_writer {
    static constexpr bool counts = true;
    static constexpr std::size_t scratch_size = 4096;
    static_assert(scratch_size > 2 * piece_room);
    char scratch[scratch_size];
    char* p = scratch;
    char* end = scratch + scratch_size;
    std::size_t count = 0;
    std::size_t cap;

    explicit count_writer(std::size_t c) : cap(c) {}
    count_writer(const count_writer&) = delete;
    count_writer& operator=(const count_writer&) = delete;
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) {
            count += static_cast<std::size_t>(p - scratch);
            p = scratch;
        }
    }
    void word_at(const char*, const expr_node*) {}
    bool over() const { return count > cap; }
    std::size_t total() const { return count + static_cast<std::size_t>(p - scratch); }
};

// Appended to a template's text, which grows as it needs (what lies past p
// is cut off at the end); every letter of a word is written as '0' and
// noted as a patch of its slot.
struct template_writer {
    static constexpr bool counts = false;
    printout_template& t;
    const uint8_t* letter_map;
    char* p;
    char* end;

    template_writer(printout_template& into, const uint8_t* map) : t(into), letter_map(map) {
        p = end = t.text.data() + t.text.size();
    }
    template_writer(const template_writer&) = delete;
    template_writer& operator=(const template_writer&) = delete;
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end - p) < n) {
            std::size_t used = static_cast<std::size_t>(p - t.text.data());
            t.text.resize(std::max(used + n, 2 * used));
            p = t.text.data() + used;
            end = t.text.data() + t.text.size();
        }
    }
    void word_at(const char* at, const expr_node* n) {
        auto offset = static_cast<uint32_t>(at - t.text.data());
        const char* text = n->word();
        for (uint32_t i = 0; i < n->length; i++) {
            auto b = static_cast<uint8_t>(text[i]);
            if (b < '0' || b > '9') {
                t.patches.push_back(print_patch{offset + i, letter_map[b]});
            }
        }
    }
    void finish() { t.text.resize(static_cast<std::size_t>(p - t.text.data())); }
};

// ---- The walk ------------------------------------------------------------------

// `k` copies of `c`, across as many flushes as they take.
template <typename Writer>
void put_run(Writer& w, char c, std::size_t k) {
    if constexpr (Writer::counts) {
        w.count += k;  // a run of a billion negations is counted at once
        return;
    }
    while (k > 0) {
        w.room(piece_room);
        std::size_t take = std::min(k, static_cast<std::size_t>(w.end - w.p));
        std::memset(w.p, c, take);
        w.p += take;
        k -= take;
    }
}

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

// The same for a template: a letter as the placeholder '0'.
struct template_glyphs {
    char of[256];
    constexpr template_glyphs() : of{} {
        for (int b = 0; b < 256; b++) {
            of[b] = b >= '0' && b <= '9' ? static_cast<char>(b) : '0';
        }
    }
};
constexpr template_glyphs placeholders;

// A word kept in place is translated whole, its 8 bytes at once (the
// ones past its end are zero and overwritten next), with no branch on its
// length; it takes at most piece_room bytes at p.
template <typename Writer>
char* put_short_word(Writer& w, char* p, const char* glyph, const expr_node* n) {
    static_assert(word_in_place <= piece_room);
    const auto* text = reinterpret_cast<const uint8_t*>(n->word());
    for (std::size_t i = 0; i < word_in_place; i++) {
        p[i] = glyph[text[i]];
    }
    w.word_at(p, n);
    return p + n->length;
}

// Any word; a long one asks for room for itself and for the step after it.
template <typename Writer>
void put_word(Writer& w, const char* glyph, const expr_node* n) {
    static_assert(out_buffer_size > UINT16_MAX + piece_room, "room for a word of any length");
    std::size_t length = n->length;
    if (length <= word_in_place) {
        w.p = put_short_word(w, w.p, glyph, n);
        return;
    }
    if constexpr (Writer::counts) {
        w.count += length;
        return;
    }
    w.room(length + piece_room);
    const auto* text = reinterpret_cast<const uint8_t*>(n->word());
    char* p = w.p;
    for (std::size_t i = 0; i < length; i++) {
        p[i] = glyph[text[i]];
    }
    w.word_at(p, n);
    w.p = p + length;
}

// Starts what a binary node prints after its left operand: all of it when
// the right operand is a short word (true), else the text between.
template <typename Writer>
bool start_step(Writer& w, const char* glyph, const expr_node* m, const expr_node* right) {
    w.room(2 * piece_room);
    const node_text& t = texts[m->op];
    char* p = w.p;
    std::memcpy(p, t.between, sizeof t.between);
    p += t.between_length;
    bool short_word = right->op == num_t && right->length <= word_in_place;
    if (short_word) {
        p = put_short_word(w, p, glyph, right);
        *p++ = t.close;
    }
    w.p = p;
    return short_word;
}

// A node whose right operand is being printed needs only its closing
// character afterwards: such nodes one above the other (a chain nested to
// the right, as in A+(B+(C+...))) are kept as one entry, the character and
// how many times it is due (a full count, which a 32-bit entry may reach,
// starts another).
constexpr uintptr_t close_bits = 3;
constexpr uintptr_t close_count_full = UINTPTR_MAX >> 10 << 10;

void push_close(frame_stack& frames, char c) {
    auto key = static_cast<uintptr_t>(static_cast<uint8_t>(c)) << 2 | close_bits;
    if (!frames.empty() && (frames.back() & 0x3FF) == key && frames.back() < close_count_full) {
        frames.back() += uintptr_t{1} << 10;
    } else {
        frames.push(uintptr_t{1} << 10 | key);
    }
}

// Down the left operands from n, writing each binary node's opening and
// each run of negations, to the lowest operand, which is written too.  The
// binary nodes on the way become frames (a chain of them one run).  False
// once a counting writer is past its cap.
template <typename Writer>
bool print_down(Writer& w, const char* glyph, run_builder& run, const expr_node* n) {
    for (;;) {
        w.room(piece_room);
        if constexpr (Writer::counts) {
            if (w.over()) {
                return false;
            }
        }
        switch (operator_of(n->op).kind) {
        case word_node:
            put_word(w, glyph, n);
            run.end();
            return true;
        case no_node:
            run.end();  // prints nothing
            return true;
        case negate_node:
            if (n->negations() == 1) {
                *w.p++ = '-';  // within the step's room
            } else {
                put_run(w, '-', n->negations());
            }
            n = n->right();
            run.end();  // a negation breaks the chain
            break;
        case arith_node:
        case divide_node:
            *w.p++ = '(';
            run.add(n);
            n = n->left();
            break;
        case relation_node:
            run.add(n);
            n = n->left();
            break;
        }
    }
}

// Up the frames, writing what each node prints after its left operand.
// Returns the first right operand that is not a word, to be walked down
// next (its node's closing waits on the stack), or null at the end of the
// tree (or once a counting writer is past its cap).
template <typename Writer>
const expr_node* print_up(Writer& w, const char* glyph, frame_stack& frames) {
    for (;;) {
        if constexpr (Writer::counts) {
            if (w.over()) {
                return nullptr;
            }
        }
        if (frames.empty()) {
            return nullptr;
        }
        uintptr_t f = frames.back();
        if ((f & close_bits) == close_bits) {
            put_run(w, static_cast<char>(f >> 2 & 0xFF), f >> 10);
            frames.pop();
            continue;
        }
        if ((f & run_bit) != 0) {
            open_run(frames, [](const expr_node* x) { return x->left(); });
            f = frames.back();
        }
        const auto* m = reinterpret_cast<const expr_node*>(f);
        frames.pop();
        const expr_node* right = m->right();
        if (start_step(w, glyph, m, right)) {
            continue;
        }
        char close = texts[m->op].close;
        if (right->op != num_t) {
            push_close(frames, close);
            return right;
        }
        put_word(w, glyph, right);  // a long one, which leaves room for the closing
        *w.p++ = close;
    }
}

// Depth first: every binary node in parentheses, a relation with its
// operator spaced out and a line end, a run of negations as its minuses
// with no parentheses of its own; a node of no known kind prints nothing.
// A frame is a binary node whose left operand is being printed; a word as
// a right operand is printed at once, with no frame.
template <typename Writer>
void print_tree(Writer& w, const char* glyph, frame_stack& frames, const expr_node* root) {
    frames.clear();
    run_builder run{frames};
    for (const expr_node* n = root; n != nullptr; n = print_up(w, glyph, frames)) {
        if (!print_down(w, glyph, run, n)) {
            return;
        }
    }
}

}  // namespace

void print_expr(eval_state& e, const expr_node* root) {
    char glyph[256];
    make_glyphs(glyph, e.letter_map, e.digit_slots);
    out_writer w{*e.io};
    print_tree(w, glyph, e.frames, root);
    e.io->out.pos = w.p;
}

std::size_t printout_size(const expr_node* root, std::size_t cap) {
    count_writer w(cap);
    frame_stack frames;
    print_tree(w, placeholders.of, frames, root);  // what the bytes are does not count
    return w.total();
}

void add_printout(printout_template& t, const uint8_t* letter_map, const expr_node* root) {
    template_writer w(t, letter_map);
    frame_stack frames;
    print_tree(w, placeholders.of, frames, root);
    w.finish();
}

}  // namespace kalo
