// The run arena: a bump allocator over large chunks for the texts of number
// words and the tree nodes, which all live until the run ends.  One chunk
// serves thousands of nodes, so a long puzzle costs few calls to malloc and
// no per-object header.
#include "common/arena.h"

#include <cstdint>
#include <cstdlib>

#include "common/fatal.h"

namespace kalo {

struct arena_chunk {
    arena_chunk* prev;
    std::size_t size;
};

namespace {

constexpr std::size_t chunk_payload = std::size_t{1} << 20;

char* align_up(char* p, std::size_t align) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v = (v + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    return reinterpret_cast<char*>(v);
}

}  // namespace

void* arena_alloc(arena& a, std::size_t size, std::size_t align, const char* what) {
    char* p = a.next_free != nullptr ? align_up(a.next_free, align) : nullptr;
    if (p == nullptr || size > static_cast<std::size_t>(a.chunk_end - p)) {
        std::size_t payload = size + align > chunk_payload ? size + align : chunk_payload;
        void* raw = std::malloc(sizeof(arena_chunk) + payload);
        if (raw == nullptr) {
            fatal(what, 2);
        }
        auto* c = static_cast<arena_chunk*>(raw);
        c->prev = a.last_chunk;
        c->size = payload;
        a.last_chunk = c;
        a.next_free = reinterpret_cast<char*>(c + 1);
        a.chunk_end = a.next_free + payload;
        p = align_up(a.next_free, align);
    }
    a.next_free = p + size;
    return p;
}

void arena_release(arena& a) {
    while (a.last_chunk != nullptr) {
        arena_chunk* prev = a.last_chunk->prev;
        std::free(a.last_chunk);
        a.last_chunk = prev;
    }
    a.next_free = nullptr;
    a.chunk_end = nullptr;
}

}  // namespace kalo
