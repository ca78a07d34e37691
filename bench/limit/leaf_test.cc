// The walk with one condition compiled ahead of time: ABCDE+FGHIJ<0 as a
// weight per slot, summed in wrapping 32-bit arithmetic and tested at each
// of the 3,628,800 leaves.  Prints the closing line KALO would.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "solve/report_format.h"
#include "walk.h"

namespace {

constexpr uint32_t weights[10] = {10000, 1000, 100, 10, 1, 10000, 1000, 100, 10, 1};

// The weighted sum of the slots, written out term by term.
template <std::size_t... k>
uint32_t weighted_sum(std::index_sequence<k...>) {
    return ((weights[k] * static_cast<uint32_t>(limit::slots[k])) + ...);
}

}  // namespace

int main() {
    long solutions = 0;
    auto visit = [](int) { return true; };
    auto leaf = [&] {
        uint32_t sum = weighted_sum(std::make_index_sequence<10>{});
        if (static_cast<int32_t>(sum) < 0) {
            solutions++;
        }
    };
    limit::walk<10>(visit, leaf);
    std::fputs((solutions ? kalo::closing_found : kalo::closing_none).data(), stdout);
    return 0;
}
