// A tree node's own fields: a leaf's word kept in place or by its address,
// and the links that name operands before and after the node.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/tree_testing.h"

namespace kalo {
namespace {

// Every length comes back whole, at both sides of the longest word kept in
// place; a word kept in place has zero bytes behind it up to the links'
// end (the compiler and the printer read all eight at once), whatever the
// node held before.
TEST(Nodes, WordsOfEveryLengthComeBack) {
    for (std::size_t length : {std::size_t{1}, std::size_t{4}, word_in_place - 1, word_in_place,
                               word_in_place + 1, std::size_t{64}, std::size_t{65535}}) {
        std::string text(length, 'A');
        for (std::size_t i = 0; i < length; i++) {
            text[i] = static_cast<char>('A' + i % 26);
        }
        expr_node n;
        std::memset(&n, 0xFF, sizeof n);
        set_word(n, text.data(), text.size());
        ASSERT_EQ(n.length, length);
        EXPECT_EQ(std::string(n.word(), n.length), text) << "length " << length;
        if (length <= word_in_place) {
            const char* in_place = n.word();
            for (std::size_t i = length; i < word_in_place; i++) {
                EXPECT_EQ(in_place[i], '\0') << "length " << length << ", byte " << i;
            }
        } else {
            EXPECT_EQ(n.word(), text.data()) << "a long word is kept where it lies";
        }
    }
}

// A link names an operand before or after the node, near or far, and the
// node finds it again.
TEST(Nodes, LinksNameOperandsOnBothSides) {
    std::vector<expr_node> nodes(1 << 20);
    const std::size_t middle = nodes.size() / 2;
    for (std::size_t left : {std::size_t{0}, middle - 1, middle + 1}) {
        for (std::size_t right : {middle + 1, nodes.size() - 1, std::size_t{3}}) {
            expr_node& n = nodes[middle];
            ASSERT_TRUE(set_left(n, &nodes[left]));
            ASSERT_TRUE(set_right(n, &nodes[right]));
            EXPECT_EQ(n.left(), &nodes[left]);
            EXPECT_EQ(n.right(), &nodes[right]);
        }
    }
}

}  // namespace
}  // namespace kalo
