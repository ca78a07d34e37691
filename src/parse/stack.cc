// The parse stack: items in blocks of 64, never moved once stored, carved
// in turn from larger pieces of the heap.  The
// block just left on a pop is kept as a spare above the current one, so a
// depth that swings across a block boundary allocates nothing.
#include <new>

#include "common/fatal.h"
#include "parse/parse.h"
#include "parse/parse_testing.h"

namespace kalo {

struct stack_piece {
    stack_piece* prev;
    stack_block blocks[blocks_per_piece];
};

stack_piece* heap_piece() {
    return new (std::nothrow) stack_piece;
}

namespace {

// Where pieces come from: the heap, or what a test puts in its place.
piece_source take_piece = heap_piece;

// The next block of the last piece, from the spare piece or a new one when
// that is used up; the heap's refusal ends the run with `failure`.
stack_block* new_block(parse_stack& st, const char* failure) {
    if (st.piece_used == blocks_per_piece) {
        stack_piece* piece = st.spare_piece;
        st.spare_piece = nullptr;
        if (piece == nullptr) {
            piece = take_piece();
        }
        if (piece == nullptr) {
            fatal(failure, 2);
        }
        piece->prev = st.last_piece;
        st.last_piece = piece;
        st.piece_used = 0;
    }
    return &st.last_piece->blocks[st.piece_used++];
}

// Gives back the last block taken (a pop frees only the spare above the
// current block, and a push takes a block only when there is no spare).  A
// piece it leaves empty (not the first) becomes the spare piece, and the
// one that was spare goes to the heap.
void free_last_block(parse_stack& st) {
    st.piece_used--;
    if (st.piece_used == 0 && st.last_piece->prev != nullptr) {
        delete st.spare_piece;
        st.spare_piece = st.last_piece;
        st.last_piece = st.last_piece->prev;
        st.piece_used = blocks_per_piece;
    }
}

}  // namespace

void stack_init(parse_stack& st) {
    st.fill = 0;
    stack_block* b = new_block(st, "Memory error: stack initialization.");
    b->next = nullptr;
    b->prev = nullptr;
    st.current_block = b;
}

bool stack_empty(const parse_stack& st) {
    return st.current_block->prev == nullptr && st.fill == 0;
}

void stack_push_block(parse_stack& st) {
    stack_block* cur = st.current_block;
    if (cur->next == nullptr) {
        stack_block* b = new_block(st, "Memory error: stack allocation.");
        b->prev = cur;
        b->next = nullptr;
        cur->next = b;
    }
    st.current_block = cur->next;
    st.fill = 0;
}

// The pop at the bottom of a block: the top item is the last of the block
// below, which never holds copies (the push that fills a block opens the
// next, and an equal item pushed then starts anew there).
stack_item stack_pop_block(parse_stack& st) {
    if (stack_empty(st)) {
        fatal("Internal error: popping empty stack.", 3);
    }
    stack_block* cur = st.current_block;
    if (cur->next != nullptr) {
        free_last_block(st);
        cur->next = nullptr;
    }
    st.current_block = cur->prev;
    st.fill = block_items - 1;
    return st.current_block->items[st.fill];
}

stack_item stack_peek_block(const parse_stack& st) {
    if (stack_empty(st)) {
        fatal("Internal error: evaluating empty stack.", 3);
    }
    stack_item top = st.current_block->prev->items[block_items - 1];
    top.repeat = 0;
    return top;
}

void stack_use_pieces(piece_source take) {
    take_piece = take != nullptr ? take : heap_piece;
}

long stack_blocks_taken(const parse_stack& st) {
    long blocks = st.last_piece == nullptr ? 0 : st.piece_used;
    for (const stack_piece* p = st.last_piece; p != nullptr && p->prev != nullptr; p = p->prev) {
        blocks += blocks_per_piece;
    }
    return blocks;
}

void stack_release(parse_stack& st) {
    while (st.last_piece != nullptr) {
        stack_piece* prev = st.last_piece->prev;
        delete st.last_piece;
        st.last_piece = prev;
    }
    delete st.spare_piece;
    st.spare_piece = nullptr;
    st.piece_used = blocks_per_piece;
    st.current_block = nullptr;
    st.fill = 0;
}

}  // namespace kalo
