// The run arena: a bump allocator over large chunks for the texts of number
// words and the tree nodes, which all live until the run ends.  One chunk
// serves thousands of nodes, so a long puzzle costs few calls to malloc and
// no per-object header.
#include <cstdlib>

#include "common/common.h"

namespace kalo {
namespace {

struct chunk {
    chunk* prev;
    std::size_t size;
};

constexpr std::size_t chunk_payload = std::size_t{1} << 20;

chunk* last_chunk = nullptr;
char* next_free = nullptr;
char* chunk_end = nullptr;
std::size_t total_bytes = 0;

char* align_up(char* p, std::size_t align) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v = (v + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    return reinterpret_cast<char*>(v);
}

}  // namespace

void* arena_alloc(std::size_t size, std::size_t align, const char* what) {
    char* p = next_free != nullptr ? align_up(next_free, align) : nullptr;
    if (p == nullptr || size > static_cast<std::size_t>(chunk_end - p)) {
        std::size_t payload = size + align > chunk_payload ? size + align : chunk_payload;
        void* raw = std::malloc(sizeof(chunk) + payload);
        if (raw == nullptr) {
            fatal(what, 2);
        }
        auto* c = static_cast<chunk*>(raw);
        c->prev = last_chunk;
        c->size = payload;
        last_chunk = c;
        next_free = reinterpret_cast<char*>(c + 1);
        chunk_end = next_free + payload;
        total_bytes += sizeof(chunk) + payload;
        p = align_up(next_free, align);
    }
    next_free = p + size;
    return p;
}

void arena_release() {
    while (last_chunk != nullptr) {
        chunk* prev = last_chunk->prev;
        std::free(last_chunk);
        last_chunk = prev;
    }
    next_free = nullptr;
    chunk_end = nullptr;
    total_bytes = 0;
}

std::size_t arena_bytes() {
    return total_bytes;
}

}  // namespace kalo
