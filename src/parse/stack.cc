// The parse stack: items in blocks of 64 taken from the heap, never moved
// once stored.  The block just left on a pop is kept as a spare above the
// current one, so a depth that swings across a block boundary allocates
// nothing.
#include <new>

#include "parse/parse.h"

namespace kalo {

parse_stack_state parse_stack = {nullptr, 0};

namespace {

long allocations = 0;

stack_block* new_block(const char* failure) {
    auto* b = new (std::nothrow) stack_block;
    if (b == nullptr) {
        fatal(failure, 2);
    }
    allocations++;
    return b;
}

}  // namespace

long stack_allocations() {
    return allocations;
}

void stack_init() {
    parse_stack.fill = 0;
    stack_block* b = new_block("Memory error: stack initialization.");
    b->next = nullptr;
    b->prev = nullptr;
    parse_stack.current_block = b;
}

bool stack_empty() {
    return parse_stack.current_block->prev == nullptr && parse_stack.fill == 0;
}

void stack_push(stack_item item) {
    stack_block* cur = parse_stack.current_block;
    cur->items[parse_stack.fill] = item;
    parse_stack.fill++;
    if (parse_stack.fill == block_items) {
        if (cur->next == nullptr) {
            stack_block* b = new_block("Memory error: stack allocation.");
            b->prev = cur;
            b->next = nullptr;
            cur->next = b;
        }
        parse_stack.current_block = cur->next;
        parse_stack.fill = 0;
    }
}

stack_item stack_pop() {
    if (stack_empty()) {
        fatal("Internal error: popping empty stack.", 3);
    }
    if (parse_stack.fill > 0) {
        parse_stack.fill--;
    } else {
        stack_block* cur = parse_stack.current_block;
        if (cur->next != nullptr) {
            delete cur->next;
            cur->next = nullptr;
        }
        parse_stack.current_block = cur->prev;
        parse_stack.fill = block_items - 1;
    }
    return parse_stack.current_block->items[parse_stack.fill];
}

stack_item stack_peek() {
    if (stack_empty()) {
        fatal("Internal error: evaluating empty stack.", 3);
    }
    if (parse_stack.fill > 0) {
        return parse_stack.current_block->items[parse_stack.fill - 1];
    }
    return parse_stack.current_block->prev->items[block_items - 1];
}

void stack_release() {
    stack_block* b = parse_stack.current_block;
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
    parse_stack = {nullptr, 0};
}

}  // namespace kalo
