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

// An allocation that does not fit the last chunk: from a new chunk, or
// null when the heap has none.
void* arena_alloc_chunk(arena& a, std::size_t size, std::size_t align);

// Failure to get memory ends the run with `what` as a "Memory error: ..."
// message.  Within a chunk an allocation is a bump of the pointer.
inline void* arena_alloc(arena& a, std::size_t size, std::size_t align, const char* what) {
    if (a.next_free != nullptr) {
        auto at = reinterpret_cast<std::uintptr_t>(a.next_free);
        std::size_t pad = static_cast<std::size_t>(((at + align - 1) & ~(align - 1)) - at);
        auto room = static_cast<std::size_t>(a.chunk_end - a.next_free);
        if (pad <= room && size <= room - pad) {
            char* p = a.next_free + pad;
            a.next_free = p + size;
            return p;
        }
    }
    void* p = arena_alloc_chunk(a, size, align);
    if (p == nullptr) {
        fatal(what, 2);
    }
    return p;
}
// Gives every chunk back; the arena is empty again.
void arena_release(arena& a);

}  // namespace kalo
