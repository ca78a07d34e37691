// The parse tables against the grammar file they are made from: over every
// token string up to a length they refuse the same token, accept the same
// strings and reduce the same rules as a reading of the grammar by
// precedence climbing; the rules are the file's; a few known rows; and
// lookups that fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fatal.h"
#include "grammar_file.h"
#include "parse/parse.h"

namespace kalo {
namespace {

const grammar::grammar& the_grammar() {
    static const grammar::grammar g = grammar::read_grammar_file(KALO_SOURCE_DIR "/src/parse/grammar.txt");
    return g;
}

// ---- The grammar read as an operator grammar --------------------------------
//
// A second reading of the grammar file, by another method than the tables':
// precedence climbing over the shapes its rules have.  A program is one or
// more conditions; a condition is an expression, a relation and an
// expression; an expression is a word, a group, a prefix operator over an
// operand, or two expressions around a binary operator; the levels are the
// file's.  It takes the longest expression it can, as the levels say, and
// gives the rules it completes in the order the tables reduce them.

struct operator_grammar {
    int expression = -1, condition = -1, program_symbol = -1;
    int relation_level = -1;
    struct binary {
        int token, rule, level;
    };
    std::vector<binary> binaries;
    struct prefix {
        int token, rule, level;
    };
    std::vector<prefix> prefixes;
    std::vector<std::pair<int, int>> words;  // token, rule
    struct group {
        int open, close, rule;
    };
    std::vector<group> groups;
    std::vector<int> relations;  // tokens
    int relation_rule = -1, more_rule = -1, one_rule = -1;
};

operator_grammar read_operator_grammar(const grammar::grammar& g) {
    operator_grammar o;
    o.program_symbol = g.rules[0].rhs[0];
    for (std::size_t r = 1; r < g.rules.size(); r++) {
        const auto& rule = g.rules[r];
        const auto& x = rule.rhs;
        int ri = static_cast<int>(r);
        auto t = [&](std::size_t i) { return g.is_terminal(x[i]); };
        if (rule.lhs == o.program_symbol) {
            (x.size() == 2 ? o.more_rule : o.one_rule) = ri;
            o.condition = x[0];
        } else if (x.size() == 3 && !t(0) && t(1) && !t(2) && x[0] == x[2] && rule.lhs != x[0]) {
            o.relation_rule = ri;
            o.expression = x[0];
            o.relations.push_back(x[1]);
            o.relation_level = g.level[static_cast<std::size_t>(x[1])];
        } else if (x.size() == 3 && !t(0) && t(1) && !t(2)) {
            o.binaries.push_back({x[1], ri, rule.prec_level});
        } else if (x.size() == 3 && t(0) && !t(1) && t(2)) {
            o.groups.push_back({x[0], x[2], ri});
        } else if (x.size() == 2 && t(0) && !t(1)) {
            o.prefixes.push_back({x[0], ri, rule.prec_level});
        } else if (x.size() == 1 && t(0)) {
            o.words.emplace_back(x[0], ri);
        } else {
            ADD_FAILURE() << "rule " << rule.name << " has a shape this test does not read";
        }
    }
    return o;
}

// One parse of a token string (terminal indexes, the end being 0).
struct climber {
    const operator_grammar& o;
    const std::vector<int>& tokens;
    std::size_t at = 0;
    std::vector<int> rules;  // completed, in order
    bool failed = false;

    int next() const { return tokens[at]; }
    void fail() {
        if (!failed) {
            failed = true;
        }
    }
    bool starts_operand(int t) const {
        for (auto [w, r] : o.words) {
            if (w == t) return true;
        }
        for (const auto& p : o.prefixes) {
            if (p.token == t) return true;
        }
        for (const auto& gr : o.groups) {
            if (gr.open == t) return true;
        }
        return false;
    }
    void operand() {
        int t = next();
        for (auto [w, r] : o.words) {
            if (w == t) {
                at++;
                rules.push_back(r);
                return;
            }
        }
        for (const auto& gr : o.groups) {
            if (gr.open == t) {
                at++;
                expression(-1);
                if (failed) return;
                if (next() != gr.close) return fail();
                at++;
                rules.push_back(gr.rule);
                return;
            }
        }
        for (const auto& p : o.prefixes) {
            if (p.token == t) {
                at++;
                operand();
                // A prefix operator takes the operand and every binary
                // operator above its own level.
                climb(p.level + 1);
                if (failed) return;
                rules.push_back(p.rule);
                return;
            }
        }
        fail();
    }
    void climb(int min_level) {
        while (!failed) {
            const operator_grammar::binary* op = nullptr;
            for (const auto& b : o.binaries) {
                if (b.token == next() && b.level >= min_level) {
                    op = &b;
                }
            }
            if (op == nullptr) return;
            at++;
            operand();
            climb(op->level + 1);  // every level groups to the left
            if (failed) return;
            rules.push_back(op->rule);
        }
    }
    void expression(int min_level) {
        operand();
        climb(min_level);
    }
    void condition() {
        expression(o.relation_level + 1);
        if (failed) return;
        bool relation = false;
        for (int r : o.relations) {
            relation |= r == next();
        }
        if (!relation) return fail();
        at++;
        expression(o.relation_level + 1);
        if (failed) return;
        rules.push_back(o.relation_rule);
    }
    void program() {
        int conditions = 0;
        do {
            condition();
            conditions++;
        } while (!failed && starts_operand(next()));
        if (failed) return;
        if (next() != 0) return fail();
        rules.push_back(o.one_rule);
        for (int i = 1; i < conditions; i++) {
            rules.push_back(o.more_rule);
        }
    }
};

// ---- The tables as a recognizer -----------------------------------------------

// An LR run over the tables, which reduces before it looks at a token and
// stops at the first token it cannot take.
struct lr_run {
    std::vector<int16_t> states{0};
    std::vector<int> rules;
    bool failed = false;
    bool accepted = false;

    void take(int16_t column) {
        while (!failed && !accepted) {
            action_record a = action_lookup(states.back(), column);
            switch (a.kind) {
            case shift_kind:
                states.push_back(a.argument);
                return;
            case reduce_kind: {
                const rule_record& r = rule_table[a.argument];
                if (static_cast<int>(states.size()) <= r.length) {
                    ADD_FAILURE() << "rule " << a.argument << " pops past the bottom";
                    failed = true;
                    return;
                }
                states.resize(states.size() - static_cast<std::size_t>(r.length));
                states.push_back(goto_lookup(states.back(), r.lhs));
                rules.push_back(a.argument);
                break;
            }
            case accept_kind:
                accepted = true;
                return;
            default:
                failed = true;
                return;
            }
        }
    }
};

// Parses tokens[0 ..] and the end both ways; the same verdict, the same
// refused token, the same rules.  Returns where both refused (the size when
// both accepted).
std::size_t compare_parses(const grammar::grammar& g, const operator_grammar& o, std::vector<int> tokens) {
    std::string shown;
    for (int t : tokens) {
        shown += " " + g.terminals[static_cast<std::size_t>(t)];
    }
    SCOPED_TRACE("tokens:" + shown);
    tokens.push_back(0);
    climber c{o, tokens, 0, {}, false};
    c.program();
    lr_run run;
    std::size_t taken = 0;
    while (taken < tokens.size() && !run.failed && !run.accepted) {
        run.take(grammar_columns[tokens[taken++]]);
    }
    EXPECT_EQ(run.accepted, !c.failed);
    if (c.failed) {
        EXPECT_EQ(taken - 1, c.at) << "the tables refuse another token";
        return c.at;
    }
    EXPECT_EQ(run.rules, c.rules) << "the tables reduce other rules";
    return tokens.size();
}

// Every token string up to max_length, as a tree of prefixes: a prefix
// that both refuse inside it is not made longer (every longer string is
// refused at the same token).
TEST(Tables, ParseAsTheGrammarSaysEveryStringUpToTenTokens) {
    const grammar::grammar& g = the_grammar();
    const operator_grammar o = read_operator_grammar(g);
    const int columns = static_cast<int>(g.terminals.size());
    ASSERT_EQ(static_cast<std::size_t>(columns), std::size(grammar_columns));
    constexpr std::size_t max_length = 10;
    int accepted = 0;
    int refused = 0;
    std::vector<std::vector<int>> work{{}};
    while (!work.empty() && !::testing::Test::HasFailure()) {
        std::vector<int> tokens = std::move(work.back());
        work.pop_back();
        std::size_t stop = compare_parses(g, o, tokens);
        (stop > tokens.size() ? accepted : refused)++;
        if (stop < tokens.size() || tokens.size() == max_length) {
            continue;
        }
        for (int t = 1; t < columns; t++) {
            work.push_back(tokens);
            work.back().push_back(t);
        }
    }
    // Both kinds of string were met: a reading that refused everything
    // would agree with tables that refuse everything.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 10000);
}

TEST(Tables, RulesAreTheGrammarFilesRules) {
    const grammar::grammar& g = the_grammar();
    ASSERT_EQ(static_cast<std::size_t>(rule_count), g.rules.size());
    const int terminals = static_cast<int>(g.terminals.size());
    for (int r = 1; r < rule_count; r++) {
        const auto& rule = g.rules[static_cast<std::size_t>(r)];
        SCOPED_TRACE("rule " + rule.name);
        EXPECT_EQ(rule_table[r].length, static_cast<int>(rule.rhs.size()));
        EXPECT_EQ(rule_table[r].lhs, program + (rule.lhs - terminals));
    }
    EXPECT_EQ(rule_table[rule_start].lhs, program);
    EXPECT_EQ(rule_table[rule_start].length, 0);
}

// A few rows by number, as the parser's tests and the documents name them.
TEST(Tables, KnownRows) {
    struct row {
        int16_t state, symbol, kind, argument;
    };
    const row rows[] = {
        {3, num_t, error_kind, 0},  {14, num_t, reduce_kind, rule_relation}, {14, mulop, shift_kind, 11},
        {1, no_t, accept_kind, 0},  {1, num_t, error_kind, 0},               {6, relop, reduce_kind, rule_word},
        {2, sub_t, shift_kind, 5},  {2, no_t, reduce_kind, rule_program_one}, {15, add_t, reduce_kind, rule_add},
        {13, mulop, reduce_kind, rule_negate},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << r.state << " symbol " << r.symbol);
        action_record a = action_lookup(r.state, r.symbol);
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.argument, r.argument);
    }
    EXPECT_EQ(goto_lookup(2, boolean), 2);
    EXPECT_EQ(goto_lookup(11, expr), 17);
    EXPECT_EQ(goto_lookup(0, program), 1);
}

// A code outside the grammar finds a state's last record, the one for any
// other symbol: its default reduction, or an error (never the accept that
// only the end may bring).
TEST(Tables, ACodeOutsideTheGrammarTakesTheStateDefault) {
    for (int s = 0; s < parse_state_count; s++) {
        const action_record* last = nullptr;
        for (const action_record& r : action_table) {
            if (r.state == s && r.symbol == any) {
                last = &r;
            }
        }
        ASSERT_NE(last, nullptr) << "state " << s << " has no record for any other symbol";
        ASSERT_NE(last->kind, accept_kind);
        for (int16_t code : {int16_t{-1}, int16_t{grammar_symbol_count}, int16_t{INT16_MAX}}) {
            SCOPED_TRACE(::testing::Message() << "state " << s << " code " << code);
            action_record a = action_lookup(static_cast<int16_t>(s), code);
            EXPECT_EQ(a.kind, last->kind);
            EXPECT_EQ(a.argument, last->argument);
        }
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
    for (int16_t state : {int16_t{parse_state_count}, int16_t{-1}, int16_t{row_slots}}) {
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
