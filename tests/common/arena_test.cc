// The run arena: where its allocations begin and that they stay apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/arena.h"

namespace kalo {
namespace {

// Every allocation begins on one of the arena's 4-byte units whatever was
// asked before it (texts of any length at any alignment, nodes taken with
// no pad worked out), at the alignment asked, and lies apart from every
// other, across the ends of several chunks.
TEST(Arena, AllocationsOnUnitsAndApartAcrossChunks) {
    struct piece {
        unsigned char* at;
        std::size_t size;
        unsigned char mark;
    };
    arena a;
    std::vector<piece> pieces;
    std::srand(1806);
    std::size_t total = 0;
    for (int i = 0; total < (std::size_t{6} << 20); i++) {
        std::size_t size = 12;
        std::size_t align = arena_unit;
        void* p = nullptr;
        if (std::rand() % 3 == 0) {
            p = arena_alloc_units(a, size, "Memory error: test.");
        } else {
            size = 1 + static_cast<std::size_t>(std::rand() % 40);
            align = std::size_t{1} << (std::rand() % 5);
            p = arena_alloc(a, size, align, "Memory error: test.");
        }
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        ASSERT_EQ(address % arena_unit, 0u) << "allocation " << i;
        ASSERT_EQ(address % align, 0u) << "allocation " << i;
        const auto mark = static_cast<unsigned char>(1 + i % 251);
        std::memset(p, mark, size);
        pieces.push_back(piece{static_cast<unsigned char*>(p), size, mark});
        total += size;
    }
    for (const piece& q : pieces) {
        for (std::size_t k = 0; k < q.size; k++) {
            ASSERT_EQ(q.at[k], q.mark);
        }
    }
    arena_release(a);
    EXPECT_EQ(a.next_free, nullptr);
}

}  // namespace
}  // namespace kalo
