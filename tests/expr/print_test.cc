// The printout of conditions with digits in place of letters.
#include <gtest/gtest.h>

#include "support/expr_fixture.h"

namespace kalo {
namespace {

using testing::assign;
using testing::parse_condition;
using testing::printed;

TEST(Print, Examples) {
    struct row {
        const char* condition;
        const char* letters;
        std::vector<int> digits;
        const char* printout;
    };
    // Every binary operation prints in its own parentheses, a prefix minus adds none, and
    // redundant ones in the input vanish: ((Y)) with Y=8 prints as 8. Words keep their length, so
    // X0Y with X=0 and Y=8 gives 008, and 7/0 is printed, not evaluated.
    const row rows[] = {
        {"AB-C*2 >= -A", "ABC", {1, 9, 3}, "(19-(3*2)) >= -1\n"},
        {"A/B > 2", "AB", {7, 0}, "(7/0) > 2\n"},
        {"-(A+B)=0", "AB", {3, 4}, "-(3+4) = 0\n"},
        {"--A<>0", "A", {3}, "--3 <> 0\n"},
        {"A%B<1", "AB", {7, 3}, "(7%3) < 1\n"},
        {"1+2+3<=A", "A", {6}, "((1+2)+3) <= 6\n"},
        {"1A3=007", "A", {5}, "153 = 007\n"},
        {"X0Y>((Y))", "XY", {0, 8}, "008 > 8\n"},
        {"A=B", "AB", {0, 1}, "0 = 1\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.condition);
        const expr_node* c = parse_condition(r.condition);
        ASSERT_NE(c, nullptr);
        assign(r.letters, r.digits);
        EXPECT_EQ(printed(c), r.printout);
    }
}

TEST(Print, DeepSum) {
    // The sum nests to the left 999999 operations deep, so a printer recursing once per level
    // would risk exhausting the call stack.
    constexpr int terms = 1000000;
    std::string sum = "A";
    for (int i = 1; i < terms; i++) {
        sum += "+A";
    }
    const expr_node* c = parse_condition(sum + "=0");
    ASSERT_NE(c, nullptr);
    assign("A", {4});
    // Left association puts all the opening parentheses first: three terms would give ((4+4)+4) =
    // 0.
    std::string want(terms - 1, '(');
    want += "4";
    for (int i = 1; i < terms; i++) {
        want += "+4)";
    }
    want += " = 0\n";
    EXPECT_TRUE(printed(c) == want);  // no diff of a megabyte on failure
}

}  // namespace
}  // namespace kalo
