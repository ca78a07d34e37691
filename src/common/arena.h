// The run arena: texts of number words and tree nodes, which all live until
// the run ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/fatal.h"

namespace kalo {

struct arena_chunk;

// A bump allocator over large chunks; a zeroed arena is an empty one.
struct arena {
    arena_chunk* last_chunk = nullptr;
    char* next_free = nullptr;
    char* chunk_end = nullptr;
};

// Every allocation takes a whole number of units, so each one begins on a
// unit: one that asks no more alignment than that needs no pad worked out.
inline constexpr std::size_t arena_unit = 4;
constexpr std::size_t arena_units(std::size_t size) {
    return (size + arena_unit - 1) & ~(arena_unit - 1);
}

// An allocation that does not fit the last chunk: from a new chunk, or
// null when the heap has none.
void* arena_alloc_chunk(arena& a, std::size_t size, std::size_t align);

// Failure to get memory ends the run with `what` as a "Memory error: ..."
// message.  Within a chunk an allocation is a bump of the pointer.
inline void* arena_alloc(arena& a, std::size_t size, std::size_t align, const char* what) {
    const std::size_t taken = arena_units(size);
    auto at = reinterpret_cast<std::uintptr_t>(a.next_free);
    std::size_t pad = align <= arena_unit ? 0 : static_cast<std::size_t>(((at + align - 1) & ~(align - 1)) - at);
    // An empty arena has no room: both pointers are null.
    auto room = static_cast<std::size_t>(a.chunk_end - a.next_free);
    if (pad <= room && taken <= room - pad) {
        char* p = a.next_free + pad;
        a.next_free = p + taken;
        return p;
    }
    void* p = arena_alloc_chunk(a, size, align);
    if (p == nullptr) {
        fatal(what, 2);
    }
    return p;
}

// The same for `size` bytes, a whole number of units, at the unit's
// alignment (tree nodes): one compare and a bump.
inline void* arena_alloc_units(arena& a, std::size_t size, const char* what) {
    if (static_cast<std::size_t>(a.chunk_end - a.next_free) >= size) [[likely]] {
        char* p = a.next_free;
        a.next_free = p + size;
        return p;
    }
    void* p = arena_alloc_chunk(a, size, arena_unit);
    if (p == nullptr) {
        fatal(what, 2);
    }
    return p;
}

// Gives every chunk back; the arena is empty again.
void arena_release(arena& a);

}  // namespace kalo
