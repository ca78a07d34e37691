// The bare depth-first walk over ten digit slots, as KALO's search does it:
// at depth d the free digits sit in slots d..9 in ascending order, and each
// one in turn is rotated into slot d, searched below, and rotated back.
// The depth is a template argument, so every level is its own loop with
// known bounds; the visit hook runs at every node and may cut it off, and
// nothing else happens per node.
#pragma once

#include <cstdint>

namespace limit {

inline int16_t slots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// visit(depth) returns false to prune the node; leaf() runs at depth n.
template <int n, int depth = 0, class Visit, class Leaf>
void walk(Visit& visit, Leaf& leaf) {
    if (!visit(depth)) {
        return;
    }
    if constexpr (depth == n) {
        leaf();
    } else {
        for (int s = depth; s < 10; s++) {
            int16_t held = slots[s];  // rotate right: slot s into slot depth
            for (int k = s; k > depth; k--) {
                slots[k] = slots[k - 1];
            }
            slots[depth] = held;
            walk<n, depth + 1>(visit, leaf);
            held = slots[depth];  // rotate back
            for (int k = depth; k < s; k++) {
                slots[k] = slots[k + 1];
            }
            slots[s] = held;
        }
    }
}

}  // namespace limit
