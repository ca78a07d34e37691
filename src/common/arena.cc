// The run arena: a bump allocator over large chunks for the texts of number
// words and the tree nodes, which all live until the run ends.  One chunk
// serves thousands of nodes, so a long puzzle costs few mappings and no
// per-object header.
#include "common/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>


namespace kalo {

struct arena_chunk {
    arena_chunk* prev;
    std::size_t size;
};

namespace {

// Chunks double from 1 MB up to 32 MB, so a large puzzle takes few of
// them; one of 2 MB or more is aligned to 2 MB and asked to be backed by
// huge pages, which takes the kernel one fault for 2 MB where it would
// take 512.  Pages are touched only as the chunk fills, so the memory a
// run holds is what it uses, to within a huge page.  Every chunk is mapped
// on its own, where the system places mappings: mostly near each other,
// but a host that maps gigabytes between two of them, or between a kept
// first chunk and the ones after it, puts them further apart than a tree's
// link reaches (8 GB), and the parser then links through a bridge.
constexpr std::size_t first_chunk = std::size_t{1} << 20;
constexpr std::size_t largest_chunk = std::size_t{32} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

char* align_up(char* p, std::size_t align) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v = (v + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    return reinterpret_cast<char*>(v);
}

// A first chunk given back by a run, kept for the next run of the process
// (tests, benchmarks and fuzzing run many): a small puzzle then maps
// nothing and touches no new page.
std::atomic<arena_chunk*> spare{nullptr};

// `bytes` of memory; null when there is none.
void* new_chunk(std::size_t bytes) {
    if (bytes == first_chunk) {
        if (arena_chunk* kept = spare.exchange(nullptr)) {
            return kept;
        }
    }
    std::size_t slack = bytes >= huge_page ? huge_page : 0;
    void* mapped = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    if (slack == 0) {
        return mapped;
    }
    // Keep the 2 MB-aligned part; give back what lies before and after it.
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    char* start = static_cast<char*>(mapped);
    char* end = align_up(start + bytes + slack, page);
    char* chunk = align_up(start, huge_page);
    char* chunk_end = align_up(chunk + bytes, page);
    if (chunk != start) {
        munmap(start, static_cast<std::size_t>(chunk - start));
    }
    if (end != chunk_end) {
        munmap(chunk_end, static_cast<std::size_t>(end - chunk_end));
    }
#ifdef MADV_HUGEPAGE
    madvise(chunk, bytes, MADV_HUGEPAGE);  // only advice: without it the chunk is used as it is
#endif
    return chunk;
}

}  // namespace

void* arena_alloc_chunk(arena& a, std::size_t size, std::size_t align) {
    const std::size_t taken = arena_units(size);
    align = std::max(align, arena_unit);
    std::size_t grown = a.last_chunk == nullptr ? first_chunk
                                                : std::min(largest_chunk, 2 * (a.last_chunk->size + sizeof(arena_chunk)));
    std::size_t need = sizeof(arena_chunk) + taken + align;
    std::size_t bytes = std::max(grown, need);
    void* raw = new_chunk(bytes);
    if (raw == nullptr && bytes > need) {
        bytes = std::max(first_chunk, need);  // short of memory: only what this allocation needs
        raw = new_chunk(bytes);
    }
    if (raw == nullptr) {
        return nullptr;
    }
    auto* c = static_cast<arena_chunk*>(raw);
    c->prev = a.last_chunk;
    c->size = bytes - sizeof(arena_chunk);
    a.last_chunk = c;
    a.next_free = reinterpret_cast<char*>(c + 1);
    // Whole units to the end, so that a bump within the chunk stays on them.
    a.chunk_end = a.next_free + (c->size & ~(arena_unit - 1));
    char* p = align_up(a.next_free, align);
    a.next_free = p + taken;
    return p;
}

void arena_release(arena& a) {
    while (a.last_chunk != nullptr) {
        arena_chunk* prev = a.last_chunk->prev;
        arena_chunk* c = a.last_chunk;
        if (c->size + sizeof(arena_chunk) == first_chunk) {
            c = spare.exchange(c);
        }
        if (c != nullptr) {
            munmap(c, c->size + sizeof(arena_chunk));
        }
        a.last_chunk = prev;
    }
    a.next_free = nullptr;
    a.chunk_end = nullptr;
}

}  // namespace kalo
