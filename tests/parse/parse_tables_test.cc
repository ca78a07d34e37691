// Lookups in the parse tables, and the row indexes built over them.
#include <gtest/gtest.h>

#include "parse/parse.h"

namespace kalo {
namespace {

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_action_rows();
        build_goto_rows();
        shift_state = 0;
        reduce_rule = 0;
    }
};

TEST_F(TablesTest, RowIndexes) {
    EXPECT_EQ(action_rows[0], 0);
    EXPECT_EQ(action_rows[1], 4);
    EXPECT_EQ(action_rows[18], 56);
    EXPECT_EQ(action_rows[19], unset_row);
    EXPECT_EQ(goto_rows[0], 0);
    EXPECT_EQ(goto_rows[2], 3);
    EXPECT_EQ(goto_rows[11], 11);
    for (int s : {1, 3, 6, 7, 12, 13, 14, 15, 16, 17, 18}) {
        EXPECT_EQ(goto_rows[s], unset_row) << "state " << s;
    }
}

TEST_F(TablesTest, ActionLookups) {
    struct row {
        int16_t state, symbol, kind, shift, reduce;
    };
    const row rows[] = {
        {3, num_t, error_kind, 0, 0},
        {14, num_t, reduce_kind, 0, 3},
        {14, mulop, shift_kind, 11, 0},
        {1, no_t, accept_kind, 0, 0},
        {1, num_t, error_kind, 0, 0},
        {12, right_t, shift_kind, 18, 0},
        {2, no_t, reduce_kind, 0, 2},
        {0, relop, error_kind, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << r.state << " symbol " << r.symbol);
        shift_state = 0;
        reduce_rule = 0;
        EXPECT_EQ(action_lookup(r.state, r.symbol), r.kind);
        EXPECT_EQ(shift_state, r.shift);
        EXPECT_EQ(reduce_rule, r.reduce);
    }
}

TEST_F(TablesTest, ShiftLeavesTheRuleAndReduceTheState) {
    action_lookup(14, num_t);  // reduce 3
    action_lookup(14, mulop);  // shift 11
    EXPECT_EQ(reduce_rule, 3);
    EXPECT_EQ(shift_state, 11);
    action_lookup(6, add_t);  // reduce 9
    EXPECT_EQ(shift_state, 11);
    EXPECT_EQ(reduce_rule, 9);
}

TEST_F(TablesTest, GotoLookups) {
    EXPECT_EQ(goto_lookup(2, boolean), 2);
    EXPECT_EQ(goto_lookup(11, expr), 17);
    EXPECT_EQ(goto_lookup(0, program), 1);
    EXPECT_EQ(goto_lookup(0, expr), 3);
}

TEST_F(TablesTest, GotoFailures) {
    struct row {
        int16_t state, symbol;
    };
    // 11 runs onto the terminating record, 4 onto the row of state 5, and
    // the others have no goto row at all.
    const row rows[] = {{11, boolean}, {4, boolean}, {1, expr}, {18, expr}, {55, expr}};
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << r.state);
        try {
            goto_lookup(r.state, r.symbol);
            ADD_FAILURE() << "goto_lookup returned";
        } catch (const fatal_error& e) {
            EXPECT_STREQ(e.message, "Internal error: goto table failure.");
            EXPECT_EQ(e.status, 3);
        }
    }
}

TEST_F(TablesTest, ActionLookupInAStateWithoutRowIsAnInternalError) {
    try {
        action_lookup(19, num_t);
        FAIL() << "action_lookup returned";
    } catch (const fatal_error& e) {
        EXPECT_EQ(e.status, 3);
    }
}

}  // namespace
}  // namespace kalo
