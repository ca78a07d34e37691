// The parse stack across its block boundaries, and its misuse.
#include <gtest/gtest.h>

#include <vector>

#include "common/fatal.h"
#include "parse/parse.h"
#include "parse/parse_testing.h"

namespace kalo {
namespace {

// A heap for the stack's pieces that gives `pieces_allowed` more (none
// when it is 0; any number when it is negative) and then refuses.
long pieces_allowed = -1;
stack_piece* limited_piece() {
    if (pieces_allowed == 0) {
        return nullptr;
    }
    if (pieces_allowed > 0) {
        pieces_allowed--;
    }
    return heap_piece();
}

class StackTest : public ::testing::Test {
protected:
    void SetUp() override {
        pieces_allowed = -1;
        stack_use_pieces(limited_piece);
        stack_init(st);
    }
    void TearDown() override {
        stack_release(st);
        stack_use_pieces(nullptr);
    }

    parse_stack st;

    static stack_item item(int i) {
        static char anchor[256];
        return stack_item{static_cast<int16_t>(i), static_cast<int16_t>(-i), 0, anchor + i % 256};
    }

    static void expect_item(const stack_item& got, int i) {
        stack_item want = item(i);
        EXPECT_EQ(got.state, want.state);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.tree, want.tree);
    }
};

TEST_F(StackTest, EmptyStackRefusesPopAndPeek) {
    EXPECT_TRUE(stack_empty(st));
    try {
        stack_pop(st);
        FAIL() << "pop on an empty stack returned";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Internal error: popping empty stack.");
        EXPECT_EQ(e.status, 3);
    }
    try {
        stack_peek(st);
        FAIL() << "peek on an empty stack returned";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Internal error: evaluating empty stack.");
        EXPECT_EQ(e.status, 3);
    }
}

TEST_F(StackTest, OnePushOnePop) {
    stack_push(st, item(7));
    EXPECT_FALSE(stack_empty(st));
    expect_item(stack_peek(st), 7);
    expect_item(stack_pop(st), 7);
    EXPECT_TRUE(stack_empty(st));
}

TEST_F(StackTest, SixtyFourthPushTakesTheSecondBlock) {
    stack_block* first = st.current_block;
    long before = stack_blocks_taken(st);
    for (int i = 0; i < 63; i++) {
        stack_push(st, item(i));
    }
    EXPECT_EQ(stack_blocks_taken(st), before);
    stack_push(st, item(63));
    EXPECT_EQ(stack_blocks_taken(st), before + 1);
    EXPECT_NE(st.current_block, first);
    EXPECT_EQ(st.current_block->prev, first);
    EXPECT_EQ(st.fill, 0);
    EXPECT_FALSE(stack_empty(st));
    expect_item(stack_peek(st), 63);

    // Back into the first block; the second stays as the spare and is reused.
    stack_block* second = st.current_block;
    expect_item(stack_pop(st), 63);
    EXPECT_EQ(st.current_block, first);
    EXPECT_EQ(st.fill, 63);
    EXPECT_EQ(first->next, second);
    stack_push(st, item(63));
    EXPECT_EQ(st.current_block, second);
    EXPECT_EQ(stack_blocks_taken(st), before + 1);
}

TEST_F(StackTest, HundredTwentyEightPushesAndSixtyFivePops) {
    stack_block* first = st.current_block;
    for (int i = 0; i < 128; i++) {
        stack_push(st, item(i));
    }
    stack_block* third = st.current_block;
    EXPECT_EQ(st.fill, 0);
    EXPECT_EQ(third->prev->prev, first);
    for (int i = 127; i >= 63; i--) {
        expect_item(stack_pop(st), i);
    }
    // The 65th pop freed the third block and left the second as the spare.
    EXPECT_EQ(st.current_block, first);
    EXPECT_EQ(st.fill, 63);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    for (int i = 62; i >= 0; i--) {
        expect_item(stack_pop(st), i);
    }
    EXPECT_TRUE(stack_empty(st));
}

// Equal items with no tree are counted in one, four at most: runs of them,
// broken by items with trees and by other operators, across block
// boundaries, come back in order, and take a quarter of the blocks.
TEST_F(StackTest, RunsOfEqualOperatorItems) {
    auto op = [](int16_t state) { return stack_item{state, sub_t, 0, nullptr}; };
    std::vector<stack_item> pushed;
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 301; i++) {
            pushed.push_back(op(5));
        }
        pushed.push_back(item(round));
        pushed.push_back(op(10));
        pushed.push_back(op(5));
    }
    long before = stack_blocks_taken(st);
    for (const stack_item& it : pushed) {
        stack_push(st, it);
    }
    EXPECT_LE(stack_blocks_taken(st) - before, static_cast<long>(pushed.size() / 4 / block_items + 2));
    EXPECT_EQ(stack_peek(st).state, 5);
    EXPECT_EQ(stack_peek(st).repeat, 0u);
    for (std::size_t i = pushed.size(); i-- > 0;) {
        SCOPED_TRACE(::testing::Message() << "item " << i);
        stack_item got = stack_pop(st);
        EXPECT_EQ(got.state, pushed[i].state);
        EXPECT_EQ(got.value, pushed[i].value);
        EXPECT_EQ(got.tree, pushed[i].tree);
        EXPECT_EQ(got.repeat, 0u);
    }
    EXPECT_TRUE(stack_empty(st));
}

// Blocks given back are taken again before the heap is asked for more.
// With every block of the first piece once in use and the heap then
// refusing, the stack grows back as deep over the same blocks.  A piece left
// empty is kept as the spare and taken again: after two pieces more were
// taken and given back, a heap that refuses lets the stack grow through the
// spare, and "Memory error: stack allocation." comes only at the third.
TEST_F(StackTest, GivenBackBlocksAreTakenAgainBeforeTheHeap) {
    const int piece_depth = blocks_per_piece * block_items;
    const int deepest = piece_depth - block_items;  // the last block of the piece current, empty
    for (int i = 0; i < deepest; i++) {
        stack_push(st, item(i));
    }
    EXPECT_EQ(stack_blocks_taken(st), blocks_per_piece);
    std::vector<stack_block*> blocks;
    for (stack_block* b = st.current_block; b != nullptr; b = b->prev) {
        blocks.push_back(b);
    }
    for (int i = deepest - 1; i >= 10; i--) {
        expect_item(stack_pop(st), i);
    }
    pieces_allowed = 0;
    for (int i = 10; i < deepest; i++) {
        stack_push(st, item(i));
    }
    std::vector<stack_block*> again;
    for (stack_block* b = st.current_block; b != nullptr; b = b->prev) {
        again.push_back(b);
    }
    EXPECT_EQ(again, blocks);

    pieces_allowed = 2;
    for (int i = deepest; i < 2 * piece_depth + 1; i++) {  // one block into a third piece
        stack_push(st, item(i));
    }
    EXPECT_EQ(pieces_allowed, 0);
    // Two pieces full, and in the third the block that holds the last item.
    EXPECT_EQ(stack_blocks_taken(st), 2 * blocks_per_piece + 1);
    for (int i = 2 * piece_depth; i >= 10; i--) {
        expect_item(stack_pop(st), i);
        if (HasFailure()) {
            return;
        }
    }
    int depth = 10;
    try {
        for (; depth < 3 * piece_depth; depth++) {
            stack_push(st, item(depth));
        }
        FAIL() << "a block past the heap's refusal was taken";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Memory error: stack allocation.");
        EXPECT_EQ(e.status, 2);
    }
    EXPECT_EQ(depth, 2 * piece_depth - 1);  // the push that fills the second piece's last block
}

TEST(StackMemory, FirstBlockRefused) {
    parse_stack st;
    pieces_allowed = 0;
    stack_use_pieces(limited_piece);
    try {
        stack_init(st);
        FAIL() << "the first block was taken from a refusing heap";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Memory error: stack initialization.");
        EXPECT_EQ(e.status, 2);
    }
    stack_use_pieces(nullptr);
    stack_release(st);
}

}  // namespace
}  // namespace kalo
