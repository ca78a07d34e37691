// The parser driver: its actions, the trees it builds, the tables it fills
// and where it stops on malformed input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/parse_fixture.h"

namespace kalo {
namespace {

using testing::parse_text;
using testing::show_tree;
using testing::tables;

std::vector<parse_trace_step> trace;

void record_step(const parse_trace_step& s) {
    trace.push_back(s);
}

TEST(Parser, WorkedExampleTrace) {
    trace.clear();
    testing::parsed r = parse_text("P+Q=R", record_step);
    ASSERT_FALSE(r.failed) << r.message;

    const parse_trace_step want[] = {
        {0, num_t, shift_kind, 6},   {6, add_t, reduce_kind, 9},  {3, add_t, shift_kind, 9},
        {9, num_t, shift_kind, 6},   {6, eq_t, reduce_kind, 9},   {15, eq_t, reduce_kind, 4},
        {3, eq_t, shift_kind, 8},    {8, num_t, shift_kind, 6},   {6, no_t, reduce_kind, 9},
        {14, no_t, reduce_kind, 3},  {2, no_t, reduce_kind, 2},   {1, no_t, accept_kind, 0},
    };
    ASSERT_EQ(trace.size(), std::size(want));
    for (std::size_t i = 0; i < trace.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "step " << i + 1);
        EXPECT_EQ(trace[i].top_state, want[i].top_state);
        EXPECT_EQ(trace[i].token_code, want[i].token_code);
        EXPECT_EQ(trace[i].kind, want[i].kind);
        EXPECT_EQ(trace[i].argument, want[i].argument);
    }

    EXPECT_STREQ(reinterpret_cast<const char*>(tables().var_table), "PQR");
    EXPECT_EQ(tables().var_count, 3);
    EXPECT_EQ(tables().cond_count, 1);
    EXPECT_EQ(tables().use_table[0][0] + tables().use_table[0][1] + tables().use_table[0][2], 3);
    EXPECT_EQ(tables().use_table[1][0], 0);
    const expr_node* c = tables().cond_list[0];
    EXPECT_EQ(c->op, eq_t);
    EXPECT_EQ(c->left()->op, add_t);
    EXPECT_EQ(std::string(c->right()->word(), c->right()->length), "R");
    EXPECT_EQ(r.err, "P+Q=RThinking...\n");  // the file has no line end
}

TEST(Parser, Grouping) {
    struct row {
        const char* input;
        std::vector<std::string> conds;
    };
    const row rows[] = {
        {"P+Q*R=S", {"(P+(Q*R)) = S"}},
        {"P+Q-R*S/T%U=V", {"((P+Q)-(((R*S)/T)%U)) = V"}},
        {"P-Q-R=S", {"((P-Q)-R) = S"}},
        {"(P-Q)=R", {"(P-Q) = R"}},  // "-" after "(" and an expression is binary
        {"P/Q%R=S", {"((P/Q)%R) = S"}},
        {"-P*Q=R", {"((-P)*Q) = R"}},
        {"-P-Q=R", {"((-P)-Q) = R"}},
        {"--P=Q", {"(-(-P)) = Q"}},
        {"-(-P)=Q", {"(-(-P)) = Q"}},
        {"P*-Q=R", {"(P*(-Q)) = R"}},
        {"P=-Q", {"P = (-Q)"}},
        {"P = Q - -R", {"P = (Q-(-R))"}},
        {"((P))=Q", {"P = Q"}},
        {"1=1", {"1 = 1"}},
        {"P=Q R=S", {"P = Q", "R = S"}},
        {"P=Q (-R)=S", {"P = Q", "(-R) = S"}},
        {"A<B A=B A>B A<=B A<>B A>=B", {"A < B", "A = B", "A > B", "A <= B", "A <> B", "A >= B"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        testing::parsed p = parse_text(r.input);
        ASSERT_FALSE(p.failed) << p.message;
        ASSERT_EQ(tables().cond_count, static_cast<int>(r.conds.size()));
        for (std::size_t i = 0; i < r.conds.size(); i++) {
            EXPECT_EQ(show_tree(tables().cond_list[i]), r.conds[i]);
        }
    }
}

// A run of negations, with or without parentheses between them, is one
// node that counts them; a negation over anything else is a node of its
// own.  Each row: the input, the negations of the nodes met going down the
// left side's right links, and the left side's value with P = 7.
TEST(Parser, NegationRunsInOneNode) {
    struct row {
        std::string input;
        std::vector<uint32_t> runs;
    };
    const row rows[] = {
        {"-P=1", {1}},
        {"--P=1", {2}},
        {"-(-P)=1", {2}},
        {"-(--(-P))=1", {4}},
        {"(-(-(-P)))=1", {3}},
        {"-(-P+1)=1", {1}},     // the inner run lies under the sum, apart
        {"-(P*-(-P))=1", {1}},
        {std::string(300, '-') + "P=1", {300}},
        {std::string(301, '-') + "(-P)=1", {302}},
        {std::string(40000, '-') + "P=1", {40000}},  // past what 16 bits count
        {std::string(70000, '-') + "(-P)=1", {70001}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input.substr(0, 40));
        ASSERT_FALSE(parse_text(r.input).failed);
        std::vector<uint32_t> runs;
        for (const expr_node* n = tables().cond_list[0]->left(); n->op == uminus; n = n->right()) {
            runs.push_back(n->negations());
        }
        EXPECT_EQ(runs, r.runs);
    }
    ASSERT_FALSE(parse_text("-(-P+1)=1").failed);
    EXPECT_EQ(show_tree(tables().cond_list[0]), "(-((-P)+1)) = 1");
}

TEST(Parser, NodesCarryTokenCodesNotClasses) {
    parse_text("P*Q<R");
    EXPECT_EQ(tables().cond_list[0]->op, lt_t);
    EXPECT_EQ(tables().cond_list[0]->left()->op, mul_t);
    parse_text("(P)=-P");
    EXPECT_EQ(tables().cond_list[0]->left()->op, num_t);  // no node for parentheses
    EXPECT_EQ(tables().cond_list[0]->right()->op, uminus);
    EXPECT_EQ(tables().cond_list[0]->right()->right()->op, num_t);
}

// Each row: the input, what the echo shows when the parser stops (the input
// up to the token it was looking at), and the conditions recorded by then.
// (The whole program on "P Q=R", "P=Q+" and an empty file, which record
// nothing, is run by the end-to-end cases parse/error_at_word,
// parse/error_at_end_of_input and scan/empty_file.)
TEST(Parser, ParsingErrors) {
    struct row {
        const char* input;
        const char* echo;
        std::vector<std::string> recorded;
    };
    const row rows[] = {
        {"P=Q -R=S", "P=Q -R=", {"P = (Q-R)"}},
        {"P=Q=R", "P=Q=", {"P = Q"}},
        {"(P=Q)", "(P=", {}},
        {"P+(Q=R)", "P+(Q=", {}},
        {"P", "P", {}},
        {" \n\t ", " \n\t ", {}},
        {"P=Q)", "P=Q)", {"P = Q"}},
        {"+P=Q", "+", {}},
        {"P<=>Q", "P<=>", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        testing::parsed p = parse_text(r.input);
        ASSERT_TRUE(p.failed);
        EXPECT_STREQ(p.message.c_str(), "Parsing error.");
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, r.echo);
        ASSERT_EQ(tables().cond_count, static_cast<int>(r.recorded.size()));
        for (std::size_t i = 0; i < r.recorded.size(); i++) {
            EXPECT_EQ(show_tree(tables().cond_list[i]), r.recorded[i]);
        }
    }
}

TEST(Parser, RegistersLettersOncePerPuzzleAndFlagsEachCondition) {
    parse_text("AA+B=C0B 100=A X0Y>a");
    EXPECT_STREQ(reinterpret_cast<const char*>(tables().var_table), "ABCXYa");
    EXPECT_EQ(tables().var_count, 6);
    EXPECT_EQ(tables().cond_count, 3);
    const uint8_t row0[] = {1, 1, 1, 0, 0, 0};
    const uint8_t row1[] = {1, 0, 0, 0, 0, 0};  // 100 registers nothing
    const uint8_t row2[] = {0, 0, 0, 1, 1, 1};  // a and A are two variables
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(tables().use_table[0][k], row0[k]) << k;
        EXPECT_EQ(tables().use_table[1][k], row1[k]) << k;
        EXPECT_EQ(tables().use_table[2][k], row2[k]) << k;
    }
}

TEST(Parser, FirstWordOfAConditionIsFlaggedInItsOwnRow) {
    // B is shifted while P=Q is still open; the condition is reduced on B
    // before B is shifted, so B lands in row 1.
    parse_text("P=Q B=1");
    EXPECT_EQ(tables().use_table[0][2], 0);
    EXPECT_EQ(tables().use_table[1][2], 1);
}

// The letters of random puzzles, registered and flagged as a plain walk
// over each condition's words says: words of every length around the eight
// bytes read at once, letters that reappear in later conditions or lie
// just behind a word in the input, and words past the hundredth condition,
// which register letters but flag nothing.
TEST(Parser, LettersOfRandomPuzzlesAsAPlainWalkRegistersThem) {
    std::srand(1803);
    const char letters[] = "ABCDEabcde";
    for (int round = 0; round < 300; round++) {
        const int conditions = round % 10 == 9 ? 101 : 1 + std::rand() % 6;
        std::string text;
        std::string order;  // the letters in order of first appearance
        std::vector<std::string> rows(static_cast<std::size_t>(conditions));
        for (int c = 0; c < conditions; c++) {
            for (int side = 0; side < 2; side++) {
                const int words = 1 + std::rand() % 3;
                for (int w = 0; w < words; w++) {
                    const int length = 1 + std::rand() % (round % 3 == 0 ? 20 : 9);
                    for (int i = 0; i < length; i++) {
                        char b = std::rand() % 4 == 0 ? static_cast<char>('0' + std::rand() % 10)
                                                      : letters[std::rand() % 10];
                        text += b;
                        if (b >= '0' && b <= '9') {
                            continue;
                        }
                        if (order.find(b) == std::string::npos) {
                            order += b;
                        }
                        if (c < max_conds) {
                            rows[static_cast<std::size_t>(c)] += b;
                        }
                    }
                    text += w + 1 < words ? "+" : "";
                }
                text += side == 0 ? "=" : "\n";
            }
        }
        SCOPED_TRACE(text);
        testing::parsed p = parse_text(text);
        ASSERT_EQ(p.failed, conditions > max_conds);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tables().var_table)), order);
        for (int c = 0; c < conditions && c < max_conds; c++) {
            for (std::size_t k = 0; k < order.size(); k++) {
                const bool mentioned = rows[static_cast<std::size_t>(c)].find(order[k]) != std::string::npos;
                ASSERT_EQ(tables().use_table[c][k], mentioned ? 1 : 0) << "condition " << c << ", letter " << order[k];
            }
        }
    }
}

TEST(Parser, TenLettersAndAnEleventh) {
    testing::parsed ok = parse_text("ABCDEFGHIJ=0");
    EXPECT_FALSE(ok.failed);
    EXPECT_EQ(tables().var_count, 10);

    // Refused as soon as the word is shifted, though the rest would not parse.
    testing::parsed bad = parse_text("ABCDE=FGHIJ KL = = =");
    ASSERT_TRUE(bad.failed);
    EXPECT_EQ(bad.message, "Error: over 10 variables.");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "ABCDE=FGHIJ KL");
}

TEST(Parser, HundredConditionsAndAHundredFirst) {
    std::string text;
    for (int i = 0; i < 100; i++) {
        text += "A=1\n";
    }
    testing::parsed ok = parse_text(text);
    EXPECT_FALSE(ok.failed) << ok.message;
    EXPECT_EQ(tables().cond_count, 100);

    testing::parsed bad = parse_text(text + "B=2\n");
    ASSERT_TRUE(bad.failed);
    EXPECT_EQ(bad.message, "Error: over 100 conditions.");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(tables().var_count, 2);  // the 101st condition's letters were registered
    EXPECT_EQ(bad.err, text + "B=2\n");
}

// The 101st condition's letters, registered while it is read, flag
// nothing: its row would lie past the table, where the record that holds
// the puzzle ends (here a canary behind it, which no sanitizer watches
// inside one object).
TEST(Parser, HundredFirstConditionFlagsNoRow) {
    std::string text;
    for (int i = 0; i < 100; i++) {
        text += "ABCDEFGHIJ=1\n";
    }
    text += "JIHGFEDCBA=2\n";
    struct {
        puzzle p;
        uint8_t canary[64];
    } held;
    std::memset(held.canary, 0xA5, sizeof held.canary);
    std::string err;
    run_io io;
    io_start(io, nullptr, &err);
    scanner input{};
    input.io = &io;
    input_from_memory(input, text.data(), text.size());
    arena nodes;
    std::string message;
    try {
        parse_input(held.p, input, nodes);
    } catch (const fatal_error& e) {
        message = e.message;
    }
    arena_release(nodes);
    EXPECT_EQ(message, "Error: over 100 conditions.");
    for (std::size_t i = 0; i < sizeof held.canary; i++) {
        EXPECT_EQ(held.canary[i], 0xA5) << "byte " << i << " past the puzzle written";
    }
}

// Every rule reduced at every depth around the ends of the stack's blocks,
// over items that count copies ("(" and "-" runs) and items that do not
// ("A+(" levels): the trees are those of the same expression parsed alone.
TEST(Parser, ReductionsAtEveryDepthAgainstTheStackBlocks) {
    const std::string body = "-(B*C-D/E%F)+--G-(-(H))";
    ASSERT_FALSE(parse_text(body + "=1").failed);
    const std::string alone = show_tree(tables().cond_list[0]);
    ASSERT_EQ(alone, "(((-((B*C)-((D/E)%F)))+(-(-G)))-(-H)) = 1");
    const std::string expr = alone.substr(0, alone.size() - 4);
    for (int depth = 0; depth < 3 * block_items; depth++) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth);
        const std::size_t n = static_cast<std::size_t>(depth);
        std::string levels;
        std::string want = expr;
        for (int i = 0; i < depth; i++) {
            levels += "A+(";
            want = "(A+" + want + ")";
        }
        struct row {
            std::string input;
            std::string tree;
        };
        const row rows[] = {
            {levels + body + std::string(n, ')') + "=1", want + " = 1"},
            {std::string(n, '(') + body + std::string(n, ')') + "=1", expr + " = 1"},
            {"1=" + std::string(n, '-') + "(" + body + ")", "1 = " + [&] {
                 std::string e = expr;
                 for (int i = 0; i < depth; i++) {
                     e = "(-" + e + ")";
                 }
                 return e;
             }()},
        };
        for (const row& r : rows) {
            testing::parsed p = parse_text(r.input);
            ASSERT_FALSE(p.failed) << p.message;
            ASSERT_EQ(tables().cond_count, 1);
            EXPECT_TRUE(show_tree(tables().cond_list[0]) == r.tree) << r.input;
        }
        if (HasFailure()) {
            break;
        }
    }
}

// A sum long enough to fill several of the arena's chunks, the texts of
// its long words among the nodes: every term is linked where it lies,
// whatever the order of the chunks' addresses.
TEST(Parser, LongSumAcrossArenaChunks) {
    constexpr int terms = 300000;
    std::vector<std::string> words;
    std::string text;
    std::srand(1805);
    for (int i = 0; i < terms; i++) {
        std::string word;
        for (int n = 1 + std::rand() % 12; n > 0; n--) {
            word += "ABCDE0123"[std::rand() % 9];
        }
        text += (i == 0 ? "" : "+") + word;
        words.push_back(word);
    }
    text += "=A\n";
    testing::parsed p = parse_text(text);
    ASSERT_FALSE(p.failed) << p.message;
    ASSERT_EQ(tables().cond_count, 1);
    const expr_node* n = tables().cond_list[0]->left();
    for (int i = terms - 1; i > 0; i--) {
        ASSERT_EQ(n->op, add_t) << "term " << i;
        const expr_node* word = n->right();
        ASSERT_EQ(word->op, num_t) << "term " << i;
        ASSERT_EQ(std::string(word->word(), word->length), words[static_cast<std::size_t>(i)]) << "term " << i;
        n = n->left();
    }
    ASSERT_EQ(n->op, num_t);
    EXPECT_EQ(std::string(n->word(), n->length), words[0]);
}

TEST(Parser, DeepInputDoesNotRecurse) {
    constexpr int depth = 1000000;
    struct row {
        const char* name;
        std::string text;
    };
    const row rows[] = {
        {"parentheses", std::string(depth, '(') + "A" + std::string(depth, ')') + "=1"},
        {"prefix minus", std::string(depth, '-') + "A=1"},
        {"long sum", [] {
             std::string s = "A";
             for (int i = 0; i < depth; i++) {
                 s += "+A";
             }
             return s + "=1";
         }()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        testing::parsed p = parse_text(r.text);
        EXPECT_FALSE(p.failed) << p.message;
        EXPECT_EQ(tables().cond_count, 1);
    }
}

}  // namespace
}  // namespace kalo
