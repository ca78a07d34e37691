// What only the tests and the fuzz targets use of the tree nodes: linking
// operands and setting a leaf's word by hand, where the parser builds its
// nodes in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/tree.h"

namespace kalo {

// Links `operand` to link `k` of `n` (0 left, 1 right); false when it lies
// too far away to be named (8 GB or more).
inline bool set_link(expr_node& n, int k, const expr_node* operand) {
    // Subtracted unsigned, which wraps (see expr_node::linked).
    const auto d = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(operand) -
                                              reinterpret_cast<std::uintptr_t>(&n));
    if (d % 4 != 0 || !expr_node::fits_link(d / 4)) {
        return false;
    }
    n.link[k] = static_cast<int32_t>(d / 4);
    return true;
}

inline bool set_left(expr_node& n, const expr_node* operand) {
    return set_link(n, 0, operand);
}

inline bool set_right(expr_node& n, const expr_node* operand) {
    return set_link(n, 1, operand);
}

// Makes the leaf's word `text`: a short one is copied, with zero bytes
// after it (so its 8 bytes may be read at once), a longer one (which must
// outlive the node) kept by its address.
inline void set_word(expr_node& n, const char* text, std::size_t length) {
    n.length = static_cast<uint16_t>(length);
    if (length <= word_in_place) {
        std::memset(n.link, 0, sizeof n.link);
        std::memcpy(n.link, text, length);
    } else {
        std::memcpy(n.link, &text, sizeof text);
    }
}

}  // namespace kalo
