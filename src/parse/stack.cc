// The parse stack: items in blocks of 64 taken from the heap, never moved
// once stored.  The block just left on a pop is kept as a spare above the
// current one, so a depth that swings across a block boundary allocates
// nothing.
#include <new>

#include "common/fatal.h"
#include "parse/parse.h"

namespace kalo {

namespace {

stack_block* new_block(parse_stack& st, const char* failure) {
    auto* b = new (std::nothrow) stack_block;
    if (b == nullptr) {
        fatal(failure, 2);
    }
    st.allocations++;
    return b;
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

void stack_push(parse_stack& st, stack_item item) {
    stack_block* cur = st.current_block;
    cur->items[st.fill] = item;
    st.fill++;
    if (st.fill == block_items) {
        if (cur->next == nullptr) {
            stack_block* b = new_block(st, "Memory error: stack allocation.");
            b->prev = cur;
            b->next = nullptr;
            cur->next = b;
        }
        st.current_block = cur->next;
        st.fill = 0;
    }
}

stack_item stack_pop(parse_stack& st) {
    if (stack_empty(st)) {
        fatal("Internal error: popping empty stack.", 3);
    }
    if (st.fill > 0) {
        st.fill--;
    } else {
        stack_block* cur = st.current_block;
        if (cur->next != nullptr) {
            delete cur->next;
            cur->next = nullptr;
        }
        st.current_block = cur->prev;
        st.fill = block_items - 1;
    }
    return st.current_block->items[st.fill];
}

stack_item stack_peek(const parse_stack& st) {
    if (stack_empty(st)) {
        fatal("Internal error: evaluating empty stack.", 3);
    }
    if (st.fill > 0) {
        return st.current_block->items[st.fill - 1];
    }
    return st.current_block->prev->items[block_items - 1];
}

void stack_release(parse_stack& st) {
    stack_block* b = st.current_block;
    if (b == nullptr) {
        return;
    }
    while (b->next != nullptr) {
        b = b->next;
    }
    while (b != nullptr) {
        stack_block* below = b->prev;
        delete b;
        b = below;
    }
    st.current_block = nullptr;
    st.fill = 0;
}

}  // namespace kalo
