// The search plan: the order of conditions and letters and each
// condition's test depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solve/solve.h"
#include "support/parse_fixture.h"

namespace kalo {
namespace {

struct planned {
    std::string letters;
    std::vector<std::string> conds;  // in search order
    std::vector<int> depths;
};

planned plan_of(const std::string& text) {
    testing::parsed p = testing::parse_text(text);
    EXPECT_FALSE(p.failed) << p.message;
    const puzzle& parsed = testing::tables();
    std::vector<expr_node*> input(parsed.cond_list, parsed.cond_list + parsed.cond_count);
    plan o{};
    plan_search(parsed, o);
    planned r;
    r.letters = reinterpret_cast<const char*>(o.var_table);
    for (int i = 0; i < o.cond_count; i++) {
        r.conds.push_back(testing::show_tree(o.cond_list[i]));
        r.depths.push_back(test_depth(o, i));
        EXPECT_EQ(o.input_conds[i], input[static_cast<std::size_t>(i)]) << "input order kept";
        EXPECT_EQ(parsed.cond_list[i], input[static_cast<std::size_t>(i)]) << "the puzzle is left alone";
        int rows = 0;
        for (int d = 0; d <= max_depth; d++) {
            rows += o.ready_table[i][d];
        }
        EXPECT_EQ(rows, 1) << "one flag per row";
    }
    for (int k = 0; k < o.var_count; k++) {
        EXPECT_EQ(o.letter_map[o.var_table[k]], k);
    }
    return r;
}

TEST(Plan, Examples) {
    struct row {
        const char* input;
        const char* letters;
        std::vector<std::string> conds;
        std::vector<int> depths;
    };
    const row rows[] = {
        {"P + Q = R  R - S > 1  S * T < 20", "RSTQP",
         {"(R-S) > 1", "(S*T) < 20", "(P+Q) = R"}, {2, 3, 5}},
        // The tie at the second step goes by current position, not input order.
        {"P + Q = R  R + S = T  Q - S = 1  P > 5", "PQSRT",
         {"P > 5", "(Q-S) = 1", "(P+Q) = R", "(R+S) = T"}, {1, 3, 4, 5}},
        {"1=1 2<3 0>1", "", {"1 = 1", "2 < 3", "0 > 1"}, {0, 0, 0}},
        // Constants first; the swaps that bring 1=1 and 2=2 forward put B=A
        // ahead of A=B, and A=B then follows with nothing left to place.
        {"A=B 1=1 B=A 2=2 A+B=C", "ABC",
         {"1 = 1", "2 = 2", "B = A", "A = B", "(A+B) = C"}, {0, 0, 2, 2, 3}},
        {"AAA=A B=B", "AB", {"AAA = A", "B = B"}, {1, 2}},
        {"ABCDE+FGHIJ=99999 ABCDE>FGHIJ", "ABCDEFGHIJ",
         {"(ABCDE+FGHIJ) = 99999", "ABCDE > FGHIJ"}, {10, 10}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        planned p = plan_of(r.input);
        EXPECT_EQ(p.letters, r.letters);
        EXPECT_EQ(p.conds, r.conds);
        EXPECT_EQ(p.depths, r.depths);
    }
}

TEST(Plan, NoVariablesLeavesLetterMapAlone) {
    testing::parse_text("1=1");
    plan o{};
    o.letter_map['A'] = 77;
    plan_search(testing::tables(), o);
    EXPECT_EQ(o.letter_map['A'], 77);
    EXPECT_EQ(test_depth(o, 0), 0);
}

}  // namespace
}  // namespace kalo
