// A chain nested to the right deeper than a 32-bit frame entry counts in
// one: the printer keeps a run of the same closing character as one entry
// with its count, and must start another when that count is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

TEST(LongChain, EveryClosingParenthesisOfADeepRightChainIsPrinted) {
    // 2^22 + 3 products, each the right operand of the one before: past
    // the 22 bits of count that a 32-bit entry has beside its character.
    constexpr std::size_t depth = (std::size_t{1} << 22) + 3;
    std::string puzzle;
    puzzle.reserve(3 * depth + 8);
    for (std::size_t i = 0; i < depth; i++) {
        puzzle += "A*(";
    }
    puzzle += 'A';
    puzzle.append(depth, ')');
    puzzle += "=A\n";
    const testing::run_result r = testing::run_text(puzzle);
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    // A=0 and A=1 hold, and each report prints the condition in digits
    // with every operator's parentheses.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), ')'),
              static_cast<std::ptrdiff_t>(2 * std::count(puzzle.begin(), puzzle.end(), '(')));
    EXPECT_NE(r.out.find(testing::heading_text(2)), std::string::npos);
}

}  // namespace
}  // namespace kalo
