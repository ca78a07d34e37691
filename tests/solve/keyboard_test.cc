// The key test at chosen nodes of the walk, over a scripted keyboard: the
// progress text, the question, the answers and what the walk does next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "support/reports.h"
#include "support/run.h"

namespace kalo {
namespace {

using testing::run_result;
using testing::run_text;

const std::string question = ". Abort? [y/N] ";

// A key press at one node: `typed` is waiting when the walk reaches the
// node whose digit slots read `slots`; `answer` is what the user types once
// the question waits (an arrow key gives several bytes at once).
struct key_press {
    std::string slots;
    std::string typed;
    std::string answer;
};

// The keyboard as the search sees it, played from a list of key presses.
struct key_script {
    std::vector<key_press> presses;
    std::size_t next = 0;       // the next press to happen
    bool answer_due = false;    // presses[next - 1].answer not typed yet
    std::string waiting;        // typed and not read
    int stuck_reads = 0;        // reads that a real keyboard would wait on forever
};

key_script* script = nullptr;

std::string slots_now() {
    std::string s;
    const int16_t* slots = keyboard_asking_slots();
    for (int k = 0; k < max_vars; k++) {
        s.push_back(static_cast<char>('0' + slots[k]));
    }
    return s;
}

bool scripted_key_waiting() {
    key_script& k = *script;
    if (k.next < k.presses.size() && !k.answer_due && slots_now() == k.presses[k.next].slots) {
        k.waiting += k.presses[k.next].typed;
        k.answer_due = true;
        k.next++;
    }
    return !k.waiting.empty();
}

uint8_t scripted_read_key() {
    key_script& k = *script;
    if (k.waiting.empty()) {
        if (!k.answer_due) {
            k.stuck_reads++;
            return 'y';  // ends the run; the test fails on stuck_reads
        }
        k.waiting = k.presses[k.next - 1].answer;
        k.answer_due = false;
    }
    auto byte = static_cast<uint8_t>(k.waiting[0]);
    k.waiting.erase(0, 1);
    return byte;
}

const keyboard_device scripted_device = {scripted_key_waiting, scripted_read_key};

// Runs `puzzle` with the key presses; checks that every press happened and
// nothing was left unread.
run_result run_with_keys(const std::string& puzzle, std::vector<key_press> presses) {
    key_script k;
    k.presses = std::move(presses);
    script = &k;
    keyboard_use(&scripted_device);
    run_result r = run_text(puzzle);
    keyboard_use(nullptr);
    script = nullptr;
    EXPECT_EQ(k.next, k.presses.size()) << "a key press never happened";
    EXPECT_EQ(k.waiting, "") << "typed bytes left unread";
    EXPECT_FALSE(k.answer_due) << "the question was never asked";
    EXPECT_EQ(k.stuck_reads, 0) << "read a key when none was coming";
    return r;
}

const std::string worked_example = "P + Q = R\nR + S = T\nQ - S = 1\nP > 5\n";

TEST(Keyboard, WorkedExampleProgress) {
    run_result quiet = run_with_keys(worked_example, {});
    // The node of depth 3 with P = 6, Q = 2, S = 1.
    run_result r = run_with_keys(worked_example, {{"6210345789", "k", "n"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, quiet.err + "Progress: 62103/98765No.\n");
    EXPECT_EQ(r.out, question + quiet.out);
}

// A+B=C: the key comes at the node A = 2, after the seven solutions with A = 1.
TEST(Keyboard, Answers) {
    const std::string puzzle = "A+B=C\n";
    run_result quiet = run_with_keys(puzzle, {});
    std::size_t at = quiet.out.find(testing::heading_text(8));
    ASSERT_NE(at, std::string::npos);
    std::string before = quiet.out.substr(0, at);

    struct row {
        const char* name;
        std::string typed;
        std::string answer;
        bool aborts;
    };
    const row rows[] = {
        {"n", "k", "n", false},
        {"N", "k", "N", false},
        {"Enter", "k", "\n", false},
        {"Escape", "k", "\x1b", false},
        {"Ctrl-C", "k", "\x03", false},
        {"space", "k", " ", false},
        {"arrow: first byte answers, the rest is thrown away", "k", "\x1b[A", false},
        {"keys typed during the search are swallowed", "yyY", "n", false},
        {"y", "k", "y", true},
        {"Y", "k", "Y", true},
        {"y after swallowed keys", "nn", "y", true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_result r = run_with_keys(puzzle, {{"2013456789", c.typed, c.answer}});
        if (c.aborts) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, before + question);
            EXPECT_EQ(r.err, quiet.err + "Progress: 201/987\nYes.\n");
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, before + question + quiet.out.substr(at));
            EXPECT_EQ(r.err, quiet.err + "Progress: 201/987No.\n");
        }
    }
}

// Two questions in one run: the second is answered by its own key only.
TEST(Keyboard, SecondQuestion) {
    const std::string puzzle = "A+B=C\n";
    run_result quiet = run_with_keys(puzzle, {});
    run_result r = run_with_keys(puzzle, {{"2013456789", "k", "\x1b[A"}, {"3012456789", "k", "y"}});
    std::size_t a = quiet.out.find(testing::heading_text(8));
    std::size_t b = quiet.out.find(testing::heading_text(14));
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, quiet.out.substr(0, a) + question + quiet.out.substr(a, b - a) + question);
    EXPECT_EQ(r.err, quiet.err + "Progress: 201/987No.\nProgress: 301/987\nYes.\n");
}

TEST(Keyboard, RootAndEdges) {
    struct row {
        const char* name;
        std::string puzzle;
        std::string slots;
        std::string progress;
    };
    const row rows[] = {
        {"no variables", "1+1=2\n", "0123456789", "Progress: /"},
        {"the root", "A+B=C\n", "0123456789", "Progress: 012/987"},
        {"ten letters", "ABCDE+FGHIJ=99999 ABCDE>FGHIJ\n", "0123456789", "Progress: 0123456789/9876543210"},
        {"a pruned root", "1<0\n", "0123456789", "Progress: /"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_result quiet = run_with_keys(c.puzzle, {});
        run_result r = run_with_keys(c.puzzle, {{c.slots, "k", "n"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, question + quiet.out);
        EXPECT_EQ(r.err, quiet.err + c.progress + "No.\n");
    }
}

// A keyboard whose key shows at one poll only (as a key read by another
// reader between two polls): a look asks it once, so that poll's key is
// answered, on one thread and on several.
int polls_left = 0;
bool key_at_one_poll() {
    return --polls_left == 0;
}
uint8_t answer_yes() {
    return 'y';
}
const keyboard_device one_poll_device = {key_at_one_poll, answer_yes};

TEST(Keyboard, AKeyAtOnePollIsAnswered) {
    const std::string puzzle = "ABCDEFGHIJ=ABCDEFGHIJ\n";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        polls_left = 5000;
        keyboard_use(&one_poll_device);
        solve_options options;
        options.threads = threads;
        run_result r = run_text(puzzle, options);
        keyboard_use(nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(r.err.size() - 6), "\nYes.\n");
        EXPECT_EQ(r.out.substr(r.out.size() - question.size()), question);
    }
}

}  // namespace
}  // namespace kalo
