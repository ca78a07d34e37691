// The parse tables against the grammar's LR automaton written out here by
// hand, every state on every column; and lookups that fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/fatal.h"
#include "parse/parse.h"

namespace kalo {
namespace {

// The columns the driver looks up: the end, the tokens the grammar names,
// and the classes that stand for "*", "/", "%" and the six relations.
constexpr int16_t columns[] = {no_t, num_t, add_t, sub_t, mulop, left_t, right_t, relop};
constexpr int state_count = 19;

// The intended automaton of
//   program -> boolean program | boolean
//   boolean -> expr relop expr
//   expr -> expr + expr | expr - expr | expr mulop expr | ( expr ) | - expr | num
// with mulop over + and -, all left associative, prefix minus binding
// tightest.  "sN" shifts to state N, "rN" reduces rule N, "acc" accepts,
// "." is an error.  A state that reduces on every column it does not shift
// on reduces there without looking (a default reduction).
//   end    num    +      -      mulop  (      )      relop
const char* const intended_action[state_count][8] = {
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 0: start
    {"acc", ".",   ".",   ".",   ".",   ".",   ".",   "."},    // 1: program
    {"r2",  "s6",  "r2",  "s5",  "r2",  "s4",  "r2",  "r2"},   // 2: boolean
    {".",   ".",   "s9",  "s10", "s11", ".",   ".",   "s8"},   // 3: expr (left side)
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 4: (
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 5: prefix -
    {"r9",  "r9",  "r9",  "r9",  "r9",  "r9",  "r9",  "r9"},   // 6: num
    {"r1",  "r1",  "r1",  "r1",  "r1",  "r1",  "r1",  "r1"},   // 7: boolean program
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 8: expr relop
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 9: expr +
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 10: expr - (binary)
    {".",   "s6",  ".",   "s5",  ".",   "s4",  ".",   "."},    // 11: expr mulop
    {".",   ".",   "s9",  "s10", "s11", ".",   "s18", "."},    // 12: ( expr
    {"r8",  "r8",  "r8",  "r8",  "r8",  "r8",  "r8",  "r8"},   // 13: - expr
    {"r3",  "r3",  "s9",  "s10", "s11", "r3",  "r3",  "r3"},   // 14: expr relop expr
    {"r4",  "r4",  "r4",  "r4",  "s11", "r4",  "r4",  "r4"},   // 15: expr + expr
    {"r5",  "r5",  "r5",  "r5",  "s11", "r5",  "r5",  "r5"},   // 16: expr - expr
    {"r6",  "r6",  "r6",  "r6",  "r6",  "r6",  "r6",  "r6"},   // 17: expr mulop expr
    {"r7",  "r7",  "r7",  "r7",  "r7",  "r7",  "r7",  "r7"},   // 18: ( expr )
};

// Goto targets on program, boolean and expr; -1 where there is none.
const int intended_goto[state_count][3] = {
    {1, 2, 3},   {-1, -1, -1}, {7, 2, 3},    {-1, -1, -1}, {-1, -1, 12},
    {-1, -1, 13}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 14}, {-1, -1, 15},
    {-1, -1, 16}, {-1, -1, 17}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
    {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
};

std::string shown(const action_record& r) {
    char text[16];
    switch (r.kind) {
    case shift_kind: std::snprintf(text, sizeof text, "s%d", r.argument); break;
    case reduce_kind: std::snprintf(text, sizeof text, "r%d", r.argument); break;
    case accept_kind: std::snprintf(text, sizeof text, "acc"); break;
    default: std::snprintf(text, sizeof text, "."); break;
    }
    return text;
}

TEST(Tables, EveryActionOfEveryState) {
    for (int s = 0; s < state_count; s++) {
        for (int c = 0; c < 8; c++) {
            SCOPED_TRACE(::testing::Message() << "state " << s << " column " << columns[c]);
            EXPECT_EQ(shown(action_lookup(static_cast<int16_t>(s), columns[c])), intended_action[s][c]);
        }
    }
}

// A code outside the grammar finds a state's last record, the one for any
// other symbol: its default reduction, or an error (never the accept that
// only the end may bring).
TEST(Tables, ACodeOutsideTheGrammarTakesTheStateDefault) {
    for (int s = 0; s < state_count; s++) {
        std::string want = intended_action[s][0] == std::string("acc") ? "." : intended_action[s][0];
        for (int16_t code : {int16_t{-1}, int16_t{grammar_symbol_count}, int16_t{INT16_MAX}}) {
            SCOPED_TRACE(::testing::Message() << "state " << s << " code " << code);
            EXPECT_EQ(shown(action_lookup(static_cast<int16_t>(s), code)), want);
        }
    }
}

TEST(Tables, EveryGotoOfEveryState) {
    const int16_t nonterminals[] = {program, boolean, expr};
    for (int s = 0; s < state_count; s++) {
        for (int n = 0; n < 3; n++) {
            SCOPED_TRACE(::testing::Message() << "state " << s << " nonterminal " << nonterminals[n]);
            int want = intended_goto[s][n];
            if (want >= 0) {
                EXPECT_EQ(goto_lookup(static_cast<int16_t>(s), nonterminals[n]), want);
            } else {
                EXPECT_THROW(goto_lookup(static_cast<int16_t>(s), nonterminals[n]), fatal_error);
            }
        }
    }
}

TEST(Tables, RulesMatchTheGrammar) {
    const rule_record want[rule_count] = {
        {0, program}, {2, program}, {1, program}, {3, boolean}, {3, expr},
        {3, expr},    {3, expr},    {3, expr},    {2, expr},    {1, expr},
    };
    for (int r = 0; r < rule_count; r++) {
        SCOPED_TRACE(::testing::Message() << "rule " << r);
        EXPECT_EQ(rule_table[r].length, want[r].length);
        EXPECT_EQ(rule_table[r].lhs, want[r].lhs);
    }
}

TEST(Tables, GotoFailures) {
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

TEST(Tables, ActionLookupInAStateWithoutRowIsAnInternalError) {
    for (int16_t state : {int16_t{19}, int16_t{-1}, int16_t{row_slots}}) {
        try {
            action_lookup(state, num_t);
            ADD_FAILURE() << "action_lookup returned for state " << state;
        } catch (const fatal_error& e) {
            EXPECT_STREQ(e.message, "Internal error: action table failure.");
            EXPECT_EQ(e.status, 3);
        }
    }
}

}  // namespace
}  // namespace kalo
