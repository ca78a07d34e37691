// The parse stack across its block boundaries, and its misuse.
#include <gtest/gtest.h>

#include "parse/parse.h"

namespace kalo {
namespace {

class StackTest : public ::testing::Test {
protected:
    void SetUp() override {
        stack_release();
        stack_init();
    }
    void TearDown() override { stack_release(); }

    static stack_item item(int i) {
        static char anchor[256];
        return stack_item{static_cast<int16_t>(i), static_cast<int16_t>(-i), anchor + i % 256};
    }

    static void expect_item(const stack_item& got, int i) {
        stack_item want = item(i);
        EXPECT_EQ(got.state, want.state);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.tree, want.tree);
    }
};

TEST_F(StackTest, EmptyStackRefusesPopAndPeek) {
    EXPECT_TRUE(stack_empty());
    try {
        stack_pop();
        FAIL() << "pop on an empty stack returned";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Internal error: popping empty stack.");
        EXPECT_EQ(e.status, 3);
    }
    try {
        stack_peek();
        FAIL() << "peek on an empty stack returned";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "Internal error: evaluating empty stack.");
        EXPECT_EQ(e.status, 3);
    }
}

TEST_F(StackTest, OnePushOnePop) {
    stack_push(item(7));
    EXPECT_FALSE(stack_empty());
    expect_item(stack_peek(), 7);
    expect_item(stack_pop(), 7);
    EXPECT_TRUE(stack_empty());
}

TEST_F(StackTest, SixtyFourthPushTakesTheSecondBlock) {
    stack_block* first = parse_stack.current_block;
    long before = stack_allocations();
    for (int i = 0; i < 63; i++) {
        stack_push(item(i));
    }
    EXPECT_EQ(stack_allocations(), before);
    stack_push(item(63));
    EXPECT_EQ(stack_allocations(), before + 1);
    EXPECT_NE(parse_stack.current_block, first);
    EXPECT_EQ(parse_stack.current_block->prev, first);
    EXPECT_EQ(parse_stack.fill, 0);
    EXPECT_FALSE(stack_empty());
    expect_item(stack_peek(), 63);

    // Back into the first block; the second stays as the spare and is reused.
    stack_block* second = parse_stack.current_block;
    expect_item(stack_pop(), 63);
    EXPECT_EQ(parse_stack.current_block, first);
    EXPECT_EQ(parse_stack.fill, 63);
    EXPECT_EQ(first->next, second);
    stack_push(item(63));
    EXPECT_EQ(parse_stack.current_block, second);
    EXPECT_EQ(stack_allocations(), before + 1);
}

TEST_F(StackTest, HundredTwentyEightPushesAndSixtyFivePops) {
    stack_block* first = parse_stack.current_block;
    for (int i = 0; i < 128; i++) {
        stack_push(item(i));
    }
    stack_block* third = parse_stack.current_block;
    EXPECT_EQ(parse_stack.fill, 0);
    EXPECT_EQ(third->prev->prev, first);
    for (int i = 127; i >= 63; i--) {
        expect_item(stack_pop(), i);
    }
    // The 65th pop freed the third block and left the second as the spare.
    EXPECT_EQ(parse_stack.current_block, first);
    EXPECT_EQ(parse_stack.fill, 63);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    for (int i = 62; i >= 0; i--) {
        expect_item(stack_pop(), i);
    }
    EXPECT_TRUE(stack_empty());
}

}  // namespace
}  // namespace kalo
