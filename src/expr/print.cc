// The printout of a condition with digits in place of letters: straight
// into the output buffer, or only counted, by a walk of its own, or made
// into a template by the shared post-order walk.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "common/fatal.h"
#include "common/io.h"
#include "common/threads.h"
#include "expr/expr.h"
#include "expr/tree_walk.h"

namespace kalo {
namespace {

// The template that the shared walk builds: the text, with a placeholder
// for each letter and its place among the patches.
struct sink {
    printout_template* t;
    const uint8_t* letter_map;

    void put(char c) const { t->text.push_back(c); }
    void put(const char* s) const { t->text.append(s); }
    void put_letter(uint8_t b) const {
        uint8_t slot = letter_map[b];
        t->patches.push_back(print_patch{static_cast<uint32_t>(t->text.size()), slot});
        t->text.push_back('0');
    }
};

void print_word(const sink& to, const expr_node* n) {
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
    sink to;

    void leaf(const expr_node* n) { print_word(to, n); }
    void enter(const operator_info& info) {
        if (info.kind != relation_node) {
            to.put('(');
        }
    }
    void enter_negations(uint64_t count) { to.t->text.append(count, '-'); }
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
};

// The same walk only counting what it would write: a long word and a run
// are counted at once, and the rest goes to a scratch buffer that goes back
// to its start whenever it fills.  It gives up once the count has passed
// `cap` (checked at those times only).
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
    bool over() const { return count > cap; }
    std::size_t total() const { return count + static_cast<std::size_t>(p - scratch); }
};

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

// A word kept in place is translated whole, its 8 bytes at once (the
// ones past its end are zero and overwritten next), with no branch on its
// length; it takes at most piece_room bytes at p.
char* put_short_word(char* p, const char* glyph, const expr_node* n) {
    static_assert(word_in_place <= piece_room);
    const auto* text = reinterpret_cast<const uint8_t*>(n->word());
    for (std::size_t i = 0; i < word_in_place; i++) {
        p[i] = glyph[text[i]];
    }
    return p + n->length;
}

// Any word; a long one asks for room for itself and for the step after it.
template <typename Writer>
void put_word(Writer& w, const char* glyph, const expr_node* n) {
    static_assert(out_buffer_size > UINT16_MAX + piece_room, "room for a word of any length");
    std::size_t length = n->length;
    if (length <= word_in_place) {
        w.p = put_short_word(w.p, glyph, n);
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
    w.p = p + length;
}

bool short_word(const expr_node* n) {
    return n->op == num_t && n->length <= word_in_place;
}

// What a binary node prints after its left operand when its right one is a
// short word: the text between, the word and the closing; at most
// piece_room bytes at p.
char* put_short_step(char* p, const char* glyph, const expr_node* m, const expr_node* right) {
    const node_text& t = texts[m->op];
    std::memcpy(p, t.between, sizeof t.between);
    p = put_short_word(p + t.between_length, glyph, right);
    *p++ = t.close;
    return p;
}

// Starts what a binary node prints after its left operand: all of it when
// the right operand is a short word (true), else the text between.
template <typename Writer>
bool start_step(Writer& w, const char* glyph, const expr_node* m, const expr_node* right) {
    w.room(2 * piece_room);
    if (short_word(right)) {
        w.p = put_short_step(w.p, glyph, m, right);
        return true;
    }
    const node_text& t = texts[m->op];
    std::memcpy(w.p, t.between, sizeof t.between);
    w.p += t.between_length;
    return false;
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

// Down the left operands, writing each node's opening; then up, writing
// what comes between the operands and after them.  A frame is a binary
// node whose left operand is being printed; a negation prints only before
// its operand and takes no frame, and a word as a right operand is printed
// at once, with no frame.
template <typename Writer>
void print_tree(Writer& w, const char* glyph, frame_stack& frames, const expr_node* root) {
    frames.clear();
    run_builder run{frames};
    const expr_node* n = root;
    for (;;) {
        for (;;) {
            w.room(piece_room);
            if constexpr (Writer::counts) {
                if (w.over()) {
                    return;
                }
            }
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
                    put_run(w, '-', count);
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
            if constexpr (Writer::counts) {
                if (w.over()) {
                    return;
                }
            }
            if (frames.empty()) {
                return;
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
                n = right;
                break;
            }
            put_word(w, glyph, right);  // a long one, which leaves room for the closing
            *w.p++ = close;
        }
    }
}

// ---- Long chains on several threads ----------------------------------------
//
// A chain of binary nodes grouped to the left (W+W+...+W) prints as one
// opening for each node, the lowest left operand, and then each node's
// text between, right operand and closing, from the bottom up; what each
// node prints after its left operand depends on nothing around it.  So the
// chain is cut into pieces of print_piece nodes, which workers print in
// turn into slots of their own while this thread writes the slots out in
// order.  A worker prints the nodes whose right operand is a short word,
// from the piece's bottom up to the first other one; this thread prints the
// rest of the piece itself, whatever its right operands are.

constexpr int max_chain_workers = 7;
constexpr uint32_t max_piece = 4096;
constexpr std::size_t chain_stack = std::size_t{64} << 10;
// A chain shorter than this many pieces is printed here alone.
constexpr std::size_t pieces_for_threads = 4;

bool in_chain(const expr_node* n) {
    node_kind kind = operator_of(n->op).kind;
    return kind == arith_node || kind == divide_node;
}

struct chain_slot {
    std::unique_ptr<char[]> text;  // piece_room bytes for each node of a piece
    std::size_t size = 0;
    uint32_t left_over = 0;           // nodes at the piece's top left to the writer
    std::atomic<uint32_t> filled{0};  // the number of the piece it holds, plus one
};

struct chain_print {
    const char* glyph;
    std::vector<const expr_node*> tops;  // the top node of each piece, from the chain's top down
    std::size_t length = 0;              // nodes in the chain
    uint32_t piece = 0;                  // nodes in a piece (the highest piece may have fewer)
    uint32_t pieces = 0;
    std::unique_ptr<chain_slot[]> slots;
    uint32_t slot_count = 0;
    std::atomic<uint32_t> next{0};     // the next piece a worker takes, in print order
    std::atomic<uint32_t> written{0};  // pieces written out
    std::atomic<bool> stop{false};
};

// The nodes of the piece printed k-th, its top first; returns how many.
uint32_t piece_nodes(const chain_print& cp, uint32_t k, const expr_node** nodes) {
    uint32_t c = cp.pieces - 1 - k;
    std::size_t first = std::size_t{c} * cp.piece;
    auto count = static_cast<uint32_t>(std::min<std::size_t>(cp.piece, cp.length - first));
    const expr_node* n = cp.tops[c];
    for (uint32_t i = 0; i < count; i++) {
        nodes[i] = n;
        n = n->left();
    }
    return count;
}

struct chain_worker {
    chain_print* cp = nullptr;
    std::unique_ptr<const expr_node*[]> nodes;  // a piece's
    pthread_t thread{};
    bool started = false;
};

void* print_pieces(void* arg) {
    chain_worker& me = *static_cast<chain_worker*>(arg);
    chain_print& cp = *me.cp;
    const expr_node** nodes = me.nodes.get();
    for (;;) {
        uint32_t k = cp.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= cp.pieces) {
            return nullptr;
        }
        // The slot is free once the piece slot_count before this one is written.
        uint32_t done = cp.written.load(std::memory_order_acquire);
        while (done + cp.slot_count <= k && !cp.stop.load(std::memory_order_relaxed)) {
            cp.written.wait(done, std::memory_order_acquire);
            done = cp.written.load(std::memory_order_acquire);
        }
        if (cp.stop.load(std::memory_order_relaxed)) {
            return nullptr;
        }
        chain_slot& s = cp.slots[k % cp.slot_count];
        uint32_t i = piece_nodes(cp, k, nodes);
        char* p = s.text.get();
        for (; i > 0; i--) {
            const expr_node* m = nodes[i - 1];
            const expr_node* right = m->right();
            if (!short_word(right)) {
                break;
            }
            p = put_short_step(p, cp.glyph, m, right);
        }
        s.size = static_cast<std::size_t>(p - s.text.get());
        s.left_over = i;
        s.filled.store(k + 1, std::memory_order_release);
        s.filled.notify_one();
    }
}

// The workers of one chain: stopped and joined however the printing ends.
struct chain_crew {
    chain_print& cp;
    std::unique_ptr<chain_worker[]> workers;
    int count = 0;

    ~chain_crew() {
        cp.stop.store(true, std::memory_order_relaxed);
        cp.written.store(cp.pieces, std::memory_order_release);
        cp.written.notify_all();
        for (int i = 0; i < count; i++) {
            if (workers[i].started) {
                pthread_join(workers[i].thread, nullptr);
            }
        }
    }
};

// Gets the chain below `top` ready for the workers: its pieces, their
// slots and the workers' piece lists; false when it is too short for them.
bool plan_chain(const eval_state& e, const expr_node* top, chain_print& cp, const expr_node*& bottom) {
    cp.piece = std::clamp<uint32_t>(e.print_piece, 1, max_piece);
    const expr_node* n = top;
    std::size_t length = 0;
    for (; in_chain(n); n = n->left()) {
        if (length % cp.piece == 0) {
            cp.tops.push_back(n);
        }
        length++;
    }
    if (length < pieces_for_threads * cp.piece || cp.tops.size() > UINT32_MAX / 2) {
        return false;
    }
    bottom = n;
    cp.length = length;
    cp.pieces = static_cast<uint32_t>(cp.tops.size());
    return true;
}

// The chain below `top` on workers, or false, having written nothing, when
// it is too short for them or none can be had.
bool print_chain(eval_state& e, out_writer& w, const char* glyph, const expr_node* top) {
    if (e.print_threads < 2 || !in_chain(top)) {
        return false;
    }
    chain_print cp;
    cp.glyph = glyph;
    const expr_node* bottom = nullptr;
    std::unique_ptr<const expr_node*[]> nodes;
    chain_crew crew{cp, nullptr, 0};
    try {
        if (!plan_chain(e, top, cp, bottom)) {
            return false;
        }
        int count = std::min({e.print_threads - 1, max_chain_workers, static_cast<int>(std::min<uint32_t>(cp.pieces, max_chain_workers))});
        cp.slot_count = 2 * static_cast<uint32_t>(count);
        cp.slots = std::make_unique<chain_slot[]>(cp.slot_count);
        for (uint32_t i = 0; i < cp.slot_count; i++) {
            cp.slots[i].text.reset(new char[std::size_t{cp.piece} * piece_room]);  // left unset, as the slot is written first
        }
        nodes.reset(new const expr_node*[cp.piece]);
        crew.workers = std::make_unique<chain_worker[]>(static_cast<std::size_t>(count));
        crew.count = count;
        for (int i = 0; i < count; i++) {
            crew.workers[i].cp = &cp;
            crew.workers[i].nodes.reset(new const expr_node*[cp.piece]);
        }
    } catch (const std::bad_alloc&) {
        memory_reserve_restore();  // the failed allocation gave it back
        return false;
    }
    int started = 0;
    for (int i = 0; i < crew.count; i++) {
        chain_worker& worker = crew.workers[i];
        worker.started = start_quiet_thread(worker.thread, print_pieces, &worker, chain_stack);
        started += worker.started ? 1 : 0;
    }
    if (started == 0) {
        return false;
    }
    put_run(w, '(', cp.length);
    print_tree(w, glyph, e.frames, bottom);
    for (uint32_t k = 0; k < cp.pieces; k++) {
        chain_slot& s = cp.slots[k % cp.slot_count];
        for (uint32_t f = s.filled.load(std::memory_order_acquire); f != k + 1;
             f = s.filled.load(std::memory_order_acquire)) {
            s.filled.wait(f, std::memory_order_acquire);
        }
        w.room(s.size);
        std::memcpy(w.p, s.text.get(), s.size);
        w.p += s.size;
        if (s.left_over > 0) {
            piece_nodes(cp, k, nodes.get());
            for (uint32_t i = s.left_over; i > 0; i--) {
                const expr_node* m = nodes[i - 1];
                const expr_node* right = m->right();
                if (!start_step(w, glyph, m, right)) {
                    print_tree(w, glyph, e.frames, right);
                    w.room(piece_room);
                    *w.p++ = texts[m->op].close;
                }
            }
        }
        cp.written.store(k + 1, std::memory_order_release);
        cp.written.notify_all();
    }
    return true;
}

void print_side(eval_state& e, out_writer& w, const char* glyph, const expr_node* n) {
    if (!print_chain(e, w, glyph, n)) {
        print_tree(w, glyph, e.frames, n);
    }
}

}  // namespace

void print_expr(eval_state& e, const expr_node* root) {
    char glyph[256];
    make_glyphs(glyph, e.letter_map, e.digit_slots);
    out_writer w{*e.io};
    if (e.print_threads > 1 && operator_of(root->op).kind == relation_node) {
        const node_text& t = texts[root->op];
        print_side(e, w, glyph, root->left());
        w.room(piece_room);
        std::memcpy(w.p, t.between, sizeof t.between);
        w.p += t.between_length;
        print_side(e, w, glyph, root->right());
        w.room(piece_room);
        *w.p++ = t.close;
    } else {
        print_side(e, w, glyph, root);
    }
    e.io->out.pos = w.p;
}

// Counted by print_expr's own walk, which takes no frame for each node of
// a chain: a long sum is counted in a few entries.
std::size_t printout_size(const expr_node* root, std::size_t cap) {
    const char glyph[256] = {};
    count_writer w(cap);
    frame_stack frames;
    print_tree(w, glyph, frames, root);
    return w.total();
}

void add_printout(printout_template& t, const uint8_t* letter_map, const expr_node* root) {
    frame_stack frames;
    printer p{sink{&t, letter_map}};
    walk_tree(root, frames, p);
}

}  // namespace kalo
