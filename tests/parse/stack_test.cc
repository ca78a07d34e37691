// The parse stack across its block boundaries, and its misuse.
#include <gtest/gtest.h>

#include "common/fatal.h"
#include "parse/parse.h"

namespace kalo {
namespace {

class StackTest : public ::testing::Test {
protected:
    void SetUp() override { stack_init(st); }
    void TearDown() override { stack_release(st); }

    parse_stack st;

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
    long before = st.allocations;
    for (int i = 0; i < 63; i++) {
        stack_push(st, item(i));
    }
    EXPECT_EQ(st.allocations, before);
    stack_push(st, item(63));
    EXPECT_EQ(st.allocations, before + 1);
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
    EXPECT_EQ(st.allocations, before + 1);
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

}  // namespace
}  // namespace kalo
