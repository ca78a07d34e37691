// The run arena: texts of number words and tree nodes, which all live until
// the run ends.
#pragma once

#include <cstddef>

namespace kalo {

struct arena_chunk;

// A bump allocator over large chunks; a zeroed arena is an empty one.
struct arena {
    arena_chunk* last_chunk = nullptr;
    char* next_free = nullptr;
    char* chunk_end = nullptr;
};

// Failure to get memory ends the run with `what` as a "Memory error: ..."
// message.
void* arena_alloc(arena& a, std::size_t size, std::size_t align, const char* what);
// Gives every chunk back; the arena is empty again.
void arena_release(arena& a);

}  // namespace kalo
